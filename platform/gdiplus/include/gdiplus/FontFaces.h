// The installed font faces, enumerated on a device context as the windows' font lists ask for them:
// one call of the callback per family name of every installed font (fontconfig; a font known under
// several names, for example an English and a Chinese one, is reported under each), each name once.
// Any thread; the callback runs on the caller's thread before EnumFontsW returns.
#pragma once

#include "win32/base.h"

#define GDIPLUS_FONT_API __attribute__((visibility("default")))

constexpr int LF_FACESIZE = 32;
// What the callback receives of a face: only its name is filled in.
struct LOGFONTW {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  wchar_t lfFaceName[LF_FACESIZE];
};
struct TEXTMETRICW;  // never filled: the callback receives null
// Returns non-zero to go on, 0 to stop.
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM data);

// faceName null lists every face; otherwise only faces of that name. Names longer than the record
// holds are left out (a cut name would name no font). Returns the callback's last result, 1 when it
// was never called.
GDIPLUS_FONT_API int EnumFontsW(HDC dc, const wchar_t* faceName, FONTENUMPROCW proc, LPARAM data);
