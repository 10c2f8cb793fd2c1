/*
 * Splits the dialog's buffer into full paths, telling one name from several by whether a NUL
 * stands just before the first name.
 */
#include "kit/ChosenFiles.h"

std::vector<std::wstring> ChosenFiles(const std::vector<wchar_t>& answer, size_t nameOffset) {
  std::vector<std::wstring> files;
  if (nameOffset == 0 || nameOffset >= answer.size()) return files;
  const bool several = answer[nameOffset - 1] == L'\0';
  std::wstring folder = several ? std::wstring(answer.data()) : std::wstring(answer.data(), nameOffset);
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  // For "/home/a", "x.png" and "y.png", each ended by a NUL, at goes 8, 14, 20 and stops at the
  // empty name there.
  for (size_t at = nameOffset; at < answer.size() && answer[at];) {
    const std::wstring name(answer.data() + at);
    files.push_back(folder + name);
    if (!several) break;
    at += name.size() + 1;
  }
  return files;
}
