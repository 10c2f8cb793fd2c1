// Folders of the per-user data folder reached by descriptor, one real folder at a time, so that a
// link planted on the way (a folder of the data folder swapped for a link to one elsewhere) leads
// nowhere: nothing is written, read or removed through it, and nothing can be swapped between a
// check and what follows, since every step works on the folder already opened.
//
// Threads: any; nothing here keeps state.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

// A descriptor, closed when it goes.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  int get() const { return m_fd; }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// The folder `relative` below the open folder `base` (a path of plain names, no ".." or root; an
// empty path is `base` itself), entered part by part: a link, or anything else that is not a
// folder, on the way gives an invalid descriptor. With make, a missing folder is made.
UniqueFd OpenRealFolder(int base, const std::filesystem::path& relative, bool make);

// Removes the entry `name` of the open folder `parent` when it is a real folder, with all it holds
// (a link in it goes as a link; nothing is followed). True when it went; a file or a link of that
// name stays (false).
bool RemoveRealFolder(int parent, const std::string& name);
