// The window message headers write each id once, as a row of their list files, from which both the
// constants and the lists that the system's table checks are made. An id declared there by hand, as a
// constant beside the rows, would be in no list: the collision check would never see it.
#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "protocol/WindowMessages.h"

namespace {

// A constant declared by hand in a message header is one of the reserved ranges' bounds; anything
// else there is an id outside the rows.
bool IsRangeBound(const std::string& value) {
  size_t used = 0;
  unsigned long number = 0;
  try {
    number = std::stoul(value, &used, 0);
  } catch (const std::exception&) {
    return false;
  }
  if (used != value.size()) return false;
  for (const window_messages::Range& range : window_messages::kReservedRanges) {
    if (number == range.first || number == range.last) return true;
  }
  return false;
}

// The text of a header without its macro definitions (the rows' own "constexpr UINT name = id").
std::string Declarations(const std::string& path) {
  std::ifstream in(path);
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.rfind("#define", 0) != 0) text += line + "\n";
  }
  return text;
}

// Each "constexpr UINT <name> = <value>;" of the text, as (name, value).
std::vector<std::pair<std::string, std::string>> UintConstants(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> found;
  const std::string keyword = "constexpr UINT ";
  for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
    const size_t equals = text.find('=', at);
    const size_t end = text.find(';', at);
    if (equals == std::string::npos || end == std::string::npos || equals > end) continue;
    auto trimmed = [](std::string part) {
      part.erase(0, part.find_first_not_of(" \t\n"));
      part.erase(part.find_last_not_of(" \t\n") + 1);
      return part;
    };
    found.emplace_back(trimmed(text.substr(at + keyword.size(), equals - at - keyword.size())),
                       trimmed(text.substr(equals + 1, end - equals - 1)));
  }
  return found;
}

TEST(WindowMessageIds, EveryIdOfTheMessageHeadersIsARowOfTheirLists) {
  std::istringstream paths(LC_WINDOW_MESSAGE_HEADERS);
  std::string path;
  int read = 0;
  while (std::getline(paths, path, '|')) {
    const std::string text = Declarations(path);
    ASSERT_NE(text.find("LC_WINDOW_MESSAGE"), std::string::npos) << path << " cannot be read";
    ++read;
    for (const auto& [name, value] : UintConstants(text)) {
      EXPECT_TRUE(IsRangeBound(value)) << name << " is declared by hand in " << path
                                       << ": write it as a row of the list file that header includes";
    }
  }
  EXPECT_EQ(read, 3);
}

}  // namespace
