// Internal: drawing helpers over Cairo and Pango, and the attribute value parsers the controls
// share. UI thread only (the picture cache is per process and not locked).
#pragma once

#include <cairo.h>

#include <string>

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
// The decoded picture for a file (skin-relative or absolute); null when it cannot be read.
cairo_surface_t* LoadImage(const std::wstring& file);
// Draws an image text into rc; false when it names no readable picture.
bool DrawImage(cairo_t* cr, const RECT& rc, const std::wstring& text);

void FillRect(cairo_t* cr, const RECT& rc, DWORD argb);
void StrokeRect(cairo_t* cr, const RECT& rc, DWORD argb, double width);
// Draws text in rc with the window's font index (-1: default) and the DT_* style bits; with html,
// "<f N>…</f>" switches to font N.
void DrawText(cairo_t* cr, CPaintManagerUI* pm, const RECT& rc, const std::wstring& text, DWORD argb,
              int font, UINT style, bool html);
// Width and height the text takes in one line with that font.
SIZE MeasureText(CPaintManagerUI* pm, const std::wstring& text, int font, bool html);

}  // namespace DuiLib::render
