// Writes small Flash movie files with known headers: stage size, frame rate, frame count and an
// optional background colour, plain (FWS), zlib (CWS) or LZMA (ZWS).
#pragma once

#include <zlib.h>
#ifdef SWFHOST_HAVE_LZMA
#include <lzma.h>
#endif

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace swftest {

inline std::vector<uint8_t> MovieBody(int width, int height, int rateTimes256, int frames, int64_t background) {
  // RECT with 16-bit fields: 5 + 64 bits.
  const int nbits = 16;
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int used = 0;
  auto put = [&](uint64_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc = (acc << 1) | ((v >> i) & 1);
      if (++used == 8) {
        out.push_back(uint8_t(acc));
        acc = 0;
        used = 0;
      }
    }
  };
  put(nbits, 5);
  put(0, nbits);
  put(uint64_t(width * 20) & 0xFFFF, nbits);
  put(0, nbits);
  put(uint64_t(height * 20) & 0xFFFF, nbits);
  if (used) put(0, 8 - used);
  out.push_back(uint8_t(rateTimes256 & 0xFF));
  out.push_back(uint8_t(rateTimes256 >> 8));
  out.push_back(uint8_t(frames & 0xFF));
  out.push_back(uint8_t(frames >> 8));
  if (background >= 0) {
    const uint16_t head = (9 << 6) | 3;
    out.push_back(uint8_t(head));
    out.push_back(uint8_t(head >> 8));
    out.push_back(uint8_t(background >> 16));
    out.push_back(uint8_t(background >> 8));
    out.push_back(uint8_t(background));
  }
  out.push_back(0x40);  // ShowFrame
  out.push_back(0x00);
  out.push_back(0x00);  // End
  out.push_back(0x00);
  return out;
}

// kind: 'F', 'C' or 'Z'.
inline std::vector<uint8_t> Movie(char kind, int width, int height, int rateTimes256, int frames,
                                  int64_t background = -1) {
  const std::vector<uint8_t> body = MovieBody(width, height, rateTimes256, frames, background);
  std::vector<uint8_t> out = {uint8_t(kind), 'W', 'S', 10};
  const uint32_t length = uint32_t(8 + body.size());
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
  if (kind == 'F') {
    out.insert(out.end(), body.begin(), body.end());
  } else if (kind == 'C') {
    uLongf packed = compressBound(body.size());
    std::vector<uint8_t> z(packed);
    compress(z.data(), &packed, body.data(), body.size());
    out.insert(out.end(), z.begin(), z.begin() + long(packed));
  } else {
#ifdef SWFHOST_HAVE_LZMA
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 1);
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &opt) != LZMA_OK) return {};
    std::vector<uint8_t> alone(body.size() + 1024);
    s.next_in = body.data();
    s.avail_in = body.size();
    s.next_out = alone.data();
    s.avail_out = alone.size();
    while (lzma_code(&s, LZMA_FINISH) == LZMA_OK) {
    }
    alone.resize(alone.size() - s.avail_out);
    lzma_end(&s);
    // .lzma: 5 property bytes, 8 size bytes, data. ZWS: packed length, properties, data.
    const uint32_t packedLength = uint32_t(alone.size() - 13);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(packedLength >> (8 * i)));
    out.insert(out.end(), alone.begin(), alone.begin() + 5);
    out.insert(out.end(), alone.begin() + 13, alone.end());
#endif
  }
  return out;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace swftest
