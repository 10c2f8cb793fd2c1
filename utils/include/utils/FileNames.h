// File names taken from outside text (the last part of a URL), checked against the rule the
// Windows file system applies, so that such a name means the same file on every build and can
// never name a folder above the one it is put in. No state; any thread.
#pragma once

#include <string>

namespace utils {

// The text after the last slash or backslash; the whole text when it has neither.
std::string LastPathPart(const std::string& text);

// True for a name a file may carry in any folder: 1 to 255 bytes, not "." or "..", no control
// character and none of < > : " / \ | ? *.
bool IsPortableFileName(const std::string& name);

}  // namespace utils
