// Reads what the host needs of a Flash movie file: the header (FWS plain, CWS zlib, ZWS LZMA) and
// the movie's background colour. Threads: any; no state.
#pragma once

#include <cstdint>
#include <string>

#define SWFHOST_API __attribute__((visibility("default")))

struct SwfMovieInfo {
  int version = 0;
  int width = 0;  // stage size in pixels (twips / 20)
  int height = 0;
  double frameRate = 0.0;  // frames per second
  int frameCount = 0;
  bool hasBackground = false;
  uint32_t background = 0;  // 0xRRGGBB from SetBackgroundColor
};

// A stage colour that marks a movie's stage as clear: the host draws no background for it, only
// what the movie places there. The file format's stage colour has no alpha, so a movie made to be
// laid over a picture names this colour, the one sprite art keeps for "no colour".
constexpr uint32_t kSwfClearStageColour = 0xFF00FF;

// false with error set (a short reason) for a missing, truncated, malformed or unsupported file.
SWFHOST_API bool ReadSwfMovie(const std::string& utf8Path, SwfMovieInfo* info, std::string* error);
SWFHOST_API bool ParseSwfMovie(const uint8_t* data, size_t size, SwfMovieInfo* info, std::string* error);
