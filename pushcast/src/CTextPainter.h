// Draws one line of text the way the watermark's text lines need it: one font, no antialiasing (so
// every pixel is exactly the text colour, the shadow colour or the background key colour), text
// measured and drawn on an opaque background. Stands in for the screen-compatible drawing surface
// and font of the original platform.
//
// Threads: one painter is used by one thread at a time; painters on different threads are
// independent (each has its own font map).
#pragma once

#include <cstdint>
#include <string>

#include "win32/base.h"

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoAttrList PangoAttrList;

namespace pushcast {

class CTextPainter {
 public:
  // heightPx: the character height in pixels; weight 700 is bold.
  CTextPainter(const std::wstring& face, int heightPx, int weight, bool italic, bool underline);
  CTextPainter(const CTextPainter&) = delete;
  CTextPainter& operator=(const CTextPainter&) = delete;
  ~CTextPainter();

  // False when the font could not be made.
  bool IsValid() const { return m_context != nullptr; }
  // The text's extent in pixels. False for an empty text or an invalid painter.
  bool Measure(const std::wstring& text, int* width, int* height);
  // Fills a width × height picture with `key`, draws the text in `shadow` at (1, 1) and in `color`
  // at (0, 0), and writes it as blue, green, red, 255 (4 bytes a pixel, top row first, rows of
  // width × 4 bytes) into `bgra`. Whatever lies outside the picture is cut off.
  bool Render(const std::wstring& text, int width, int height, COLORREF key, COLORREF shadow, COLORREF color,
              uint8_t* bgra);

 private:
  PangoFontMap* m_fontMap = nullptr;
  PangoContext* m_context = nullptr;
  PangoFontDescription* m_font = nullptr;
  PangoAttrList* m_attributes = nullptr;
};

}  // namespace pushcast
