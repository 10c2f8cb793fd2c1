// Debug copies of the pictures the assistant draws, sends and receives. They go into the folder that
// "debug" -> "pictureDumpFolder" of assist.json names, and only while that folder exists: the
// pictures of other co-hosts never reach the disk unless the user asked for it. The setting is read
// when the object is made; the folder is looked at on every write. Each file is rewritten whole.
// Any thread; no state but the folder's name.
#pragma once

#include <cstddef>
#include <string>

class CPictureDump {
 public:
  CPictureDump();

  // Whether dumps are written now: the setting names a folder, and it exists.
  bool Active() const;
  // A BMP file (bottom-up rows, each padded to 4 bytes) of width x height pixels.
  void WriteBmp(const char* name, const void* bits, int width, int height, int bitsPerPixel) const;
  // A file of `rows` rows of `rowBytes` bytes each, taken `stride` bytes apart from `first`.
  void WriteRows(const char* name, const void* first, size_t rowBytes, int rows, int stride) const;
  void WriteText(const char* name, const std::string& text) const;

 private:
  std::string Path(const char* name) const { return folder_ + "/" + name; }
  std::string folder_;
};
