// A PNG of one colour at any size, written in milliseconds and a few bytes per row: the deflate
// stream is built by hand (each row a few literals and copies of the byte before), so a picture of
// 16384 x 16384 pixels, which decodes to three quarters of a gigabyte, takes about 5 MB on disk and
// no memory to make. A real, complete file: any PNG decoder reads it whole.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace solidpng {

namespace detail {

inline uint32_t Crc32(const std::string& bytes, size_t from) {
  static const auto table = [] {
    struct Table {
      uint32_t entry[256];
    } t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.entry[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) c = table.entry[(c ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

inline void Big32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Deflate bits go out lowest first; Huffman codes highest bit first.
struct BitWriter {
  std::string* out;
  uint32_t pending = 0;
  int count = 0;
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) {
      pending |= ((value >> i) & 1u) << count;
      if (++count == 8) {
        out->push_back(static_cast<char>(pending));
        pending = 0;
        count = 0;
      }
    }
  }
  void Code(uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) Bits((code >> i) & 1u, 1);
  }
  void Flush() {
    if (count > 0) out->push_back(static_cast<char>(pending));
    pending = 0;
    count = 0;
  }
  // A symbol of the fixed literal/length code.
  void Symbol(int s) {
    if (s < 144)
      Code(0x30 + s, 8);
    else if (s < 256)
      Code(0x190 + s - 144, 9);
    else if (s < 280)
      Code(s - 256, 7);
    else
      Code(0xC0 + s - 280, 8);
  }
  // A copy of length 3 to 258 of the byte just before.
  void CopyPrevious(int length) {
    static const int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int code = 28;
    while (kBase[code] > length) --code;
    Symbol(257 + code);
    Bits(static_cast<uint32_t>(length - kBase[code]), kExtra[code]);
    Code(0, 5);  // distance 1
  }
};

// zlib's running checksum of data appended to data of the first checksum.
inline uint32_t Adler32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
  constexpr uint64_t kBase = 65521;
  const uint64_t rem = secondLength % kBase;
  const uint64_t a1 = first & 0xFFFF, b1 = first >> 16, a2 = second & 0xFFFF, b2 = second >> 16;
  const uint64_t a = (a1 + a2 + kBase - 1) % kBase;
  const uint64_t b = (b1 + b2 + rem * a1 + kBase * 2 - rem) % kBase;
  return static_cast<uint32_t>(a | (b << 16));
}

}  // namespace detail

// The bytes of a width x height 8-bit RGB PNG of the colour (red, green, blue).
inline std::string Make(uint32_t width, uint32_t height, uint8_t red, uint8_t green, uint8_t blue) {
  using namespace detail;
  std::string png("\x89PNG\r\n\x1A\n", 8);
  auto chunk = [&](const char* type, const std::string& data) {
    Big32(&png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png += type;
    png += data;
    Big32(&png, Crc32(png, start));
  };
  std::string header;
  Big32(&header, width);
  Big32(&header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
  chunk("IHDR", header);

  // Every row: filter "Sub", the colour, then zeros (each pixel the same as the one before it).
  const uint64_t rowBytes = 1 + 3 * uint64_t{width};
  uint32_t rowA = 1, rowB = 0;  // the row's Adler-32, as sums
  auto add = [&](uint8_t byte, uint64_t times) {
    for (uint64_t i = 0; i < times; ++i) {
      rowA = (rowA + byte) % 65521;
      rowB = (rowB + rowA) % 65521;
    }
  };
  add(1, 1);
  add(red, 1);
  add(green, 1);
  add(blue, 1);
  add(0, rowBytes - 4);
  const uint32_t rowAdler = rowA | (rowB << 16);

  std::string stream("\x78\x01", 2);
  BitWriter bits{&stream};
  bits.Bits(1, 1);  // the last block
  bits.Bits(1, 2);  // fixed codes
  uint32_t adler = 1;
  for (uint32_t y = 0; y < height; ++y) {
    for (int byte : {1, int{red}, int{green}, int{blue}}) bits.Symbol(byte);
    uint64_t zeros = rowBytes - 4;
    if (zeros > 0) {
      bits.Symbol(0);
      --zeros;
    }
    while (zeros >= 3) {
      // A copy never leaves fewer than 3 behind, so the rest is a copy too.
      const uint64_t take = zeros > 258 ? (zeros - 258 < 3 ? zeros - 3 : 258) : zeros;
      bits.CopyPrevious(static_cast<int>(take));
      zeros -= take;
    }
    for (; zeros > 0; --zeros) bits.Symbol(0);
    adler = Adler32Combine(adler, rowAdler, rowBytes);
  }
  bits.Symbol(256);
  bits.Flush();
  Big32(&stream, adler);
  chunk("IDAT", stream);
  chunk("IEND", std::string());
  return png;
}

inline bool Write(const std::string& path, uint32_t width, uint32_t height, uint8_t red, uint8_t green, uint8_t blue) {
  std::ofstream out(path, std::ios::binary);
  const std::string bytes = Make(width, height, red, green, blue);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace solidpng
