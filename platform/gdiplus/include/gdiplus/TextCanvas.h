// Text drawing and measuring as the original platform's 2-D text API offers it to the subtitle
// renderer: a font by face, pixel size and style; a format with horizontal or vertical (top-down,
// columns right to left) text and near / centre / far alignment; a linear two-colour gradient fill;
// an outline drawn as a path with round joins. Drawn with Cairo and Pango, faces matched through
// fontconfig; the Chinese face names of the original platform map to an installed CJK family.
//
// Threads: the free functions from any thread; a canvas belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#define GDIPLUS_TEXT_API __attribute__((visibility("default")))

struct TextFont {
  std::wstring face;       // empty: the default face
  float pixelSize = 16.f;  // em height in pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

struct TextFormat {
  bool vertical = false;  // top to bottom, columns from right to left
  int alignment = 0;      // along the line: 0 near, 1 centre, 2 far
  int lineAlignment = 0;  // across the lines: 0 near, 1 centre, 2 far
};

struct TextRectF {
  float x = 0, y = 0, width = 0, height = 0;
};

// A linear gradient over rect from argb1 to argb2 at angle degrees (clockwise, y down), the angle
// scaled with the rectangle's aspect.
struct TextGradient {
  TextRectF rect;
  uint32_t argb1 = 0xFF000000;
  uint32_t argb2 = 0xFF000000;
  float angle = 0.f;
};

struct TextPen {
  uint32_t argb = 0xFF000000;
  float width = 1.f;
};

// Whether fontconfig knows a family of exactly this name (ignoring case), or the name is one of the
// original platform's Chinese faces and a CJK family is installed to stand for it.
GDIPLUS_TEXT_API bool IsFontFaceAvailable(const std::wstring& face);
// The fontconfig family that text in a face is drawn with, by the rule above: the face's own name
// when a family of that name is installed, the CJK family for a Chinese face that is not, else the
// name as given (fontconfig's own substitution picks for it). The answer for a name is kept for the
// process's life.
GDIPLUS_TEXT_API std::string FontFamilyForFace(const std::wstring& face);

// Size of text laid out from the origin without a width limit (vertical text: width across the
// columns, height along them). Every line counts, an empty last line included. 0 x 0 for empty text.
GDIPLUS_TEXT_API void MeasureTextString(const std::wstring& text, const TextFont& font, const TextFormat& format,
                                        float* width, float* height);

// Draws on a caller's 32-bit B, G, R, A buffer (straight alpha, top-down rows, stride bytes apart).
// Drawing happens in a premultiplied work surface; Flush writes the result back.
class GDIPLUS_TEXT_API CTextCanvas {
 public:
  CTextCanvas(uint8_t* bits, int width, int height, int stride);
  ~CTextCanvas();
  CTextCanvas(const CTextCanvas&) = delete;
  CTextCanvas& operator=(const CTextCanvas&) = delete;

  // Every pixel becomes argb (source copy).
  void Clear(uint32_t argb);
  // Source-over fill.
  void FillRect(const TextRectF& rect, uint32_t argb);
  // Draws text in box with the format's alignment, filled with the gradient; with an outline, the
  // glyph outlines are stroked with the pen first and then filled. A closing line break adds no
  // line here (MeasureTextString counts one).
  void DrawString(const std::wstring& text, const TextFont& font, const TextFormat& format, const TextRectF& box,
                  const TextGradient& fill, const TextPen* outline);
  // Writes the drawing back into the caller's buffer.
  void Flush();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
