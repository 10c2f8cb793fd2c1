// Wide text to code page 936 (GBK), all or nothing: a character the code page lacks makes the
// whole result empty. Every call builds its own converter, so any thread may call.
#pragma once

#include <string>

namespace utils::encode {

class wchar_gbk_convert {
 public:
  // False when a character cannot be represented; `out` is then empty.
  bool to_bytes(const std::wstring& text, std::string* out) const;
};

std::string wchar_to_gbk(std::wstring text);

}  // namespace utils::encode
