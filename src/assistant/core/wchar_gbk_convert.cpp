/*
 * Converts wide text in two passes, first measuring and then writing, and gives up on the whole
 * text if either pass fails.
 */
#include "core/wchar_gbk_convert.h"

#include <vector>

#include "win32/base.h"

namespace utils::encode {

bool wchar_gbk_convert::to_bytes(const std::wstring& text, std::string* out) const {
  out->clear();
  if (text.empty()) return true;
  const int length = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  // The measuring pass also sets `usedDefault` when a character would be replaced, so such text is
  // refused before any buffer exists.
  int needed = WideCharToMultiByte(CP_GBK, 0, text.data(), length, nullptr, 0, nullptr, &usedDefault);
  if (needed <= 0 || usedDefault) return false;
  std::vector<char> bytes(static_cast<size_t>(needed));
  if (WideCharToMultiByte(CP_GBK, 0, text.data(), length, bytes.data(), needed, nullptr, nullptr) != needed) {
    return false;
  }
  out->assign(bytes.data(), bytes.size());
  return true;
}

// Drops the success flag: empty input and failed conversion both return an empty string.
std::string wchar_to_gbk(std::wstring text) {
  std::string bytes;
  wchar_gbk_convert().to_bytes(text, &bytes);
  return bytes;
}

}  // namespace utils::encode
