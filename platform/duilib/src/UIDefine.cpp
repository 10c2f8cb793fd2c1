/*
 * Case-blind comparison of wide strings, folding character by character through towlower, and
 * printf-style formatting into a string.
 */
#include "duilib/UIDefine.h"

#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace DuiLib {

bool EqualsNoCase(const wchar_t* a, const wchar_t* b) {
  if (!a || !b) return a == b;
  for (; *a && *b; ++a, ++b) {
    if (towlower(*a) != towlower(*b)) return false;
  }
  return *a == *b;
}

int CDuiString::CompareNoCase(const wchar_t* other) const {
  const wchar_t* a = c_str();
  const wchar_t* b = other ? other : L"";
  for (; *a && *b; ++a, ++b) {
    wint_t x = towlower(*a), y = towlower(*b);
    if (x != y) return x < y ? -1 : 1;
  }
  return *a == *b ? 0 : (*a ? 1 : -1);
}

int CDuiString::Format(const wchar_t* format, ...) {
  std::vector<wchar_t> buf(256);
  // A negative result does not tell the length needed, so the buffer doubles from 256 until the
  // text fits; va_list starts afresh each round because a call uses it up.
  for (;;) {
    va_list ap;
    va_start(ap, format);
    int n = vswprintf(buf.data(), buf.size(), format, ap);
    va_end(ap);
    if (n >= 0) {
      assign(buf.data(), n);
      return n;
    }
    if (buf.size() > (1u << 20)) {
      clear();
      return -1;
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace DuiLib
