/*
 * Turns a movie's tags into finished pictures. The constructor walks the body once, decodes the
 * usable bitmaps and shapes into maps by id and notes where each frame's tags begin. Draw then
 * fills the canvas, brings the display list to the wanted frame through State::Advance and lays
 * the placed shapes over the background in depth order. A shape counts as its bounding rectangle
 * filled with one bitmap; its outline is not read. The display list is kept between calls, so
 * callers of Draw must take turns, as CSwfhost does under its mutex.
 */
#include "SwfFrames.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A bitmap's side, all bitmaps' pixels together, and the placements drawn: a movie that asks for
// more is drawn without the rest.
constexpr int kMaxBitmapSide = 4096;
// Counted in pixels, not bytes: one bitmap of 4096 x 4096 uses all of it, and at four bytes a
// pixel the decoded pictures stay within 64 MiB.
constexpr size_t kPixelBudget = size_t(16) << 20;
constexpr size_t kMaxPlacements = 1024;

enum : unsigned {
  kPlaceObject = 4,
  kPlaceObject2 = 26,
  kRemoveObject = 5,
  kRemoveObject2 = 28,
  kDefineShape = 2,
  kDefineShape2 = 22,
  kDefineShape3 = 32,
  kDefineBitsLossless = 20,
  kDefineBitsLossless2 = 36,
};

// Fields read most significant bit first; reading past the end sets failed and gives zeros.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The end is tested for each bit, so no read goes past size_. failed_ is not cleared again,
  // which lets callers read a whole run of fields and test Failed once.
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit_) {
      if (bit_ / 8 >= size_) {
        failed_ = true;
        return 0;
      }
      v = (v << 1) | ((data_[bit_ / 8] >> (7 - bit_ % 8)) & 1);
    }
    return v;
  }
  // Two's complement in n bits: 11101 in 5 bits is 29, and 29 - 32 gives -3. A width of 0 gives 0.
  int32_t Signed(int n) {
    const uint32_t v = Bits(n);
    return n > 0 && (v >> (n - 1)) & 1 ? int32_t(int64_t(v) - (int64_t(1) << n)) : int32_t(v);
  }
  double Fixed(int n) { return Signed(n) / 65536.0; }
  uint32_t U8() {
    Align();
    return Bits(8);
  }
  uint32_t U16() {
    const uint32_t lo = U8();
    return lo | U8() << 8;
  }
  void Skip(size_t bytes) {
    Align();
    bit_ += 8 * bytes;
    if (bit_ / 8 > size_) failed_ = true;
  }
  void Align() { bit_ = (bit_ + 7) & ~size_t(7); }
  size_t Offset() const { return bit_ / 8; }
  bool Failed() const { return failed_ || bit_ / 8 > size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t bit_ = 0;
  bool failed_ = false;
};

// x' = a x + c y + tx, y' = b x + d y + ty, translation in twips.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Affine Then(const Affine& outer) const {  // outer applied after this
    return Affine{outer.a * a + outer.c * b,
                  outer.b * a + outer.d * b,
                  outer.a * c + outer.c * d,
                  outer.b * c + outer.d * d,
                  outer.a * tx + outer.c * ty + outer.tx,
                  outer.b * tx + outer.d * ty + outer.ty};
  }
  bool Inverse(Affine* out) const {
    const double det = a * d - b * c;
    if (std::fabs(det) < 1e-12) return false;
    *out = Affine{d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    return true;
  }
  void Apply(double x, double y, double* ox, double* oy) const {
    *ox = a * x + c * y + tx;
    *oy = b * x + d * y + ty;
  }
};

Affine ReadMatrix(BitReader* in) {
  Affine m;
  in->Align();
  // The scale pair and the rotation pair each sit behind a flag bit and keep the identity's values
  // when absent; the translation has no flag. Each group carries its own 5-bit field width.
  if (in->Bits(1)) {
    const int n = int(in->Bits(5));
    m.a = in->Fixed(n);
    m.d = in->Fixed(n);
  }
  if (in->Bits(1)) {
    const int n = int(in->Bits(5));
    m.b = in->Fixed(n);
    m.c = in->Fixed(n);
  }
  const int n = int(in->Bits(5));
  m.tx = in->Signed(n);
  m.ty = in->Signed(n);
  in->Align();
  return m;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;  // straight alpha, top-down
};

struct Shape {
  double left = 0, top = 0, right = 0, bottom = 0;  // twips
  uint16_t bitmap = 0;
  bool repeat = false;
  Affine fill;  // bitmap pixels to shape twips
};

// A colour transform: each of red, green, blue and alpha times a multiplier (8.8 fixed point) plus
// an offset.
struct Tint {
  int32_t multiply[4] = {256, 256, 256, 256};
  int32_t add[4] = {0, 0, 0, 0};
  bool Plain() const {
    for (int i = 0; i < 4; ++i) {
      if (multiply[i] != 256 || add[i] != 0) return false;
    }
    return true;
  }
  // A BGRA pixel with straight alpha.
  void Apply(const uint8_t* in, uint8_t* out) const {
    static constexpr int kRgbaAt[4] = {2, 1, 0, 3};
    for (int i = 0; i < 4; ++i) {
      // With multiplier 128 and offset 20, 200 becomes 100 + 20 = 120. The clamp catches negative
      // results and those above 255.
      const int64_t v = (int64_t(in[kRgbaAt[i]]) * multiply[i]) / 256 + add[i];
      out[kRgbaAt[i]] = uint8_t(std::clamp<int64_t>(v, 0, 255));
    }
  }
};

// CXFORMWITHALPHA.
Tint ReadTint(BitReader* in) {
  Tint t;
  in->Align();
  // The flags come add first but the values come multiply first, so the two blocks below must keep
  // their order.
  const bool add = in->Bits(1), multiply = in->Bits(1);
  const int n = int(in->Bits(4));
  if (multiply) {
    for (int32_t& m : t.multiply) m = in->Signed(n);
  }
  if (add) {
    for (int32_t& a : t.add) a = in->Signed(n);
  }
  in->Align();
  return t;
}

struct Placement {
  uint16_t character = 0;
  Affine matrix;
  Tint tint;
};

// Undoes the multiplication by alpha, rounded: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
// cap holds colours larger than their alpha, and alpha 0 gives 0 instead of a division by zero.
uint8_t Unmultiplied(uint32_t c, uint32_t a) { return a ? uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : 0; }

// DefineBitsLossless (alpha false) or DefineBitsLossless2: 8-bit colour table, 15-bit (without
// alpha) or 32-bit pixels, zlib-packed; colours with alpha arrive multiplied by it.
bool ReadBitmap(const uint8_t* tag, size_t length, bool alpha, size_t* budget, uint16_t* id, Picture* out) {
  if (length < 7) return false;
  *id = uint16_t(tag[0] | tag[1] << 8);
  const int format = tag[2];
  const int w = tag[3] | tag[4] << 8, h = tag[5] | tag[6] << 8;
  // The size is held against what is left of the budget before memory is taken. The budget shrinks
  // only once a picture is decoded whole, so a rejected one uses none of it.
  if (w < 1 || h < 1 || w > kMaxBitmapSide || h > kMaxBitmapSide || size_t(w) * h > *budget) return false;
  size_t at = 7;
  int colours = 0;
  if (format == 3) {
    if (length < 8) return false;
    colours = tag[7] + 1;
    at = 8;
  } else if (!(format == 5 || (format == 4 && !alpha))) {
    return false;
  }
  const size_t entry = alpha ? 4 : 3;
  // Unpacked rows are padded to four bytes: 5 pixels of 8 bits take 8 bytes, and 3 pixels of 15
  // bits take 6, padded to 8.
  const size_t row = format == 3   ? (size_t(w) + 3) & ~size_t(3)
                     : format == 4 ? (size_t(w) * 2 + 3) & ~size_t(3)
                                   : size_t(w) * 4;
  const size_t table = size_t(colours) * entry;
  std::vector<uint8_t> raw(table + row * h);
  uLongf unpacked = uLongf(raw.size());
  const int rc = uncompress(raw.data(), &unpacked, tag + at, uLong(length - at));
  // The whole picture must be there; a stream that holds more is cut where the picture ends.
  if ((rc != Z_OK && rc != Z_BUF_ERROR) || unpacked != raw.size()) return false;

  out->width = w;
  out->height = h;
  out->bgra.assign(size_t(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = raw.data() + table + row * y;
    uint8_t* dst = out->bgra.data() + size_t(y) * w * 4;
    for (int x = 0; x < w; ++x, dst += 4) {
      uint32_t r, g, b, a = 255;
      if (format == 3) {
        const int index = src[x];
        if (index >= colours) continue;  // no such colour: left clear
        const uint8_t* c = raw.data() + size_t(index) * entry;
        r = c[0], g = c[1], b = c[2];
        if (alpha) a = c[3];
      } else if (format == 4) {
        // The high byte comes first, unlike the sizes at the tag's start, and the top bit is not
        // used. five repeats the upper bits below, so 31 becomes 255 and 16 becomes 132.
        const uint32_t v = uint32_t(src[2 * x]) << 8 | src[2 * x + 1];
        auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
        r = five((v >> 10) & 31), g = five((v >> 5) & 31), b = five(v & 31);
      } else {
        const uint8_t* c = src + 4 * x;
        if (alpha) a = c[0];
        r = c[1], g = c[2], b = c[3];
      }
      if (alpha && a < 255) {
        r = Unmultiplied(r, a), g = Unmultiplied(g, a), b = Unmultiplied(b, a);
      }
      dst[0] = uint8_t(b);
      dst[1] = uint8_t(g);
      dst[2] = uint8_t(r);
      dst[3] = uint8_t(a);
    }
  }
  *budget -= size_t(w) * h;
  return true;
}

// DefineShape, DefineShape2, DefineShape3: the bounds and the first bitmap fill, when one comes
// before any gradient fill.
bool ReadShape(const uint8_t* tag, size_t length, unsigned code, uint16_t* id, Shape* out) {
  BitReader in(tag, length);
  *id = uint16_t(in.U16());
  const int n = int(in.Bits(5));
  out->left = in.Signed(n);
  out->right = in.Signed(n);
  out->top = in.Signed(n);
  out->bottom = in.Signed(n);
  uint32_t fills = in.U8();
  // 255 announces a 16-bit count, except in DefineShape, where it is the count itself.
  if (fills == 0xFF && code != kDefineShape) fills = in.U16();
  for (uint32_t i = 0; i < fills && !in.Failed(); ++i) {
    const uint32_t type = in.U8();
    if (type == 0x00) {
      // The colour is not used but must be stepped over exactly to reach the next fill; in
      // DefineShape3 it has a fourth byte for alpha.
      in.Skip(code == kDefineShape3 ? 4 : 3);
    } else if (type >= 0x40 && type <= 0x43) {
      out->bitmap = uint16_t(in.U16());
      out->fill = ReadMatrix(&in);
      out->repeat = type == 0x40 || type == 0x42;
      return !in.Failed();
    } else {
      // Other fills are not parsed, so where the next one starts is unknown: the search ends and
      // the shape is not kept.
      return false;
    }
  }
  return false;
}

// PlaceObject, PlaceObject2, RemoveObject or RemoveObject2 applied to the display list. A tag cut
// short changes nothing; a move of an empty depth or a removal of one is ignored.
void ApplyControl(const uint8_t* tag, size_t length, unsigned code, std::map<int, Placement>* list) {
  BitReader in(tag, length);
  if (code == kRemoveObject || code == kRemoveObject2) {
    if (code == kRemoveObject) in.U16();  // the character, which the depth already names
    const int depth = int(in.U16());
    if (!in.Failed()) list->erase(depth);
    return;
  }
  if (code == kPlaceObject) {
    const uint16_t character = uint16_t(in.U16());
    const int depth = int(in.U16());
    const Affine matrix = ReadMatrix(&in);
    if (!in.Failed()) (*list)[depth] = Placement{character, matrix, Tint{}};
    return;
  }
  const uint32_t flags = in.U8();
  const int depth = int(in.U16());
  // Flags 0x06 place a new character with a matrix, 0x05 moves the one already there, and 0x07
  // changes its character and matrix but keeps its tint. The optional fields must be read in the
  // order below, as each one present shifts those after it.
  const bool move = flags & 0x01, hasCharacter = flags & 0x02, hasMatrix = flags & 0x04, hasTint = flags & 0x08;
  const uint16_t character = hasCharacter ? uint16_t(in.U16()) : 0;
  const Affine matrix = hasMatrix ? ReadMatrix(&in) : Affine{};
  const Tint tint = hasTint ? ReadTint(&in) : Tint{};
  if (in.Failed()) return;
  auto found = list->find(depth);
  // Without the move bit the placement replaces whatever stood at that depth; a matrix or tint not
  // given becomes the identity or plain, not the old one.
  if (!move && hasCharacter) {
    (*list)[depth] = Placement{character, matrix, tint};
  } else if (move && found != list->end()) {
    if (hasCharacter) found->second.character = character;
    if (hasMatrix) found->second.matrix = matrix;
    if (hasTint) found->second.tint = tint;
  }
}

// Straight alpha over straight alpha.
void Over(uint8_t* dst, const uint8_t* src) {
  const uint32_t sa = src[3];
  if (sa == 0) return;
  if (sa == 255 || dst[3] == 0) {
    std::copy(src, src + 4, dst);
    return;
  }
  const uint32_t da = dst[3] * (255 - sa);  // scaled by 255
  const uint32_t oa = sa * 255 + da;
  // 200 at alpha 128 over 100 at alpha 128: da is 16256, oa 48896, the colour 167 and the alpha
  // 192. oa cannot be zero, as sa is at least 1 here, and the sums fit in 32 bits.
  for (int i = 0; i < 3; ++i) dst[i] = uint8_t((src[i] * sa * 255 + dst[i] * da + oa / 2) / oa);
  dst[3] = uint8_t((oa + 127) / 255);
}

// Works backwards from the target: each stage pixel's centre is carried through the inverse
// matrices into the shape, for the bounds test, and into the bitmap, for the colour. Rotated or
// enlarged pictures therefore get no holes. The colour is that of the one bitmap pixel hit,
// without smoothing.
void DrawPlaced(const Shape& shape, const Picture& bitmap, const Placement& at, const SwfBody& body, int width,
                int height, std::vector<uint8_t>* frame) {
  // Stage twips from bitmap pixels, and shape twips from stage twips.
  const Affine toStage = shape.fill.Then(at.matrix);
  Affine toBitmap, toShape;
  if (!toStage.Inverse(&toBitmap) || !at.matrix.Inverse(&toShape)) return;
  // All four corners are needed, since a rotated or mirrored rectangle can have its extremes at
  // any of them.
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (const auto& [sx, sy] : {std::pair{shape.left, shape.top},
                               {shape.right, shape.top},
                               {shape.left, shape.bottom},
                               {shape.right, shape.bottom}}) {
    double x, y;
    at.matrix.Apply(sx, sy, &x, &y);
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  // Held to the stage before they become ints: a movie's matrix may place a shape far beyond any int.
  const auto pixel = [](double at, int edge) { return int(std::clamp(at, 0.0, double(edge))); };
  // 20 twips make a pixel, and the box is rounded outward: 190 to 410 twips cover pixels 9 to 20,
  // with x1 = 21. The exact test follows for each pixel.
  const int x0 = pixel(std::floor((left - body.originX) / 20.0), width);
  const int y0 = pixel(std::floor((top - body.originY) / 20.0), height);
  const int x1 = pixel(std::ceil((right - body.originX) / 20.0), width);
  const int y1 = pixel(std::ceil((bottom - body.originY) / 20.0), height);
  const bool plain = at.tint.Plain();
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      // The pixel's centre, in stage twips.
      const double tx = body.originX + (x + 0.5) * 20.0, ty = body.originY + (y + 0.5) * 20.0;
      double sx, sy, bx, by;
      toShape.Apply(tx, ty, &sx, &sy);
      if (sx < shape.left || sx >= shape.right || sy < shape.top || sy >= shape.bottom) continue;
      toBitmap.Apply(tx, ty, &bx, &by);
      int64_t px = int64_t(std::floor(bx)), py = int64_t(std::floor(by));
      if (shape.repeat) {
        // % keeps the sign of a negative number: with width 4, -1 stays -1, and adding 4 makes it
        // column 3.
        px = ((px % bitmap.width) + bitmap.width) % bitmap.width;
        py = ((py % bitmap.height) + bitmap.height) % bitmap.height;
      } else if (px < 0 || py < 0 || px >= bitmap.width || py >= bitmap.height) {
        continue;
      }
      const uint8_t* pixel = bitmap.bgra.data() + (size_t(py) * bitmap.width + px) * 4;
      uint8_t tinted[4];
      if (plain) {
        Over(frame->data() + (size_t(y) * width + x) * 4, pixel);
      } else {
        at.tint.Apply(pixel, tinted);
        Over(frame->data() + (size_t(y) * width + x) * 4, tinted);
      }
    }
  }
}

}  // namespace

struct SwfFrames::State {
  SwfMovieInfo info;
  SwfBody body;
  std::map<uint16_t, Picture> bitmaps;
  std::map<uint16_t, Shape> shapes;
  std::vector<size_t> frameStarts;  // the first tag of each frame found, up to the header's count
  std::map<int, Placement> list;    // by depth, as frame listFrame leaves it
  int listFrame = -1;

  // Applies the placements of the frames after listFrame up to frame.
  void Advance(int frame) {
    frame = std::min(frame, int(frameStarts.size()) - 1);
    // The list can only be built forwards, so a step back, as when a new pass begins, replays the
    // placements from frame 0.
    if (frame < listFrame) {
      list.clear();
      listFrame = -1;
    }
    for (int f = listFrame + 1; f <= frame; ++f) {
      SwfTag tag;
      for (size_t at = frameStarts[size_t(f)]; ReadSwfTag(body, at, &tag); at = tag.next) {
        if (tag.code == kSwfEnd || tag.code == kSwfShowFrame) break;
        if (tag.code == kPlaceObject || tag.code == kPlaceObject2 || tag.code == kRemoveObject ||
            tag.code == kRemoveObject2)
          ApplyControl(tag.data, tag.length, tag.code, &list);
      }
    }
    listFrame = std::max(listFrame, frame);
  }
};

SwfFrames::SwfFrames(const SwfMovieInfo& info, SwfBody body) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.info = info;
  s.body = std::move(body);
  // Every definition of the body, whatever its frame; each frame's first tag.
  size_t budget = kPixelBudget;
  // Gives frameStarts at least one entry, which Advance relies on when it holds frame to the last
  // one.
  s.frameStarts.push_back(s.body.tagsAt);
  SwfTag tag;
  for (size_t at = s.body.tagsAt; ReadSwfTag(s.body, at, &tag); at = tag.next) {
    uint16_t id = 0;
    if (tag.code == kSwfEnd) break;
    if (tag.code == kSwfShowFrame) {
      // A header count of 3 keeps at most three starts, however many ShowFrame tags follow. The
      // last start may stand at the End tag, which adds no placements.
      if (s.frameStarts.size() < size_t(std::max(info.frameCount, 1))) s.frameStarts.push_back(tag.next);
    } else if (tag.code == kDefineBitsLossless || tag.code == kDefineBitsLossless2) {
      Picture picture;
      // A bitmap that fails to decode is left out, and Draw passes over the placements that need
      // it. A later definition with the same id replaces the earlier one.
      if (ReadBitmap(tag.data, tag.length, tag.code == kDefineBitsLossless2, &budget, &id, &picture))
        s.bitmaps[id] = std::move(picture);
    } else if (tag.code == kDefineShape || tag.code == kDefineShape2 || tag.code == kDefineShape3) {
      Shape shape;
      if (ReadShape(tag.data, tag.length, tag.code, &id, &shape)) s.shapes[id] = shape;
    }
  }
}

SwfFrames::~SwfFrames() = default;

void SwfFrames::Draw(int frame, std::vector<uint8_t>* out) {
  State& s = *state_;
  const SwfMovieInfo& info = s.info;
  out->assign(size_t(info.width) * size_t(info.height) * 4, 0);
  if (info.hasBackground && info.background != kSwfClearStageColour) {
    for (size_t i = 0; i < out->size(); i += 4) {
      (*out)[i] = uint8_t(info.background);
      (*out)[i + 1] = uint8_t(info.background >> 8);
      (*out)[i + 2] = uint8_t(info.background >> 16);
      (*out)[i + 3] = 255;
    }
  }
  s.Advance(std::max(frame, 0));
  size_t drawn = 0;
  // The map runs in ascending depth, so higher depths are laid over lower ones.
  for (const auto& [depth, placement] : s.list) {
    const auto shape = s.shapes.find(placement.character);
    if (shape == s.shapes.end()) continue;
    const auto bitmap = s.bitmaps.find(shape->second.bitmap);
    if (bitmap == s.bitmaps.end()) continue;
    // Counted after both lookups, so placements without a picture do not use up the limit.
    if (++drawn > kMaxPlacements) break;
    DrawPlaced(shape->second, bitmap->second, placement, s.body, info.width, info.height, out);
  }
}
