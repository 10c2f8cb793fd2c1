#include "Render.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>

#include "duilib/CDialogBuilder.h"
#include "log.h"

namespace DuiLib::render {

std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }
std::wstring Widen(const std::string& text) { return Utf8ToWide(text); }

DWORD ParseColor(const std::wstring& text) {
  std::wstring t = text;
  while (!t.empty() && iswspace(t.front())) t.erase(t.begin());
  if (!t.empty() && t[0] == L'#') t = t.substr(1);
  else if (t.size() > 1 && t[0] == L'0' && (t[1] == L'x' || t[1] == L'X')) t = t.substr(2);
  DWORD v = static_cast<DWORD>(wcstoul(t.c_str(), nullptr, 16));
  if (t.size() <= 6) v |= 0xFF000000u;
  return v;
}

RECT ParseRect(const std::wstring& text) {
  long v[4] = {0, 0, 0, 0};
  const wchar_t* p = text.c_str();
  for (int i = 0; i < 4 && *p; ++i) {
    wchar_t* end = nullptr;
    v[i] = wcstol(p, &end, 10);
    if (end == p) break;
    p = end;
    while (*p == L',' || iswspace(*p)) ++p;
  }
  return RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
              static_cast<LONG>(v[3])};
}

SIZE ParseSize(const std::wstring& text) {
  RECT r = ParseRect(text);
  return SIZE{r.left, r.top};
}

bool ParseBool(const std::wstring& text) { return EqualsNoCase(text.c_str(), L"true") || text == L"1"; }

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
  if (t.find(L'\'') == std::wstring::npos) {
    out->file = t;
    return true;
  }
  size_t i = 0;
  while (i < t.size()) {
    size_t eq = t.find(L'=', i);
    if (eq == std::wstring::npos) break;
    std::wstring key = trim(t.substr(i, eq - i));
    size_t q1 = t.find(L'\'', eq);
    if (q1 == std::wstring::npos) break;
    size_t q2 = t.find(L'\'', q1 + 1);
    if (q2 == std::wstring::npos) break;
    std::wstring value = t.substr(q1 + 1, q2 - q1 - 1);
    if (key == L"file" || key == L"res") out->file = value;
    else if (key == L"dest") { out->dest = ParseRect(value); out->hasDest = true; }
    else if (key == L"source") { out->source = ParseRect(value); out->hasSource = true; }
    else if (key == L"corner") out->corner = ParseRect(value);
    else if (key == L"mask") { out->mask = ParseColor(value); out->hasMask = true; }
    i = q2 + 1;
  }
  return !out->file.empty();
}

namespace {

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

}  // namespace

cairo_surface_t* LoadImage(const std::wstring& file) {
  static std::map<std::string, std::unique_ptr<cairo_surface_t, SurfaceDeleter>> cache;
  std::string path = ResolvePath(file);
  auto it = cache.find(path);
  if (it != cache.end()) return it->second.get();
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    LOGW("picture \"%s\" cannot be read", path.c_str());
    cache[path] = nullptr;
    return nullptr;
  }
  cache[path].reset(s);
  return s;
}

bool DrawImage(cairo_t* cr, const RECT& rc, const std::wstring& text) {
  ImageSpec spec;
  if (!ParseImage(text, &spec)) return false;
  cairo_surface_t* s = LoadImage(spec.file);
  if (!s) return false;
  int iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
  RECT src = spec.hasSource ? spec.source : RECT{0, 0, iw, ih};
  RECT dst = rc;
  if (spec.hasDest) {
    dst = RECT{rc.left + spec.dest.left, rc.top + spec.dest.top, rc.left + spec.dest.right,
               rc.top + spec.dest.bottom};
  }
  double sw = src.right - src.left, sh = src.bottom - src.top;
  double dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return true;
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  cairo_scale(cr, dw / sw, dh / sh);
  cairo_set_source_surface(cr, s, -src.left, -src.top);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

void FillRect(cairo_t* cr, const RECT& rc, DWORD argb) {
  if ((argb >> 24) == 0) return;
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(cr);
}

void StrokeRect(cairo_t* cr, const RECT& rc, DWORD argb, double width) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
  cairo_set_line_width(cr, width);
  cairo_rectangle(cr, rc.left + width / 2, rc.top + width / 2, rc.right - rc.left - width,
                  rc.bottom - rc.top - width);
  cairo_stroke(cr);
}

namespace {

const TFontInfo& FontFor(CPaintManagerUI* pm, int font) {
  static TFontInfo fallback;
  if (!pm) return fallback;
  const TFontInfo* f = pm->GetFontInfo(font);
  return f ? *f : pm->GetDefaultFontInfo();
}

std::string EscapeMarkup(const std::wstring& text) {
  char* e = g_markup_escape_text(Narrow(text).c_str(), -1);
  std::string s(e);
  g_free(e);
  return s;
}

std::string SpanFor(const TFontInfo& f) {
  std::string face = Narrow(f.sFontName);
  char* ef = g_markup_escape_text(face.empty() ? "sans" : face.c_str(), -1);
  std::string s = "<span font_family=\"" + std::string(ef) + "\" size=\"" +
                  std::to_string(f.iSize * 1024 * 72 / 96) + "\"";
  g_free(ef);
  if (f.bBold) s += " weight=\"bold\"";
  if (f.bItalic) s += " style=\"italic\"";
  if (f.bUnderline) s += " underline=\"single\"";
  return s + ">";
}

// The toolkit's "<f N>" markup becomes Pango spans; other text is escaped.
std::string ToPangoMarkup(CPaintManagerUI* pm, const std::wstring& text, int font, bool html) {
  std::string out = SpanFor(FontFor(pm, font));
  if (!html) return out + EscapeMarkup(text) + "</span>";
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 3, L"<f ") == 0) {
      size_t close = text.find(L'>', i);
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
    size_t next = text.find(L'<', i + 1);
    if (next == std::wstring::npos) next = text.size();
    out += EscapeMarkup(text.substr(i, next - i));
    i = next;
  }
  return out + "</span>";
}

PangoLayout* MakeLayout(cairo_t* cr, CPaintManagerUI* pm, const std::wstring& text, int font,
                        bool html) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  std::string markup = ToPangoMarkup(pm, text, font, html);
  PangoAttrList* attrs = nullptr;
  char* plain = nullptr;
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

void DrawText(cairo_t* cr, CPaintManagerUI* pm, const RECT& rc, const std::wstring& text, DWORD argb,
              int font, UINT style, bool html) {
  if (text.empty()) return;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return;
  PangoLayout* layout = MakeLayout(cr, pm, text, font, html);
  if (style & DUI_DT_WORDBREAK) {
    pango_layout_set_width(layout, w * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  double x = rc.left, y = rc.top;
  if (style & DUI_DT_CENTER) x += (w - tw) / 2.0;
  else if (style & DUI_DT_RIGHT) x += w - tw;
  if (style & DUI_DT_VCENTER) y += (h - th) / 2.0;
  else if (style & DUI_DT_BOTTOM) y += h - th;
  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, w, h);
  cairo_clip(cr);
  // Text ignores the colour's alpha, as GDI text does: skins give colours like "#009257FF".
  cairo_set_source_rgb(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                       (argb & 0xFF) / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

SIZE MeasureText(CPaintManagerUI* pm, const std::wstring& text, int font, bool html) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = MakeLayout(cr, pm, text, font, html);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return SIZE{tw, th};
}

}  // namespace DuiLib::render
