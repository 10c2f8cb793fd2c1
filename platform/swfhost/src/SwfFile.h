// A movie file unpacked: its header and the tags of its body. Threads: any; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "swfhost/SwfHeader.h"

struct SwfBody {
  std::vector<uint8_t> bytes;  // the body after the file's 8-byte head, unpacked, at most kSwfBodyLimit
  size_t tagsAt = 0;           // the first tag
  int64_t originX = 0;         // the stage rectangle's top-left corner, in twips
  int64_t originY = 0;
};

// The most of a body that is unpacked: a movie's pictures and every frame's placements lie inside
// it; a larger body is cut there, and its frames beyond the cut keep the last display list read.
constexpr size_t kSwfBodyLimit = size_t(16) << 20;

bool DecodeSwf(const uint8_t* data, size_t size, SwfMovieInfo* info, SwfBody* body, std::string* error);
bool LoadSwfFile(const std::string& utf8Path, SwfMovieInfo* info, SwfBody* body, std::string* error);

enum : unsigned { kSwfEnd = 0, kSwfShowFrame = 1 };

struct SwfTag {
  unsigned code = 0;
  const uint8_t* data = nullptr;
  size_t length = 0;
  size_t next = 0;  // where the following tag starts
};

// The tag that starts at `at`; false at the body's end or for a tag that runs past it.
inline bool ReadSwfTag(const SwfBody& body, size_t at, SwfTag* tag) {
  const std::vector<uint8_t>& b = body.bytes;
  if (at > b.size() || b.size() - at < 2) return false;
  const unsigned head = unsigned(b[at]) | unsigned(b[at + 1]) << 8;
  size_t length = head & 0x3F;
  at += 2;
  if (length == 0x3F) {
    if (b.size() - at < 4) return false;
    length = size_t(b[at]) | size_t(b[at + 1]) << 8 | size_t(b[at + 2]) << 16 | size_t(b[at + 3]) << 24;
    at += 4;
  }
  if (length > b.size() - at) return false;
  *tag = SwfTag{head >> 6, b.data() + at, length, at + length};
  return true;
}

// Calls visit(code, data, length) for each tag up to the first ShowFrame or End, while it returns
// true; a tag that runs past the body ends the walk.
template <class Visit>
void ForEachFirstFrameTag(const SwfBody& body, Visit visit) {
  SwfTag tag;
  for (size_t at = body.tagsAt; ReadSwfTag(body, at, &tag); at = tag.next) {
    if (tag.code == kSwfEnd || tag.code == kSwfShowFrame) return;
    if (!visit(tag.code, tag.data, tag.length)) return;
  }
}
