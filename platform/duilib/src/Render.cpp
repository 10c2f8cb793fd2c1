/*
 * Draws the toolkit's pictures, shapes and text with Cairo and Pango. Attribute strings are parsed
 * into colours, rectangles and picture descriptions; pictures are decoded once into a cache that
 * owns them and are drawn in nine pieces. Text becomes Pango markup and then a layout, and
 * drawing, measuring and glyph counting share that path. PaintWindow gives a callback a pixel
 * buffer, copies it to the window and can report the alpha values, the form in which
 * ApplyWindowShape takes them.
 */
#include "Render.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <map>
#include <memory>
#include <vector>

#include "duilib/CDialogBuilder.h"
#include "gdiplus/CImage.h"
#include "gdiplus/PictureSize.h"
#include "gdiplus/TextCanvas.h"
#include "log.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"
#include "win32/windows.h"

namespace DuiLib::render {

std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }
std::wstring Widen(const std::string& text) { return Utf8ToWide(text); }

// Reads hexadecimal digits after an optional '#' or '0x'; text without digits gives the value 0.
DWORD ParseColor(const std::wstring& text) {
  std::wstring t = text;
  while (!t.empty() && iswspace(t.front())) t.erase(t.begin());
  if (!t.empty() && t[0] == L'#')
    t = t.substr(1);
  else if (t.size() > 1 && t[0] == L'0' && (t[1] == L'x' || t[1] == L'X'))
    t = t.substr(2);
  DWORD v = static_cast<DWORD>(wcstoul(t.c_str(), nullptr, 16));
  // Six digits or fewer carry no alpha and become opaque: "#FF8000" gives 0xFFFF8000, while
  // "#80FF8000" keeps its alpha of 0x80.
  if (t.size() <= 6) v |= 0xFF000000u;
  return v;
}

RECT ParseRect(const std::wstring& text) {
  // Numbers that are missing stay 0: "4, 6" gives 4, 6, 0, 0.
  long v[4] = {0, 0, 0, 0};
  const wchar_t* p = text.c_str();
  for (int i = 0; i < 4 && *p; ++i) {
    wchar_t* end = nullptr;
    v[i] = wcstol(p, &end, 10);
    // No digits were read, so parsing stops and the numbers found so far are kept.
    if (end == p) break;
    p = end;
    while (*p == L',' || iswspace(*p)) ++p;
  }
  return RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]), static_cast<LONG>(v[3])};
}

SIZE ParseSize(const std::wstring& text) {
  // Width and height are the first two numbers, which ParseRect puts in left and top.
  RECT r = ParseRect(text);
  return SIZE{r.left, r.top};
}

bool ParseBool(const std::wstring& text) { return EqualsNoCase(text.c_str(), L"true") || text == L"1"; }

// Takes either a bare file name or a series such as file='a.png' corner='4,4,4,4'. Returns true
// only when a file is named; out is reset first, so nothing from an earlier call remains.
bool ParseImage(const std::wstring& text, ImageSpec* out) {
  *out = ImageSpec{};
  std::wstring t = text;
  auto trim = [](std::wstring s) {
    while (!s.empty() && iswspace(s.front())) s.erase(s.begin());
    while (!s.empty() && iswspace(s.back())) s.pop_back();
    return s;
  };
  t = trim(t);
  if (t.empty()) return false;
  // Without an apostrophe there are no quoted values, and the whole text is the file name, spaces
  // inside it included.
  if (t.find(L'\'') == std::wstring::npos) {
    out->file = t;
    return true;
  }
  size_t i = 0;
  while (i < t.size()) {
    // The key is whatever stands between the last closing quote and the next '='. A pair that is
    // cut short ends the loop, and the pairs before it still count.
    size_t eq = t.find(L'=', i);
    if (eq == std::wstring::npos) break;
    std::wstring key = trim(t.substr(i, eq - i));
    size_t q1 = t.find(L'\'', eq);
    if (q1 == std::wstring::npos) break;
    size_t q2 = t.find(L'\'', q1 + 1);
    if (q2 == std::wstring::npos) break;
    std::wstring value = t.substr(q1 + 1, q2 - q1 - 1);
    if (key == L"file" || key == L"res")
      out->file = value;
    else if (key == L"dest") {
      out->dest = ParseRect(value);
      out->hasDest = true;
    } else if (key == L"source") {
      out->source = ParseRect(value);
      out->hasSource = true;
    } else if (key == L"corner")
      out->corner = ParseRect(value);
    else if (key == L"mask") {
      out->mask = ParseColor(value);
      out->hasMask = true;
    }
    // Continues after the closing quote. Keys not listed above are skipped together with their
    // value.
    i = q2 + 1;
  }
  return !out->file.empty();
}

namespace {

// Turns a skin's path into a file path: backslashes become slashes, a path starting with a slash
// is kept, and others are joined to the resource path.
std::string ResolvePath(const std::wstring& file) {
  std::string path = Narrow(file);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path[0] == '/') return path;
  std::string base = Narrow(CPaintManagerUI::GetResourcePath());
  if (!base.empty() && base.back() != '/') base += '/';
  return base + path;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// An uncompressed 24- or 32-bit Windows bitmap from its file's bytes, rows bottom-up or top-down (as the QR code
// generator writes them). A nil surface for anything else.
cairo_surface_t* LoadBitmapFile(const std::string& file) {
  // A surface in an error state rather than a null pointer, so callers can test any loader's
  // result with cairo_surface_status.
  cairo_surface_t* nil = cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  // Reads n bytes as a little-endian number, starting from the highest byte; callers must have
  // checked that the bytes exist.
  auto le = [&bytes](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | bytes[at + i];
    return v;
  };
  // 54 bytes are the file header of 14 and the info header of 40, so the fixed-offset reads below
  // stay inside the data.
  if (file.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return nil;
  const uint32_t offset = le(10, 4);
  const int32_t width = static_cast<int32_t>(le(18, 4));
  const int32_t rawHeight = static_cast<int32_t>(le(22, 4));
  const uint32_t bits = le(28, 2), compression = le(30, 4);
  // INT32_MIN is refused because it has no positive counterpart, and the height is negated below.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > 16384 || (bits != 24 && bits != 32) ||
      compression != 0)
    return nil;
  const bool topDown = rawHeight < 0;
  const int32_t height = topDown ? -rawHeight : rawHeight;
  if (height > 16384) return nil;
  // Bitmap rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and are
  // stored in 16.
  const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t{3};
  // The offset is checked first so the subtraction cannot wrap; dividing by the stride then tells
  // whether all rows are present.
  if (offset > file.size() || (file.size() - offset) / stride < static_cast<size_t>(height)) return nil;
  cairo_surface_destroy(nil);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int outStride = cairo_image_surface_get_stride(s);
  for (int32_t y = 0; y < height; ++y) {
    // Output runs from top to bottom, so a bottom-up file is read from its last stored row.
    const unsigned char* row = bytes + offset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * outStride);
    for (int32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + static_cast<size_t>(x) * (bits / 8);
      // The file stores blue, green, red. A fourth byte is ignored, and the pixel is opaque.
      out[x] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// A PNG picture from its file's bytes; a nil surface for anything else.
cairo_surface_t* LoadPngFile(const std::string& file) {
  struct Reader {
    const std::string& file;
    size_t at = 0;
  } reader{file};
  return cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // Compared with what is left, which cannot wrap because at stays within the file's size.
        if (length > r->file.size() - r->at) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(r->file.data() + r->at, length, data);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
}

// Any other picture the picture codecs read (JPEG thumbnails and snapshots among them), 24 or
// 32 bits a pixel. A nil surface for anything else.
cairo_surface_t* LoadCodecPicture(const std::string& path) {
  cairo_surface_t* nil = cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
  CImage picture;
  if (picture.Load(path.c_str()) != S_OK) return nil;
  const int width = picture.GetWidth(), height = picture.GetHeight(), bits = picture.GetBPP();
  // Only 24 and 32 bits go on, because the loop below reads three or four bytes for a pixel.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || (bits != 24 && bits != 32)) return nil;
  cairo_surface_destroy(nil);
  cairo_surface_t* s = cairo_image_surface_create(bits == 32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int outStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * outStride);
    for (int x = 0; x < width; ++x) {
      const auto* p = static_cast<const unsigned char*>(picture.GetPixelAddress(x, y));
      // Cairo keeps colours premultiplied by their alpha.
      const uint32_t a = bits == 32 ? p[3] : 0xFF;
      // With alpha 128 a red of 200 is stored as 200 * 128 / 255 = 100. At 24 bits alpha is 255
      // and the colours stay unchanged.
      out[x] = (a << 24) | ((p[2] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[0] * a / 255);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

namespace {

std::function<void(const std::wstring&)>& FailureHandler() {
  // Made on the first call and shared by SetPictureFailureHandler and LoadImage.
  static std::function<void(const std::wstring&)> handler;
  return handler;
}

// The picture, decoded once and kept; null (logged on the first try) when it cannot be read.
cairo_surface_t* LoadCachedImage(const std::wstring& file, bool hasMask, DWORD mask) {
  // The cache owns the surfaces: callers must not destroy what they get. Entries are not removed,
  // and a null entry records a failure, so a file that could not be read is not tried again.
  static std::map<std::string, std::unique_ptr<cairo_surface_t, SurfaceDeleter>> cache;
  std::string path = ResolvePath(file);
  // The same file with another mask colour is a separate entry; the mask's alpha byte plays no
  // part.
  std::string key = hasMask ? path + "#mask" + std::to_string(mask & 0xFFFFFFu) : path;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  if (hasMask) {
    // The unmasked picture is loaded and cached first, then copied, so changing pixels below
    // leaves it intact.
    cairo_surface_t* plain = LoadCachedImage(file, false, 0);
    if (!plain) {
      cache[key] = nullptr;
      return nullptr;
    }
    // A copy in which the mask colour is transparent.
    int w = cairo_image_surface_get_width(plain), h = cairo_image_surface_get_height(plain);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_surface(cr, plain, 0, 0);
    // SOURCE replaces the target pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < w; ++x) {
        // Only fully opaque pixels can match. Partly transparent ones hold premultiplied colours,
        // which cannot be compared with the mask directly.
        if ((row[x] >> 24) == 0xFF && (row[x] & 0xFFFFFFu) == (mask & 0xFFFFFFu)) row[x] = 0;
      }
    }
    cairo_surface_mark_dirty(s);
    cache[key].reset(s);
    return s;
  }
  // Read here, so that only a regular file is ever read (a pipe at a thumbnail's path would block).
  std::string bytes;
  // Reads under a size limit; the bytes then serve the header check and the first two decoders.
  const RegularFileRead read = ReadRegularFile(path, &bytes, file_limits::kPictureFileBytes);
  // Every picture drawn stays decoded: one larger than the toolkit draws is refused by its header.
  if (read == RegularFileRead::kTooLarge ||
      (read == RegularFileRead::kOk &&
       !PictureFitsPixels(bytes.data(), bytes.size(), file_limits::kToolkitPicturePixels))) {
    LOGW("picture \"%s\" refused: larger than a picture the toolkit draws", path.c_str());
    cache[key] = nullptr;
    return nullptr;
  }
  // Decoders are tried in turn: PNG, plain bitmap, then the picture codecs. A failed surface is
  // destroyed before the next one takes its place.
  cairo_surface_t* s =
      read == RegularFileRead::kOk ? LoadPngFile(bytes) : cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS && !bytes.empty()) {
    cairo_surface_destroy(s);
    s = LoadBitmapFile(bytes);
  }
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    s = LoadCodecPicture(path);
  }
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    LOGW("picture \"%s\" cannot be read", path.c_str());
    cache[key] = nullptr;
    return nullptr;
  }
  cache[key].reset(s);
  return s;
}

}  // namespace

std::function<void(const std::wstring&)> SetPictureFailureHandler(std::function<void(const std::wstring&)> handler) {
  // After the swap, handler holds the previous one, which is returned so that the caller can put
  // it back.
  std::swap(FailureHandler(), handler);
  return handler;
}

// The surface belongs to the cache and must not be destroyed by the caller; null means the picture
// cannot be read.
cairo_surface_t* LoadImage(const std::wstring& file, bool hasMask, DWORD mask) {
  cairo_surface_t* s = LoadCachedImage(file, hasMask, mask);
  // Every asking is told, not only the first (which alone is logged): a listener that came later
  // hears of a picture that failed before it.
  if (!s && FailureHandler()) FailureHandler()(Widen(ResolvePath(file)));
  return s;
}

bool CanReadImage(const std::wstring& text) {
  ImageSpec spec;
  // Text that names no picture has nothing that could fail, so it counts as readable.
  if (!ParseImage(text, &spec)) return true;
  // This really loads the picture: success leaves it in the cache, and failure reaches the
  // handler.
  return LoadImage(spec.file, spec.hasMask, spec.mask) != nullptr;
}

namespace {
// One piece: src stretched over dst, nothing drawn outside dst.
void DrawPiece(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double sw, double sh, double dx, double dy,
               double dw, double dh) {
  // Empty pieces are normal, for instance the edges of a picture without corners, and would make
  // the scale below zero or divide by zero.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  cairo_save(cr);
  // The clip is set while coordinates are still those of the destination; translate and scale
  // follow it.
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  // From here on one unit is one source pixel: 10 pixels stretched over 40 use a factor of 4.
  cairo_scale(cr, dw / sw, dh / sh);
  cairo_set_source_surface(cr, s, -sx, -sy);
  // Pieces sample only their own part of the picture, so neighbours never bleed in.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // Nearest sampling takes one source pixel without mixing in those beside it.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, sw, sh);
  cairo_fill(cr);
  cairo_restore(cr);
}
}  // namespace

void DrawNineSlice(cairo_t* cr, cairo_surface_t* s, const RECT& src, const RECT& dst, const RECT& c) {
  // Corners larger than the destination shrink evenly.
  double dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  double cl = c.left, cr_ = c.right, ct = c.top, cb = c.bottom;
  // Corners of 10 and 30 on a width of 20 get the factor 0.5 and become 5 and 15. The middle
  // column is then 0 wide, and DrawPiece skips it.
  if (cl + cr_ > dw && cl + cr_ > 0) {
    double f = dw / (cl + cr_);
    cl *= f;
    cr_ *= f;
  }
  if (ct + cb > dh && ct + cb > 0) {
    double f = dh / (ct + cb);
    ct *= f;
    cb *= f;
  }
  // The source is cut at the full corner sizes and the destination at the shrunk ones, so a tight
  // corner is scaled down rather than cropped.
  const double sxs[4] = {static_cast<double>(src.left), static_cast<double>(src.left + c.left),
                         static_cast<double>(src.right - c.right), static_cast<double>(src.right)};
  const double sys[4] = {static_cast<double>(src.top), static_cast<double>(src.top + c.top),
                         static_cast<double>(src.bottom - c.bottom), static_cast<double>(src.bottom)};
  const double dxs[4] = {static_cast<double>(dst.left), dst.left + cl, dst.right - cr_, static_cast<double>(dst.right)};
  const double dys[4] = {static_cast<double>(dst.top), dst.top + ct, dst.bottom - cb, static_cast<double>(dst.bottom)};
  // Neighbouring cut lines enclose the nine pieces. If c is all zero, only the middle one has an
  // area, and it stretches the whole source.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      DrawPiece(cr, s, sxs[col], sys[row], sxs[col + 1] - sxs[col], sys[row + 1] - sys[row], dxs[col], dys[row],
                dxs[col + 1] - dxs[col], dys[row + 1] - dys[row]);
    }
  }
}

// False means that no picture is named or that it cannot be read; true does not promise that
// anything was drawn.
bool DrawImage(cairo_t* cr, const RECT& rc, const std::wstring& text) {
  ImageSpec spec;
  if (!ParseImage(text, &spec)) return false;
  cairo_surface_t* s = LoadImage(spec.file, spec.hasMask, spec.mask);
  if (!s) return false;
  int iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
  RECT src = spec.hasSource ? spec.source : RECT{0, 0, iw, ih};
  // A source rectangle reaching past the picture is cut at its right and bottom edges.
  src.right = std::min<LONG>(src.right, iw);
  src.bottom = std::min<LONG>(src.bottom, ih);
  RECT dst = rc;
  if (spec.hasDest) {
    // The dest rectangle is relative to the control: at left 100, a dest from 10 to 50 covers 110
    // to 150. Where it is shortened below, the whole source is squeezed into what remains.
    dst = RECT{rc.left + spec.dest.left, rc.top + spec.dest.top, rc.left + spec.dest.right, rc.top + spec.dest.bottom};
    // A dest reaching past the control ends at the control's edge: the picture never paints over
    // its neighbours.
    dst.right = std::min(dst.right, rc.right);
    dst.bottom = std::min(dst.bottom, rc.bottom);
  }
  // The picture was read but has no area to draw, which is not a failure.
  if (src.right <= src.left || src.bottom <= src.top || dst.right <= dst.left || dst.bottom <= dst.top) return true;
  DrawNineSlice(cr, s, src, dst, spec.corner);
  return true;
}

void FillRect(cairo_t* cr, const RECT& rc, DWORD argb) {
  // Alpha 0 means no fill, so nothing is drawn.
  if ((argb >> 24) == 0) return;
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(cr);
}

void StrokeRect(cairo_t* cr, const RECT& rc, DWORD argb, double width) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
  cairo_set_line_width(cr, width);
  // Cairo centres a line on its path, so the path is moved in by half the width: a line of 1 at
  // left 0 runs along 0.5 and covers 0 to 1, inside rc.
  cairo_rectangle(cr, rc.left + width / 2, rc.top + width / 2, rc.right - rc.left - width, rc.bottom - rc.top - width);
  cairo_stroke(cr);
}

namespace {

const TFontInfo& FontFor(CPaintManagerUI* pm, int font) {
  static TFontInfo fallback;
  // Text can be measured or drawn without a manager; it then uses a default TFontInfo.
  if (!pm) return fallback;
  const TFontInfo* f = pm->GetFontInfo(font);
  // A font number the manager does not know falls back to its default font.
  return f ? *f : pm->GetDefaultFontInfo();
}

std::string EscapeMarkup(const std::wstring& text) {
  // Escapes characters such as '<' and '&' so that Pango shows them as text. The result belongs to
  // GLib and is copied before g_free.
  char* e = g_markup_escape_text(Narrow(text).c_str(), -1);
  std::string s(e);
  g_free(e);
  return s;
}

// Returns only the opening tag; the caller must add the closing one.
std::string SpanFor(const TFontInfo& f) {
  // Faces resolve by the one rule of the text layer (the subtitles' too): one of the original
  // platform's Chinese faces that is not installed under its name draws in the CJK family standing
  // for it, so a face the font lists offer is the face the window shows.
  const std::wstring name = f.sFontName.GetData();
  const std::string face = name.empty() ? std::string("sans") : FontFamilyForFace(name);
  // The face name goes into a quoted attribute, so it has to be escaped too.
  char* ef = g_markup_escape_text(face.c_str(), -1);
  // Pango counts size in 1/1024 of a point, and the font size is in pixels at 96 to the inch: 16
  // pixels give 16 * 1024 * 72 / 96 = 12288, or 12 points.
  std::string s =
      "<span font_family=\"" + std::string(ef) + "\" size=\"" + std::to_string(f.iSize * 1024 * 72 / 96) + "\"";
  g_free(ef);
  if (f.bBold) s += " weight=\"bold\"";
  if (f.bItalic) s += " style=\"italic\"";
  if (f.bUnderline) s += " underline=\"single\"";
  return s + ">";
}

// The toolkit's "<f N>" markup becomes Pango spans; other text is escaped.
std::string ToPangoMarkup(CPaintManagerUI* pm, const std::wstring& text, int font, bool html) {
  // An outer span sets the base font; font tags inside the text nest within it.
  std::string out = SpanFor(FontFor(pm, font));
  if (!html) return out + EscapeMarkup(text) + "</span>";
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 3, L"<f ") == 0) {
      size_t close = text.find(L'>', i);
      // A font tag without its closing bracket is not a tag and falls through to plain text.
      if (close != std::wstring::npos) {
        int n = static_cast<int>(wcstol(text.c_str() + i + 3, nullptr, 10));
        out += SpanFor(FontFor(pm, n));
        i = close + 1;
        continue;
      }
    }
    if (text.compare(i, 4, L"</f>") == 0) {
      out += "</span>";
      i += 4;
      continue;
    }
    // Searching from i + 1 takes a '<' that opens no known tag as text and makes the loop advance:
    // "a<b" is handled as "a" and then "<b".
    size_t next = text.find(L'<', i + 1);
    if (next == std::wstring::npos) next = text.size();
    out += EscapeMarkup(text.substr(i, next - i));
    i = next;
  }
  return out + "</span>";
}

// Builds the layout for drawing, measuring and counting alike. The caller owns it and must release
// it with g_object_unref.
PangoLayout* MakeLayout(cairo_t* cr, CPaintManagerUI* pm, const std::wstring& text, int font, bool html) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  std::string markup = ToPangoMarkup(pm, text, font, html);
  PangoAttrList* attrs = nullptr;
  char* plain = nullptr;
  // On success the attributes and plain text belong to this function. The layout keeps its own
  // reference and copy, so both are released here.
  if (pango_parse_markup(markup.c_str(), -1, 0, &attrs, &plain, nullptr, nullptr)) {
    pango_layout_set_text(layout, plain, -1);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    g_free(plain);
  } else {
    pango_layout_set_text(layout, Narrow(text).c_str(), -1);  // an unbalanced "<f N>" shows as typed
  }
  return layout;
}

}  // namespace

void DrawText(cairo_t* cr, CPaintManagerUI* pm, const RECT& rc, const std::wstring& text, DWORD argb, int font,
              UINT style, bool html) {
  if (text.empty()) return;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;
  PangoLayout* layout = MakeLayout(cr, pm, text, font, html);
  // Without this flag no width is set: a long line is not wrapped, and the clip below cuts it off.
  if (style & DUI_DT_WORDBREAK) {
    // Pango takes the width in its own units. The wrap mode breaks inside a word only when the
    // word does not fit on a line.
    pango_layout_set_width(layout, w * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  int tw = 0, th = 0;
  // Measured after the width is set, because wrapping changes the height used for vertical
  // alignment.
  pango_layout_get_pixel_size(layout, &tw, &th);
  double x = rc.left, y = rc.top;
  // The text block is moved as a whole: 40 wide in a box of 100, it starts 30 from the left.
  // Centring wins if the right flag is set too.
  if (style & DUI_DT_CENTER)
    x += (w - tw) / 2.0;
  else if (style & DUI_DT_RIGHT)
    x += w - tw;
  if (style & DUI_DT_VCENTER)
    y += (h - th) / 2.0;
  else if (style & DUI_DT_BOTTOM)
    y += h - th;
  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, w, h);
  cairo_clip(cr);
  // Text ignores the colour's alpha, as GDI text does: skins give colours like "#009257FF".
  cairo_set_source_rgb(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

SIZE MeasureText(CPaintManagerUI* pm, const std::wstring& text, int font, bool html) {
  // One pixel is enough, since the surface only gives Pango a context to lay out in.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = MakeLayout(cr, pm, text, font, html);
  int tw = 0, th = 0;
  // No width is set, so this is the unwrapped size; only line breaks in the text itself add lines.
  pango_layout_get_pixel_size(layout, &tw, &th);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return SIZE{tw, th};
}

int CountMissingGlyphs(CPaintManagerUI* pm, const std::wstring& text, int font, bool html) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = MakeLayout(cr, pm, text, font, html);
  // Counts the characters for which no glyph was found, using the same fonts and markup as
  // DrawText.
  int missing = pango_layout_get_unknown_glyphs_count(layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return missing;
}

// Lets draw paint straight into the caller's pixels, which must hold width * height values and
// outlive the call. Colours are premultiplied.
void DrawOnPixels(uint32_t* pixels, int width, int height, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                           CAIRO_FORMAT_ARGB32, width, height, width * 4);
  cairo_t* cr = cairo_create(s);
  draw(cr);
  cairo_destroy(cr);
  // Finishes pending drawing, so the pixels are complete when the caller reads them.
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
}

// Paints off screen and copies the result in one step. If the client area is empty, draw is not
// called and alphaShape is left as it was.
void PaintWindow(HWND hwnd, const std::function<void(cairo_t*, int, int)>& draw, std::vector<uint8_t>* alphaShape) {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(hwnd, &ps);
  RECT client{0, 0, 0, 0};
  ::GetClientRect(hwnd, &client);
  const int w = client.right, h = client.bottom;
  if (dc && w > 0 && h > 0) {
    // Starts out fully transparent, so places that draw leaves alone have alpha 0 in alphaShape.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    DrawOnPixels(pixels.data(), w, h, [&](cairo_t* cr) { draw(cr, w, h); });
    if (alphaShape) {
      alphaShape->resize(pixels.size());
      for (size_t i = 0; i < pixels.size(); ++i) (*alphaShape)[i] = static_cast<uint8_t>(pixels[i] >> 24);
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height marks the rows as running from top to bottom, the order in which Cairo
    // wrote them.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    ::SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h),
                        pixels.data(), &bi, DIB_RGB_COLORS);
  }
  ::EndPaint(hwnd, &ps);
}

void ApplyWindowShape(HWND hwnd, const std::vector<uint8_t>& alpha, int width, int height) {
  // A buffer smaller than the given size is refused, since the loops read width * height values.
  if (width <= 0 || height <= 0 || alpha.size() < static_cast<size_t>(width) * height) return;
  // Runs of drawn pixels, row by row; equal neighbouring rows become one band.
  std::vector<RECT> rects;
  std::vector<std::pair<int, int>> prev, runs;
  // Index of the first rectangle of the current band; the rectangles from here on share the same
  // rows.
  size_t bandStart = 0;
  bool whole = true;
  for (int y = 0; y < height; ++y) {
    runs.clear();
    const uint8_t* row = alpha.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width;) {
      while (x < width && row[x] == 0) ++x;
      int start = x;
      while (x < width && row[x] != 0) ++x;
      // Runs are half-open: pixels 2 to 7 are stored as 2 and 8, which fit a RECT's left and right
      // directly.
      if (x > start) runs.emplace_back(start, x);
    }
    // Stays true only if one run spans the full width in all rows.
    if (!(runs.size() == 1 && runs[0].first == 0 && runs[0].second == width)) whole = false;
    if (y > 0 && runs == prev) {
      // The row repeats the one above, so the band grows by one: three rows drawn from 2 to 8 end
      // as the single rectangle 2, 0, 8, 3.
      for (size_t i = bandStart; i < rects.size(); ++i) rects[i].bottom = y + 1;
      continue;
    }
    // For an empty row this equals the number of rectangles, so further empty rows extend nothing.
    bandStart = rects.size();
    for (auto& r : runs) rects.push_back(RECT{r.first, y, r.second, y + 1});
    prev = runs;
  }
  // A fully drawn window passes no rectangles, unlike the empty case below, which passes one
  // without area.
  if (whole)
    ::Win32SetWindowShape(hwnd, nullptr, 0);
  else if (rects.empty()) {
    RECT none{0, 0, 0, 0};  // nothing drawn: an empty shape
    ::Win32SetWindowShape(hwnd, &none, 1);
  } else {
    ::Win32SetWindowShape(hwnd, rects.data(), static_cast<int>(rects.size()));
  }
}

}  // namespace DuiLib::render
