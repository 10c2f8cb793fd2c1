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

// The header, the tags before the first frame and a first frame's bitmaps lie at the start of the
// body; a movie's later tags are never needed, so at most this much is unpacked.
constexpr size_t kSwfBodyLimit = size_t(16) << 20;

bool DecodeSwf(const uint8_t* data, size_t size, SwfMovieInfo* info, SwfBody* body, std::string* error);
bool LoadSwfFile(const std::string& utf8Path, SwfMovieInfo* info, SwfBody* body, std::string* error);

// Calls visit(code, data, length) for each tag up to the first ShowFrame or End, while it returns
// true; a tag that runs past the body ends the walk.
template <class Visit>
void ForEachFirstFrameTag(const SwfBody& body, Visit visit) {
  const std::vector<uint8_t>& b = body.bytes;
  size_t at = body.tagsAt;
  while (at + 2 <= b.size()) {
    const unsigned head = unsigned(b[at]) | unsigned(b[at + 1]) << 8;
    const unsigned code = head >> 6;
    size_t length = head & 0x3F;
    at += 2;
    if (length == 0x3F) {
      if (at + 4 > b.size()) return;
      length = size_t(b[at]) | size_t(b[at + 1]) << 8 | size_t(b[at + 2]) << 16 | size_t(b[at + 3]) << 24;
      at += 4;
    }
    if (code == 0 || code == 1) return;  // End, ShowFrame
    if (length > b.size() - at) return;
    if (!visit(code, b.data() + at, length)) return;
    at += length;
  }
}
