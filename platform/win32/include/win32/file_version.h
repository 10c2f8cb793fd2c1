// A program's file version, the counterpart of a version resource: an ELF note (owner
// "LiveCompanion", type 1) holding the two 32-bit version words, most significant first
// (major << 16 | minor, build << 16 | revision). Win32GetFileVersion reads it back from a file.
// Use the macro once, in a source file that is always linked (the one with main).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "win32/base.h"

struct LcFileVersionNote {
  uint32_t nameSize;  // 14: "LiveCompanion" and its NUL
  uint32_t descSize;  // 8
  uint32_t type;      // 1
  char name[16];      // padded to 4 bytes
  uint32_t mostSignificant;
  uint32_t leastSignificant;
};

constexpr char kFileVersionNoteOwner[] = "LiveCompanion";
constexpr uint32_t kFileVersionNoteType = 1;

#define LC_FILE_VERSION(major, minor, build, revision)                             \
  __attribute__((used, section(".note.livecompanion.version"),                     \
                 aligned(4))) static const LcFileVersionNote lcFileVersionNote = { \
      sizeof(kFileVersionNoteOwner),                                               \
      8,                                                                           \
      kFileVersionNoteType,                                                        \
      "LiveCompanion",                                                             \
      (static_cast<uint32_t>(major) << 16) | static_cast<uint32_t>(minor),         \
      (static_cast<uint32_t>(build) << 16) | static_cast<uint32_t>(revision)}

// The version words of the file's note, most significant << 32 | least significant. False (version
// untouched) when the file cannot be read, is not a 64-bit little-endian ELF file or has no note.
// Any thread.
WIN32_API bool Win32GetFileVersion(const char* path, uint64_t* version);

// "a.b.c.d" of version words as Win32GetFileVersion gives them, into out (at most size bytes with
// the terminator). Any thread.
inline void Win32FormatFileVersion(uint64_t version, char* out, size_t size) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "%d.%d.%d.%d", static_cast<int>((version >> 48) & 0xFFFF),
                static_cast<int>((version >> 32) & 0xFFFF), static_cast<int>((version >> 16) & 0xFFFF),
                static_cast<int>(version & 0xFFFF));
}
