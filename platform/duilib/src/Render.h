// Internal: drawing helpers over Cairo and Pango, and the attribute value parsers the controls
// share. UI thread only (the picture cache is per process and not locked).
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "duilib/CPaintManagerUI.h"

namespace DuiLib::render {

// "#AARRGGBB", "#RRGGBB" or "0x…" → ARGB.
DWORD ParseColor(const std::wstring& text);
// "l,t,r,b" → RECT (missing numbers are 0).
RECT ParseRect(const std::wstring& text);
SIZE ParseSize(const std::wstring& text);
bool ParseBool(const std::wstring& text);
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);

// An image text: a bare file name, or "file='…' dest='…' source='…' corner='…' mask='…'"
// (blanks around '=' allowed). " " or "" means none.
struct ImageSpec {
  std::wstring file;
  RECT dest{0, 0, 0, 0};
  bool hasDest = false;
  RECT source{0, 0, 0, 0};
  bool hasSource = false;
  RECT corner{0, 0, 0, 0};
  DWORD mask = 0;
  bool hasMask = false;
};
bool ParseImage(const std::wstring& text, ImageSpec* out);
// The decoded picture for a file (skin-relative or absolute); null when it cannot be read (the
// picture-failure handler is then told its path). With a mask colour, pixels of exactly that colour
// are transparent.
cairo_surface_t* LoadImage(const std::wstring& file, bool hasMask = false, DWORD mask = 0);
// False when the image text names a picture that cannot be read; true when it can or names none.
bool CanReadImage(const std::wstring& text);
// Installs the handler told of each picture that cannot be read; returns the one it replaces.
std::function<void(const std::wstring&)> SetPictureFailureHandler(std::function<void(const std::wstring&)> handler);
// Draws an image text into rc; false when it names no readable picture. The source part (whole
// picture by default) is stretched over dest (rc by default; cut at rc's right and bottom edges);
// with a corner the four corners keep their size, the edges stretch along one axis and the middle
// along both.
bool DrawImage(cairo_t* cr, const RECT& rc, const std::wstring& text);
// Stretches src of s over dst in nine pieces (corner widths l, t, r, b of both).
void DrawNineSlice(cairo_t* cr, cairo_surface_t* s, const RECT& src, const RECT& dst, const RECT& corner);

void FillRect(cairo_t* cr, const RECT& rc, DWORD argb);
void StrokeRect(cairo_t* cr, const RECT& rc, DWORD argb, double width);
// Draws text in rc with the window's font index (-1: default) and the DT_* style bits; with html,
// "<f N>…</f>" switches to font N.
void DrawText(cairo_t* cr, CPaintManagerUI* pm, const RECT& rc, const std::wstring& text, DWORD argb, int font,
              UINT style, bool html);
// Width and height the text takes in one line with that font.
SIZE MeasureText(CPaintManagerUI* pm, const std::wstring& text, int font, bool html);
// Characters of the text no installed font can show (drawn as boxes).
int CountMissingGlyphs(CPaintManagerUI* pm, const std::wstring& text, int font, bool html);

// Runs draw on a Cairo context over pixels (width x height premultiplied ARGB, top row first).
void DrawOnPixels(uint32_t* pixels, int width, int height, const std::function<void(cairo_t*)>& draw);

// Handles WM_PAINT of hwnd: draw() paints the whole client area (width x height) into a cleared
// transparent surface, which is then put on the window. Returns the painted pixels' alpha through
// *alphaShape when asked (one byte a pixel, for cutting transparent parts out of the window).
void PaintWindow(HWND hwnd, const std::function<void(cairo_t*, int, int)>& draw,
                 std::vector<uint8_t>* alphaShape = nullptr);

// Cuts hwnd's picture to the pixels of alpha (width x height, one byte a pixel) that are not
// fully transparent; a fully covered window is made whole again.
void ApplyWindowShape(HWND hwnd, const std::vector<uint8_t>& alpha, int width, int height);

}  // namespace DuiLib::render
