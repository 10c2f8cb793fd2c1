/*
 * Lists font families through fontconfig: the family names go into a sorted set, so duplicates
 * collapse, and the fontconfig objects are released before the callback runs once for each name
 * that passes the filters. A callback result of 0 ends the run, and the last result is returned,
 * or 1 when nothing was reported.
 */
#include "gdiplus/FontFaces.h"

#include <fontconfig/fontconfig.h>

#include <cwchar>
#include <set>
#include <string>

int EnumFontsW(HDC, const wchar_t* faceName, FONTENUMPROCW proc, LPARAM data) {
  if (!proc) return 0;
  std::set<std::wstring> names;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return 1;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // One font can carry several family names, so n climbs until fontconfig stops returning a
    // match.
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      names.insert(Utf8ToWide(reinterpret_cast<const char*>(family)));
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);

  int result = 1;
  for (const std::wstring& name : names) {
    // The copy below includes the terminating null, so a name may have at most LF_FACESIZE - 1
    // characters.
    if (name.size() >= static_cast<size_t>(LF_FACESIZE)) continue;
    if (faceName && name != faceName) continue;
    LOGFONTW font{};
    std::wmemcpy(font.lfFaceName, name.c_str(), name.size() + 1);
    result = proc(&font, nullptr, 0, data);
    if (result == 0) break;
  }
  return result;
}
