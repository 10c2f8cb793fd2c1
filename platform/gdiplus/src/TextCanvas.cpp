/*
 * Measures text and draws it with cairo and Pango into a 32-bit pixel buffer that belongs to the
 * caller. Measuring and drawing build their layouts through the same helper, so both resolve a
 * face name, with a CJK family as fallback, in the same way. A canvas copies the caller's pixels
 * into a premultiplied cairo surface when constructed, and the drawing calls change that surface
 * alone. Flush must be called to convert the result back into the caller's buffer. Family lookups
 * are remembered for the life of the process.
 */
#include "gdiplus/TextCanvas.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "win32/base.h"

namespace {

// Faces of the original platform with no installed counterpart of that name; each stands for a
// CJK family.
const wchar_t* const kChineseFaces[] = {L"微软雅黑", L"Microsoft YaHei", L"黑体", L"SimHei",
                                        L"宋体",     L"SimSun",          L"幼圆", L"YouYuan"};
// In order of preference: CjkFamily takes the first one installed.
const char* const kCjkFamilies[] = {"Noto Sans CJK SC",    "Source Han Sans SC",  "WenQuanYi Zen Hei",
                                    "WenQuanYi Micro Hei", "Droid Sans Fallback", "AR PL UMing CN"};

// fontconfig's configuration is process-wide; queries are serialised.
std::mutex& FontconfigMutex() {
  static std::mutex m;
  return m;
}

// Lists the fonts of exactly this family instead of asking for the best match, because a match
// would return some substitute for an unknown name. Takes the fontconfig mutex, which is not
// recursive, so a caller must not hold it already.
bool FamilyInstalled(const std::string& family) {
  std::lock_guard<std::mutex> lock(FontconfigMutex());
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  const bool found = set && set->nfont > 0;
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// Compares the whole name, case included: "SimSun" is found, "simsun" is not.
bool IsChineseFace(const std::wstring& face) {
  for (const wchar_t* f : kChineseFaces) {
    if (face == f) return true;
  }
  return false;
}

// Chosen on the first call and kept for the process, so fonts installed later are not noticed. The
// generic "sans-serif" means none of the listed families was found; IsFontFaceAvailable tests for
// exactly that value.
const std::string& CjkFamily() {
  static const std::string family = [] {
    for (const char* f : kCjkFamilies) {
      if (FamilyInstalled(f)) return std::string(f);
    }
    return std::string("sans-serif");
  }();
  return family;
}

// The family Pango is given for a face.
std::string FamilyFor(const std::wstring& face) {
  if (face.empty()) return CjkFamily();
  return FontFamilyForFace(face);
}

// The caller owns the returned layout and releases it with g_object_unref. No width is set here,
// so lines break only where the text itself breaks them.
PangoLayout* MakeLayout(cairo_t* cr, const std::wstring& text, const TextFont& font) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  // Pango takes a comma-separated list and goes on to the next family for characters the first one
  // lacks, so Chinese text in a Latin face still finds glyphs.
  const std::string family = FamilyFor(font.face) + "," + CjkFamily();
  pango_font_description_set_family(desc, family.c_str());
  // An absolute size is in device units times PANGO_SCALE (1024): 12 pixels become 12288, whatever
  // the resolution. Sizes below one pixel are raised to one.
  pango_font_description_set_absolute_size(desc, std::max(1.0f, font.pixelSize) * PANGO_SCALE);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  PangoAttrList* attrs = pango_attr_list_new();
  // The list takes ownership of the inserted attribute. With no range given, an attribute covers
  // the whole text.
  if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.strikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  const std::string utf8 = WideToUtf8(text);
  pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
  return layout;
}

// Logical size of the laid-out text in layout units (along the lines x, across y).
void LayoutSize(PangoLayout* layout, double* along, double* across) {
  PangoRectangle logical;
  // Uses the logical rectangle, not the inked one, so spaces and line height count towards the
  // size.
  pango_layout_get_extents(layout, nullptr, &logical);
  *along = double(logical.width) / PANGO_SCALE;
  *across = double(logical.height) / PANGO_SCALE;
}

// Adds the path of a layout drawn a quarter turn clockwise (the current transform) as vertical text:
// wide characters (Chinese, Japanese, Korean, full-width forms) stand upright in their places, each
// centred in the cell the rotated layout gives it; other characters lie on their side, where the
// rotated layout puts them. The layout's own measurement stays the text's size.
void VerticalPath(cairo_t* cr, PangoLayout* layout, const TextFont& font) {
  const char* text = pango_layout_get_text(layout);
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    // The iterator's index is a byte offset into the UTF-8 text, not a character count.
    const int index = pango_layout_iter_get_index(iter);
    const char* at = text + index;
    const gunichar c = g_utf8_get_char(at);
    // In a do-while loop, continue jumps to the condition, so the iterator still advances past the
    // skipped character.
    if (c == 0 || c == '\n' || g_unichar_isspace(c)) continue;
    PangoRectangle cell;
    pango_layout_iter_get_char_extents(iter, &cell);
    const std::string one(at, g_utf8_next_char(at) - at);
    // A layout holding this single character, made with the same font, so that it can be turned
    // about its own centre.
    PangoLayout* glyph = MakeLayout(cr, Utf8ToWide(one), font);
    double w = 0, h = 0;
    LayoutSize(glyph, &w, &h);
    const double cx = (cell.x + cell.width / 2.0) / PANGO_SCALE;
    const double cy = (cell.y + cell.height / 2.0) / PANGO_SCALE;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Undoes the quarter turn of the surrounding transform, which leaves the wide character
    // upright.
    if (g_unichar_iswide(c)) cairo_rotate(cr, -M_PI / 2);
    cairo_translate(cr, -w / 2, -h / 2);
    pango_cairo_update_layout(cr, glyph);
    pango_cairo_layout_path(cr, glyph);
    // Restoring brings back the transform but keeps the path, which cairo leaves out of the saved
    // state. The outlines of all the characters therefore add up to one path for DrawString.
    cairo_restore(cr);
    g_object_unref(glyph);
  } while (pango_layout_iter_next_char(iter));
  pango_layout_iter_free(iter);
}

void SetSource(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
}

// Returns a new pattern that the caller must destroy.
cairo_pattern_t* MakeGradient(const TextGradient& g) {
  const double w = std::max(g.rect.width, 1e-3f), h = std::max(g.rect.height, 1e-3f);
  const double rad = g.angle * M_PI / 180.0;
  // For 45 degrees in a 200 by 100 rectangle the direction is (141.4, 70.7), about 26.6 degrees
  // and parallel to the diagonal; as a unit vector it is (0.894, 0.447).
  double dx = std::cos(rad) * w, dy = std::sin(rad) * h;  // the angle scales with the rectangle
  const double len = std::hypot(dx, dy);
  if (len < 1e-9) {
    dx = 1;
    dy = 0;
  } else {
    dx /= len;
    dy /= len;
  }
  // The corners' projections on the direction give the two ends of the gradient line.
  const double cx = g.rect.x + w / 2, cy = g.rect.y + h / 2;
  double lo = 0, hi = 0;
  // The two bits of i pick the signs of the corner. In the 200 by 100 example the projections
  // reach from -111.8 to 111.8, so the end colours fall exactly on two opposite corners.
  for (int i = 0; i < 4; ++i) {
    const double px = (i & 1 ? w : -w) / 2, py = (i & 2 ? h : -h) / 2;
    const double t = px * dx + py * dy;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  cairo_pattern_t* p = cairo_pattern_create_linear(cx + dx * lo, cy + dy * lo, cx + dx * hi, cy + dy * hi);
  auto stop = [p](double at, uint32_t argb) {
    cairo_pattern_add_color_stop_rgba(p, at, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                                      (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
  };
  stop(0, g.argb1);
  stop(1, g.argb2);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

}  // namespace

// Gives the face's own name unless it is one of the listed Chinese faces and not installed; then
// the CJK family stands in. Other missing names pass unchanged and are left to Pango's fallback.
std::string FontFamilyForFace(const std::wstring& face) {
  // Asked for every text a window draws: fontconfig is asked once a name. Never destroyed, as
  // windows may still draw while the process exits.
  static auto* lock = new std::mutex;
  static auto* known = new std::map<std::wstring, std::string>;
  {
    std::lock_guard<std::mutex> hold(*lock);
    if (auto it = known->find(face); it != known->end()) return it->second;
  }
  const std::string utf8 = WideToUtf8(face);
  std::string family = utf8;
  if (!face.empty() && !FamilyInstalled(utf8) && IsChineseFace(face)) family = CjkFamily();
  // The lock was released during the fontconfig query, so two threads may look up the same name.
  // emplace keeps the entry that came first, and both get its value.
  std::lock_guard<std::mutex> hold(*lock);
  return known->emplace(face, family).first->second;
}

// A missing Chinese face counts as available when a real CJK family can stand in for it, but not
// when only the generic fallback is left.
bool IsFontFaceAvailable(const std::wstring& face) {
  if (face.empty()) return false;
  if (FamilyInstalled(WideToUtf8(face))) return true;
  return IsChineseFace(face) && CjkFamily() != "sans-serif";
}

void MeasureTextString(const std::wstring& text, const TextFont& font, const TextFormat& format, float* width,
                       float* height) {
  float w = 0, h = 0;
  if (!text.empty()) {
    // Pango needs a cairo context to make a layout; nothing is drawn, so one pixel is enough.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = MakeLayout(cr, text, font);
    double along = 0, across = 0;
    LayoutSize(layout, &along, &across);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Vertical text swaps the sides: a layout 80 long and 20 across measures 20 wide and 80 high.
    w = float(format.vertical ? across : along);
    h = float(format.vertical ? along : across);
  }
  if (width) *width = w;
  if (height) *height = h;
}

// bits stays the caller's and must outlive the canvas's last Flush; surface and cr belong to the
// canvas.
struct CTextCanvas::Impl {
  uint8_t* bits = nullptr;
  int width = 0, height = 0, stride = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
};

CTextCanvas::CTextCanvas(uint8_t* bits, int width, int height, int stride) : impl_(new Impl) {
  impl_->bits = bits;
  impl_->width = std::max(width, 0);
  impl_->height = std::max(height, 0);
  impl_->stride = stride;
  impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, impl_->width, impl_->height);
  impl_->cr = cairo_create(impl_->surface);
  // Start from the caller's pixels, premultiplied.
  if (bits && impl_->width && impl_->height) {
    cairo_surface_flush(impl_->surface);
    uint8_t* dst = cairo_image_surface_get_data(impl_->surface);
    const int dstStride = cairo_image_surface_get_stride(impl_->surface);
    for (int y = 0; y < impl_->height; ++y) {
      const uint8_t* s = bits + size_t(y) * stride;
      uint32_t* d = reinterpret_cast<uint32_t*>(dst + size_t(y) * dstStride);
      for (int x = 0; x < impl_->width; ++x, s += 4) {
        const uint32_t a = s[3];
        // Source bytes are blue, green, red, alpha; cairo wants colour multiplied by alpha in one
        // 32-bit word. With alpha 128, a value of 200 becomes (25600 + 127) / 255 = 100.
        d[x] = (a << 24) | ((s[2] * a + 127) / 255 << 16) | ((s[1] * a + 127) / 255 << 8) | ((s[0] * a + 127) / 255);
      }
    }
    cairo_surface_mark_dirty(impl_->surface);
  }
  cairo_set_antialias(impl_->cr, CAIRO_ANTIALIAS_GRAY);
}

// Does not write back: anything drawn after the last Flush is lost.
CTextCanvas::~CTextCanvas() {
  cairo_destroy(impl_->cr);
  cairo_surface_destroy(impl_->surface);
}

void CTextCanvas::Clear(uint32_t argb) {
  cairo_save(impl_->cr);
  // Replaces the pixels, alpha included. With the default operator, a transparent colour would
  // change nothing.
  cairo_set_operator(impl_->cr, CAIRO_OPERATOR_SOURCE);
  SetSource(impl_->cr, argb);
  cairo_paint(impl_->cr);
  cairo_restore(impl_->cr);
}

void CTextCanvas::FillRect(const TextRectF& rect, uint32_t argb) {
  SetSource(impl_->cr, argb);
  cairo_rectangle(impl_->cr, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(impl_->cr);
}

void CTextCanvas::DrawString(const std::wstring& text, const TextFont& font, const TextFormat& format,
                             const TextRectF& box, const TextGradient& fill, const TextPen* outline) {
  if (text.empty()) return;
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  // A closing line break starts no line of its own when drawn (measuring counts it): alignment
  // places the lines that show.
  const bool closingBreak = text.size() > 1 && text.back() == L'\n';
  PangoLayout* layout = MakeLayout(cr, closingBreak ? text.substr(0, text.size() - 1) : text, font);
  const PangoAlignment align[] = {PANGO_ALIGN_LEFT, PANGO_ALIGN_CENTER, PANGO_ALIGN_RIGHT};
  const int a = format.alignment >= 0 && format.alignment <= 2 ? format.alignment : 0;
  const int la = format.lineAlignment >= 0 && format.lineAlignment <= 2 ? format.lineAlignment : 0;
  pango_layout_set_alignment(layout, align[a]);
  double along = 0, across = 0;
  LayoutSize(layout, &along, &across);
  // Lines are laid out along the box's long side for the direction; alignment within the lines needs
  // the layout's width, which is the box's extent along them.
  const double boxAlong = format.vertical ? box.height : box.width;
  const double boxAcross = format.vertical ? box.width : box.height;
  if (boxAlong > 0) {
    // The width is never less than the longest line, so text too long for the box runs over its
    // edge instead of wrapping: a box of 100 with a line of 130.4 gives 131.
    pango_layout_set_width(layout, int(std::ceil(std::max(boxAlong, along)) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    LayoutSize(layout, &along, &across);
  }
  // Alignment 0, 1 or 2 moves the block by none, half or all of the free space: a box of 100 and
  // text of 40 give 0, 30 or 60. Text larger than the box gives a negative shift.
  const double shift = (boxAcross - across) * (la / 2.0);
  if (format.vertical) {
    // Rotated a quarter turn clockwise: lines advance to the left, text runs downwards.
    cairo_translate(cr, box.x + box.width - shift, box.y);
    cairo_rotate(cr, M_PI / 2);
    pango_cairo_update_layout(cr, layout);
  } else {
    cairo_translate(cr, box.x, box.y + shift);
  }
  // The gradient is given in canvas coordinates.
  cairo_matrix_t toCanvas;
  cairo_get_matrix(cr, &toCanvas);
  cairo_pattern_t* brush = MakeGradient(fill);
  cairo_matrix_t patternMatrix = toCanvas;  // canvas <- user; the pattern wants user -> canvas
  // A pattern's matrix leads from user space to pattern space. The gradient's space is the canvas,
  // so the current transform serves as it is, but it has to be read after the translation and
  // rotation above.
  cairo_pattern_set_matrix(brush, &patternMatrix);
  if (format.vertical) {
    VerticalPath(cr, layout, font);
  } else {
    pango_cairo_layout_path(cr, layout);
  }
  if (outline && outline->width > 0) {
    SetSource(cr, outline->argb);
    cairo_set_line_width(cr, outline->width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Stroked before the fill and keeping the path: the fill then covers the inner half of the
    // line, so a pen 4 wide shows about 2 outside the letters.
    cairo_stroke_preserve(cr);
  }
  cairo_set_source(cr, brush);
  cairo_fill(cr);
  cairo_pattern_destroy(brush);
  g_object_unref(layout);
  cairo_restore(cr);
}

void CTextCanvas::Flush() {
  if (!impl_->bits) return;
  cairo_surface_flush(impl_->surface);
  const uint8_t* src = cairo_image_surface_get_data(impl_->surface);
  const int srcStride = cairo_image_surface_get_stride(impl_->surface);
  for (int y = 0; y < impl_->height; ++y) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src + size_t(y) * srcStride);
    uint8_t* d = impl_->bits + size_t(y) * impl_->stride;
    for (int x = 0; x < impl_->width; ++x, d += 4) {
      const uint32_t p = s[x], a = p >> 24;
      // Avoids dividing by zero; a fully transparent pixel keeps no colour.
      if (a == 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
        continue;
      }
      // Divides the alpha out again, rounding to nearest: 100 at alpha 128 gives (25500 + 64) /
      // 128 = 199, where 200 went in. The lower the alpha, the more colour precision the round
      // trip loses.
      d[0] = uint8_t(std::min(255u, ((p & 0xFF) * 255 + a / 2) / a));
      d[1] = uint8_t(std::min(255u, (((p >> 8) & 0xFF) * 255 + a / 2) / a));
      d[2] = uint8_t(std::min(255u, (((p >> 16) & 0xFF) * 255 + a / 2) / a));
      d[3] = uint8_t(a);
    }
  }
}
