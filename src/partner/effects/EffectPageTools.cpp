/*
 * Helpers without shared state that test for a file and build or take apart control names such as
 * a prefix followed by a row index.
 */
#include "effects/EffectPageTools.h"

#include <sys/stat.h>

#include <cwchar>

#include "core/TextConvert.h"

bool EffectFileExists(const wchar_t* path) {
  std::string utf8;
  WideToUtf8(path ? path : L"", utf8);
  struct stat st {};
  return !utf8.empty() && stat(utf8.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::wstring DecimalText(int value) { return std::to_wstring(value); }

// For "item12" and 4 the result is 12; the length check keeps the read inside the name.
int IndexAfterPrefix(const DuiLib::CDuiString& name, int prefixChars) {
  if (static_cast<int>(name.size()) <= prefixChars) return 0;
  return static_cast<int>(std::wcstol(name.c_str() + prefixChars, nullptr, 10));
}

bool StartsWith(const DuiLib::CDuiString& text, const wchar_t* prefix) {
  const size_t n = std::wcslen(prefix);
  return text.size() >= n && std::wcsncmp(text.c_str(), prefix, n) == 0;
}
