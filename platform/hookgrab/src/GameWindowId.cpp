/*
 * Turns identifier text into its parts, then walks a window list for the first window that fits
 * them. Parsing splits on raw colons before unescaping, so an escaped colon inside a part cannot
 * split it. Matching has two paths: a title alone must equal the whole window title, while a full
 * identifier compares shortened parts and checks the program last.
 */
#include "GameWindowId.h"

#include <algorithm>

namespace {

constexpr size_t kPartBytes = 127;

std::string Unescape(const std::string& part) {
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    // Decoded output is not scanned again, so "#223A" becomes "#3A" and not ":". A "#" that starts
    // neither escape is copied as it is.
    if (part[i] == '#' && part.compare(i, 3, "#3A") == 0) {
      out += ':';
      i += 2;
    } else if (part[i] == '#' && part.compare(i, 3, "#22") == 0) {
      out += '#';
      i += 2;
    } else {
      out += part[i];
    }
  }
  return out;
}

std::string Cut(const std::string& text) { return text.size() > kPartBytes ? text.substr(0, kPartBytes) : text; }

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Programs named with and without ".exe" are the same program.
std::string WithoutExe(std::string name) {
  // A name that is just ".exe" stays whole, so it cannot shrink to an empty one.
  if (name.size() > 4) {
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == ".exe") name.resize(name.size() - 4);
  }
  return name;
}

}  // namespace

GameWindowId ParseGameWindowId(const std::string& text) {
  GameWindowId id;
  const size_t first = text.find(':');
  if (first == std::string::npos) {
    // Kept raw: without a colon the text is taken literally, so "#3A" in it stays three
    // characters.
    id.title = text;
    id.titleOnly = true;
    return id;
  }
  const size_t second = text.find(':', first + 1);
  id.title = Unescape(text.substr(0, first));
  if (second == std::string::npos) {
    id.className = Unescape(text.substr(first + 1));
  } else {
    id.className = Unescape(text.substr(first + 1, second - first - 1));
    id.program = Unescape(text.substr(second + 1));
  }
  return id;
}

HWND FindGameWindow(const GameWindowId& id, const std::vector<Win32WindowInfo>& windows) {
  for (const Win32WindowInfo& w : windows) {
    if (!w.visible) continue;
    const std::string title = WideToUtf8(w.title);
    if (id.titleOnly) {
      if (title == id.title) return w.hwnd;
      continue;
    }
    if (Cut(title) != Cut(id.title) || Cut(WideToUtf8(w.className)) != Cut(id.className)) continue;
    // The program can only rule a window out: with no program in the identifier, no process id or
    // no image path, title and class decide.
    if (!id.program.empty() && w.processId != 0) {
      const std::string image = BaseName(Win32ProcessImagePath(w.processId));
      if (!image.empty() && WithoutExe(Cut(image)) != WithoutExe(Cut(id.program))) continue;
    }
    return w.hwnd;
  }
  return nullptr;
}
