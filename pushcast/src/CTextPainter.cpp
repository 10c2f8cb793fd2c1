/*
 * Lays out text with Pango and draws it with Cairo into a temporary picture, which is then copied
 * out as packed 4-byte pixels. The constructor prepares the font, context and attributes once, and
 * Measure and Render both build their layout from them, so a measured size fits what is drawn.
 * Callers measure first, choose a picture size, then render.
 */
#include "src/CTextPainter.h"

#include <pango/pangocairo.h>

#include <cstring>

#include "utils/utils.h"

namespace pushcast {
namespace {

// A COLORREF holds red in its lowest byte, then green, then blue: 0x0000FF is pure red.
void SetColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

}  // namespace

CTextPainter::CTextPainter(const std::wstring& face, int heightPx, int weight, bool italic, bool underline) {
  m_fontMap = pango_cairo_font_map_new();
  if (!m_fontMap) return;
  PangoContext* context = pango_font_map_create_context(m_fontMap);
  if (!context) return;
  cairo_font_options_t* options = cairo_font_options_create();
  // Smoothed glyph edges would mix text and background colours, and the caller could no longer
  // tell background pixels by an exact comparison with the key.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 72.0);  // sizes below are pixels already

  std::string family;
  utils::wide_to_utf8(face.c_str(), family);
  m_font = pango_font_description_new();
  pango_font_description_set_family(m_font, family.empty() ? "Sans" : family.c_str());
  // Pango takes sizes in units of 1 / PANGO_SCALE pixel; a height of zero or less is raised to 1
  // pixel.
  pango_font_description_set_absolute_size(m_font, static_cast<double>(heightPx > 0 ? heightPx : 1) * PANGO_SCALE);
  pango_font_description_set_weight(m_font, weight >= 700 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(m_font, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  m_attributes = pango_attr_list_new();
  if (underline) pango_attr_list_insert(m_attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  // Assigned last, so IsValid is true only when the font and attributes exist too.
  m_context = context;
}

CTextPainter::~CTextPainter() {
  if (m_attributes) pango_attr_list_unref(m_attributes);
  if (m_font) pango_font_description_free(m_font);
  if (m_context) g_object_unref(m_context);
  if (m_fontMap) g_object_unref(m_fontMap);
}

bool CTextPainter::Measure(const std::wstring& text, int* width, int* height) {
  if (!m_context || text.empty()) return false;
  std::string utf8;
  utils::wide_to_utf8(text.c_str(), utf8);
  PangoLayout* layout = pango_layout_new(m_context);
  if (!layout) return false;
  pango_layout_set_font_description(layout, m_font);
  pango_layout_set_attributes(layout, m_attributes);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  int w = 0, h = 0;
  // This is the size of the text alone; the shadow's offset of one pixel is not included, so the
  // caller has to add room for it.
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

bool CTextPainter::Render(const std::wstring& text, int width, int height, COLORREF key, COLORREF shadow,
                          COLORREF color, uint8_t* bgra) {
  if (!m_context || !bgra || width <= 0 || height <= 0) return false;
  std::string utf8;
  utils::wide_to_utf8(text.c_str(), utf8);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // The whole picture gets the key colour first, so whatever the text and shadow leave uncovered
  // can be recognised as background.
  SetColor(cr, key);
  cairo_paint(cr);
  PangoLayout* layout = pango_layout_new(m_context);
  bool ok = layout != nullptr;
  if (ok) {
    pango_layout_set_font_description(layout, m_font);
    pango_layout_set_attributes(layout, m_attributes);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    // The shadow is drawn before the text, so the text colour wins where the two overlap.
    SetColor(cr, shadow);
    cairo_move_to(cr, 1, 1);
    pango_cairo_show_layout(cr, layout);
    SetColor(cr, color);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  cairo_destroy(cr);
  // Pending drawing must reach the memory before the pixels are read directly.
  cairo_surface_flush(surface);
  if (ok) {
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
      uint8_t* out = bgra + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
      for (int x = 0; x < width; ++x) {
        // Each pixel is a native 32-bit word with red, green and blue from high to low and an
        // unused top byte. Shifting gives blue, green, red on either byte order, and the fourth
        // byte is set to 255 explicitly.
        const uint32_t p = row[x];
        out[4 * x + 0] = static_cast<uint8_t>(p);
        out[4 * x + 1] = static_cast<uint8_t>(p >> 8);
        out[4 * x + 2] = static_cast<uint8_t>(p >> 16);
        out[4 * x + 3] = 255;
      }
    }
  }
  // The pixel data belongs to the surface, so it is released only after the copy.
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace pushcast
