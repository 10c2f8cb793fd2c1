// Writes small Flash movie files with known headers: stage size, frame rate, frame count and an
// optional background colour, plain (FWS), zlib (CWS) or LZMA (ZWS). MovieBuilder adds what the
// movie host draws: lossless bitmaps, shapes filled with them, and each frame's places, moves and
// removals of those shapes.
#pragma once

#include <zlib.h>
#ifdef SWFHOST_HAVE_LZMA
#include <lzma.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace swftest {

// Fields of the file format that are bit-packed, most significant bit first.
class BitWriter {
 public:
  void Put(uint64_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc_ = uint8_t((acc_ << 1) | ((v >> i) & 1));
      if (++used_ == 8) Flush();
    }
  }
  // A signed field: two's complement in `bits` bits.
  void PutSigned(int64_t v, int bits) { Put(uint64_t(v) & ((uint64_t(1) << bits) - 1), bits); }
  void Align() {
    if (used_) Put(0, 8 - used_);
  }
  std::vector<uint8_t> Take() {
    Align();
    return std::move(out_);
  }

 private:
  void Flush() {
    out_.push_back(acc_);
    acc_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t> out_;
  uint8_t acc_ = 0;
  int used_ = 0;
};

// Bits a signed field needs for v.
inline int SignedBits(int64_t v) {
  int bits = 1;
  while (v < -(int64_t(1) << (bits - 1)) || v >= (int64_t(1) << (bits - 1))) ++bits;
  return bits;
}

// The stage rectangle, frame rate and frame count that open every movie body.
inline std::vector<uint8_t> StageHeader(int width, int height, int rateTimes256, int frames) {
  // RECT with 16-bit fields: 5 + 64 bits.
  const int nbits = 16;
  BitWriter bits;
  bits.Put(nbits, 5);
  bits.Put(0, nbits);
  bits.Put(uint64_t(width * 20) & 0xFFFF, nbits);
  bits.Put(0, nbits);
  bits.Put(uint64_t(height * 20) & 0xFFFF, nbits);
  std::vector<uint8_t> out = bits.Take();
  out.push_back(uint8_t(rateTimes256 & 0xFF));
  out.push_back(uint8_t(rateTimes256 >> 8));
  out.push_back(uint8_t(frames & 0xFF));
  out.push_back(uint8_t(frames >> 8));
  return out;
}

inline void PutTag(std::vector<uint8_t>* out, unsigned code, const std::vector<uint8_t>& data) {
  const size_t n = data.size();
  const uint16_t head = uint16_t((code << 6) | (n < 0x3F ? n : 0x3F));
  out->push_back(uint8_t(head));
  out->push_back(uint8_t(head >> 8));
  if (n >= 0x3F) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(n >> (8 * i)));
  }
  out->insert(out->end(), data.begin(), data.end());
}

inline std::vector<uint8_t> MovieBody(int width, int height, int rateTimes256, int frames, int64_t background) {
  std::vector<uint8_t> out = StageHeader(width, height, rateTimes256, frames);
  if (background >= 0) PutTag(&out, 9, {uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background)});
  PutTag(&out, 1, {});  // ShowFrame
  PutTag(&out, 0, {});  // End
  return out;
}

// The file: signature, version, length, then the body as it is or packed. kind: 'F', 'C' or 'Z'.
inline std::vector<uint8_t> Pack(char kind, const std::vector<uint8_t>& body) {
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

// kind: 'F', 'C' or 'Z'.
inline std::vector<uint8_t> Movie(char kind, int width, int height, int rateTimes256, int frames,
                                  int64_t background = -1) {
  return Pack(kind, MovieBody(width, height, rateTimes256, frames, background));
}

// A picture with straight alpha, one 0xAARRGGBB a pixel, rows top-down.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

// A 2D transform as the file keeps it: x' = sx x + r1 y + tx, y' = r0 x + sy y + ty (tx, ty in
// twips, a twentieth of a pixel).
struct Matrix {
  double sx = 1, r0 = 0, r1 = 0, sy = 1;
  int tx = 0, ty = 0;
};

inline void PutMatrix(BitWriter* bits, const Matrix& m) {
  auto fixed = [](double v) { return int64_t(std::lround(v * 65536.0)); };
  const bool scale = m.sx != 1 || m.sy != 1, rotate = m.r0 != 0 || m.r1 != 0;
  bits->Put(scale, 1);
  if (scale) {
    const int n = std::max(SignedBits(fixed(m.sx)), SignedBits(fixed(m.sy)));
    bits->Put(uint64_t(n), 5);
    bits->PutSigned(fixed(m.sx), n);
    bits->PutSigned(fixed(m.sy), n);
  }
  bits->Put(rotate, 1);
  if (rotate) {
    const int n = std::max(SignedBits(fixed(m.r0)), SignedBits(fixed(m.r1)));
    bits->Put(uint64_t(n), 5);
    bits->PutSigned(fixed(m.r0), n);
    bits->PutSigned(fixed(m.r1), n);
  }
  const int n = (m.tx == 0 && m.ty == 0) ? 0 : std::max(SignedBits(m.tx), SignedBits(m.ty));
  bits->Put(uint64_t(n), 5);
  if (n) {
    bits->PutSigned(m.tx, n);
    bits->PutSigned(m.ty, n);
  }
  bits->Align();
}

// A colour transform: red, green, blue and alpha each multiplied, then offset (0 to 255).
struct Tint {
  double multiply[4] = {1, 1, 1, 1};
  int add[4] = {0, 0, 0, 0};
};

// Only the alpha multiplied: a fade.
inline Tint Fade(double alpha) { return Tint{{1, 1, 1, alpha}, {0, 0, 0, 0}}; }

// CXFORMWITHALPHA: multipliers in 8.8 fixed point.
inline void PutTint(BitWriter* bits, const Tint& t) {
  int64_t multiply[4], add[4];
  bool anyMultiply = false, anyAdd = false;
  int n = 1;
  for (int i = 0; i < 4; ++i) {
    multiply[i] = std::lround(t.multiply[i] * 256.0);
    add[i] = t.add[i];
    anyMultiply = anyMultiply || multiply[i] != 256;
    anyAdd = anyAdd || add[i] != 0;
  }
  for (int i = 0; i < 4; ++i) {
    if (anyMultiply) n = std::max(n, SignedBits(multiply[i]));
    if (anyAdd) n = std::max(n, SignedBits(add[i]));
  }
  bits->Put(anyAdd, 1);
  bits->Put(anyMultiply, 1);
  bits->Put(uint64_t(n), 4);
  for (int i = 0; anyMultiply && i < 4; ++i) bits->PutSigned(multiply[i], n);
  for (int i = 0; anyAdd && i < 4; ++i) bits->PutSigned(add[i], n);
  bits->Align();
}

// A movie of bitmaps: stage colour, bitmap definitions, shapes filled with them, and frame after
// frame the places, moves and removals of those shapes, in the order they are added.
class MovieBuilder {
 public:
  MovieBuilder(int width, int height, int rateTimes256, int frames)
      : body_(StageHeader(width, height, rateTimes256, frames)) {}

  MovieBuilder& Background(uint32_t rgb) {
    Tag(9, {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    return *this;
  }
  // DefineBitsLossless2 (alpha) or DefineBitsLossless: format 5 one pixel each, 3 a colour table
  // (256 colours at most), 4 (without alpha only) 15-bit pixels. Colours with alpha are stored
  // multiplied by their alpha, as the format wants.
  MovieBuilder& DefineBitmap(uint16_t id, const Bitmap& bitmap, bool alpha = true, int format = 5) {
    auto premultiplied = [alpha](uint32_t p) {
      const uint32_t a = alpha ? p >> 24 : 255;
      auto c = [&](int shift) { return uint8_t((((p >> shift) & 255) * a + 127) / 255); };
      return std::vector<uint8_t>{uint8_t(a), c(16), c(8), c(0)};
    };
    std::vector<uint8_t> raw;
    std::map<uint32_t, uint8_t> table;
    if (format == 3) {
      std::vector<uint32_t> colours;
      for (uint32_t p : bitmap.argb) {
        if (table.count(p)) continue;
        table[p] = uint8_t(colours.size());
        colours.push_back(p);
      }
      for (uint32_t p : colours) {
        const std::vector<uint8_t> argb = premultiplied(p);
        raw.insert(raw.end(), argb.begin() + 1, argb.end());
        if (alpha) raw.push_back(argb[0]);
      }
      const size_t row = (size_t(bitmap.width) + 3) & ~size_t(3);
      for (int y = 0; y < bitmap.height; ++y) {
        for (size_t x = 0; x < row; ++x) raw.push_back(x < size_t(bitmap.width) ? table[Pixel(bitmap, int(x), y)] : 0);
      }
    } else if (format == 4) {
      const size_t row = (size_t(bitmap.width) * 2 + 3) & ~size_t(3);
      for (int y = 0; y < bitmap.height; ++y) {
        for (size_t x = 0; x < row / 2; ++x) {
          const uint32_t p = x < size_t(bitmap.width) ? Pixel(bitmap, int(x), y) : 0;
          const uint16_t v = uint16_t(((p >> 19) & 31) << 10 | ((p >> 11) & 31) << 5 | ((p >> 3) & 31));
          raw.push_back(uint8_t(v >> 8));
          raw.push_back(uint8_t(v));
        }
      }
    } else {
      for (uint32_t p : bitmap.argb) {
        std::vector<uint8_t> argb = premultiplied(p);
        if (!alpha) argb[0] = 0;  // the reserved byte
        raw.insert(raw.end(), argb.begin(), argb.end());
      }
    }
    std::vector<uint8_t> data = {uint8_t(id),
                                 uint8_t(id >> 8),
                                 uint8_t(format),
                                 uint8_t(bitmap.width),
                                 uint8_t(bitmap.width >> 8),
                                 uint8_t(bitmap.height),
                                 uint8_t(bitmap.height >> 8)};
    if (format == 3) data.push_back(uint8_t(table.size() - 1));
    uLongf packed = compressBound(raw.size());
    std::vector<uint8_t> z(packed);
    compress(z.data(), &packed, raw.data(), raw.size());
    data.insert(data.end(), z.begin(), z.begin() + long(packed));
    Tag(alpha ? 36 : 20, data);
    return *this;
  }
  // DefineShape, DefineShape2 or DefineShape3 (version 1 to 3): a width x height rectangle at the
  // origin filled with the bitmap (fill type 0x40 to 0x43), the fill's matrix mapping one bitmap
  // pixel to one stage pixel unless given.
  MovieBuilder& DefineBitmapShape(uint16_t id, uint16_t bitmapId, int width, int height, int version = 1,
                                  uint8_t fillType = 0x41, Matrix fill = Matrix{20, 0, 0, 20, 0, 0}) {
    BitWriter bits;
    const int w = width * 20, h = height * 20;
    const int n = std::max(SignedBits(w), SignedBits(h));
    bits.Put(uint64_t(n), 5);
    bits.PutSigned(0, n);
    bits.PutSigned(w, n);
    bits.PutSigned(0, n);
    bits.PutSigned(h, n);
    bits.Align();
    std::vector<uint8_t> data = {uint8_t(id), uint8_t(id >> 8)};
    const std::vector<uint8_t> bounds = bits.Take();
    data.insert(data.end(), bounds.begin(), bounds.end());
    data.push_back(1);  // one fill style
    data.push_back(fillType);
    data.push_back(uint8_t(bitmapId));
    data.push_back(uint8_t(bitmapId >> 8));
    BitWriter matrix;
    PutMatrix(&matrix, fill);
    const std::vector<uint8_t> m = matrix.Take();
    data.insert(data.end(), m.begin(), m.end());
    data.push_back(0);  // no line styles
    // The outline: move to the origin with fill style 1, four edges, end.
    BitWriter edges;
    edges.Put(1, 4);  // fill index bits
    edges.Put(0, 4);  // line index bits
    edges.Put(0b000101, 6);
    edges.Put(1, 5);
    edges.PutSigned(0, 1);
    edges.PutSigned(0, 1);
    edges.Put(1, 1);
    const int en = std::max(SignedBits(w), SignedBits(h));
    for (const auto& [dx, dy] : {std::pair{w, 0}, {0, h}, {-w, 0}, {0, -h}}) {
      edges.Put(0b11, 2);
      edges.Put(uint64_t(en - 2), 4);
      edges.Put(1, 1);
      edges.PutSigned(dx, en);
      edges.PutSigned(dy, en);
    }
    edges.Put(0, 6);
    const std::vector<uint8_t> e = edges.Take();
    data.insert(data.end(), e.begin(), e.end());
    Tag(version == 3 ? 32 : version == 2 ? 22 : 2, data);
    return *this;
  }
  // PlaceObject (version 1) or PlaceObject2 of the character at depth with the matrix.
  MovieBuilder& Place(uint16_t depth, uint16_t id, const Matrix& at, int version = 2) {
    std::vector<uint8_t> data;
    if (version == 1) {
      data = {uint8_t(id), uint8_t(id >> 8), uint8_t(depth), uint8_t(depth >> 8)};
    } else {
      data = {0x06, uint8_t(depth), uint8_t(depth >> 8), uint8_t(id), uint8_t(id >> 8)};  // matrix, character
    }
    BitWriter bits;
    PutMatrix(&bits, at);
    const std::vector<uint8_t> m = bits.Take();
    data.insert(data.end(), m.begin(), m.end());
    Tag(version == 1 ? 4 : 26, data);
    return *this;
  }
  // Places the character at (x, y) pixels of the stage.
  MovieBuilder& PlaceAt(uint16_t depth, uint16_t id, int x, int y, int version = 2) {
    return Place(depth, id, Matrix{1, 0, 0, 1, x * 20, y * 20}, version);
  }
  // PlaceObject2 of the character at depth with the matrix and the colour transform.
  MovieBuilder& Place(uint16_t depth, uint16_t id, const Matrix& at, const Tint& tint) {
    return Place2(0x0E, depth, id, &at, &tint);
  }
  // PlaceObject2 that changes what stands at depth: its matrix, and its colour transform when given.
  MovieBuilder& Move(uint16_t depth, const Matrix& at, const Tint* tint = nullptr) {
    return Place2(tint ? 0x0D : 0x05, depth, 0, &at, tint);
  }
  // RemoveObject2 of what stands at depth.
  MovieBuilder& Remove(uint16_t depth) { return Tag(28, {uint8_t(depth), uint8_t(depth >> 8)}); }
  // Ends a frame: the next tags belong to the frame after it.
  MovieBuilder& ShowFrame() {
    PutTag(&body_, 1, {});
    open_ = false;
    shown_ = true;
    return *this;
  }
  MovieBuilder& Tag(unsigned code, const std::vector<uint8_t>& data) {
    PutTag(&body_, code, data);
    open_ = true;
    return *this;
  }
  // The movie ends with the frame open (or a first frame when none was shown), then End.
  std::vector<uint8_t> Bytes(char kind = 'F') const {
    std::vector<uint8_t> body = body_;
    if (open_ || !shown_) PutTag(&body, 1, {});
    PutTag(&body, 0, {});
    return Pack(kind, body);
  }

 private:
  MovieBuilder& Place2(uint8_t flags, uint16_t depth, uint16_t id, const Matrix* at, const Tint* tint) {
    std::vector<uint8_t> data = {flags, uint8_t(depth), uint8_t(depth >> 8)};
    if (flags & 0x02) {
      data.push_back(uint8_t(id));
      data.push_back(uint8_t(id >> 8));
    }
    BitWriter bits;
    if (at) PutMatrix(&bits, *at);
    if (tint) PutTint(&bits, *tint);
    const std::vector<uint8_t> fields = bits.Take();
    data.insert(data.end(), fields.begin(), fields.end());
    return Tag(26, data);
  }
  static uint32_t Pixel(const Bitmap& b, int x, int y) { return b.argb[size_t(y) * size_t(b.width) + size_t(x)]; }
  std::vector<uint8_t> body_;
  bool open_ = false;   // tags follow the last ShowFrame
  bool shown_ = false;  // some frame has been shown
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace swftest
