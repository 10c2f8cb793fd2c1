#include "src/TextConvert.h"

#include <string>

#include "log.h"
#include "win32/base.h"

namespace Utils {

bool AnsiToUnicode(const char* text, wchar_t* out, int outChars) {
  if (!text || !out || outChars < 1) return false;
  // Asked first, so that a refused text leaves the field untouched.
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (needed < 1 || needed > outChars) {
    WriteLog(LOG_ERROR, "TextConvert.cpp", __LINE__, "Utils::AnsiToUnicode",
             "text does not fit a field of %d characters (needs %d), refused: %s", outChars, needed, text);
    return false;
  }
  return MultiByteToWideChar(CP_ACP, 0, text, -1, out, outChars) == needed;
}

bool UnicodeToAnsi(const wchar_t* text, char* out, int outBytes) {
  if (!text || !out || outBytes < 1) return false;
  const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed < 1 || needed > outBytes) {
    // Logged as UTF-8: the log's printf would drop a wide text it cannot convert.
    WriteLog(LOG_ERROR, "TextConvert.cpp", __LINE__, "Utils::UnicodeToAnsi",
             "text does not fit a field of %d bytes (needs %d), refused: %s", outBytes, needed,
             WideToUtf8(text).c_str());
    return false;
  }
  return WideCharToMultiByte(CP_ACP, 0, text, -1, out, outBytes, nullptr, nullptr) == needed;
}

}  // namespace Utils
