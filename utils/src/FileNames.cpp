/*
 * Cuts a path or URL after its last slash or backslash, and rejects names holding control
 * characters or ones that Windows forbids in file names.
 */
#include "utils/FileNames.h"

#include <cstring>

namespace utils {

std::string LastPathPart(const std::string& text) {
  const size_t cut = text.find_last_of("/\\");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

bool IsPortableFileName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || std::strchr("<>:\"/\\|?*", c)) return false;
  }
  return true;
}

}  // namespace utils
