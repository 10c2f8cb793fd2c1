#include "NamaSmooth.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "CpuClones.h"

namespace nama {

namespace {

// ---- The plain form ------------------------------------------------------------------------------

// Horizontal box blur of each row. The row is copied out first, its ends repeated `radius` times,
// so the running sum needs no checks.
void BlurRowsPlain(const Frame& frame, int radius) {
  const int width = frame.width, window = 2 * radius + 1;
  std::vector<uint16_t> line(static_cast<size_t>(width + window) * 3);
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* row = frame.pixels + static_cast<size_t>(y) * width * 4;
    for (int i = -radius; i < width + radius + 1; ++i) {
      const uint8_t* p = row + static_cast<size_t>(std::clamp(i, 0, width - 1)) * 4;
      uint16_t* d = &line[static_cast<size_t>(i + radius) * 3];
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
    }
    int sum[3] = {0, 0, 0};
    for (int k = 0; k < window; ++k) {
      for (int c = 0; c < 3; ++c) sum[c] += line[static_cast<size_t>(k) * 3 + c];
    }
    for (int i = 0; i < width; ++i) {
      uint8_t* p = row + static_cast<size_t>(i) * 4;
      const uint16_t* leaving = &line[static_cast<size_t>(i) * 3];
      const uint16_t* entering = &line[static_cast<size_t>(i + window) * 3];
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<uint8_t>((sum[c] + window / 2) / window);
        sum[c] += entering[c] - leaving[c];
      }
    }
  }
}

// Vertical box blur, a row at a time: one running sum per column over the rows of the window, the
// edge rows repeated past the ends.
void BlurColumnsPlain(const Frame& frame, int radius) {
  const int width = frame.width, height = frame.height, window = 2 * radius + 1;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  const std::vector<uint8_t> source(frame.pixels, frame.pixels + rowBytes * height);
  auto row = [&](int y) { return source.data() + static_cast<size_t>(std::clamp(y, 0, height - 1)) * rowBytes; };
  std::vector<int> sum(rowBytes, 0);
  for (int k = -radius; k <= radius; ++k) {
    const uint8_t* r = row(k);
    for (size_t i = 0; i < rowBytes; ++i) sum[i] += r[i];
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* out = frame.pixels + static_cast<size_t>(y) * rowBytes;
    const uint8_t* entering = row(y + radius + 1);
    const uint8_t* leaving = row(y - radius);
    for (size_t i = 0; i < rowBytes; ++i) {
      // Alpha is summed too but written back as it was.
      if ((i & 3) != 3) out[i] = static_cast<uint8_t>((sum[i] + window / 2) / window);
      sum[i] += entering[i] - leaving[i];
    }
  }
}

// ---- The fast form -------------------------------------------------------------------------------
//
// The horizontal pass takes four rows at a time: lane group t of a Quad is row t's pixel, so one
// running sum of 16-bit lanes moves along four rows at once. Its rows go into a ring of rows, not
// into the frame; the vertical pass runs a row behind, summing whole rows of the ring in 16-bit
// lanes, 32 bytes at a time, and writes the frame row whose horizontal row was taken long before:
// the horizontal pass only ever reads rows below the ones written.

using Quad = uint8_t __attribute__((vector_size(16)));
using Lanes = uint32_t __attribute__((vector_size(16)));  // a Quad's four pixels as words
using QuadSums = uint16_t __attribute__((vector_size(32)));
using QuadWide = uint32_t __attribute__((vector_size(64)));
using Span = uint8_t __attribute__((vector_size(32)));
using SpanSums = uint16_t __attribute__((vector_size(64)));
using SpanWide = uint32_t __attribute__((vector_size(128)));

// (n + window / 2) / window as a multiply and a shift, exact for every n a sum of window bytes
// reaches.
struct Divider {
  uint32_t multiplier = 0;
  int shift = 0;
  uint16_t half = 0;
  int window = 0;
};

// With multiplier = ceil(2^k / window) = (2^k + e) / window, n x multiplier / 2^k is n / window
// plus n e / (window 2^k), which leaves the whole part of n / window as it is while n e < 2^k.
// n stays below 2^16 (255 x 256 + 128 at most) and the multiplier too, so their product fits 32
// bits. False where no such multiplier exists (windows above 256, and some above 200), which the
// plain form takes.
bool MakeDivider(int window, Divider* out) {
  if (window < 1 || window > 256) return false;
  const uint64_t most = 255u * static_cast<unsigned>(window) + static_cast<unsigned>(window) / 2;
  for (int k = 16; k < 32; ++k) {
    const uint64_t one = uint64_t{1} << k;
    const uint64_t multiplier = (one + static_cast<unsigned>(window) - 1) / static_cast<unsigned>(window);
    if (multiplier > 0xFFFF) break;
    if (most * (multiplier * static_cast<unsigned>(window) - one) < one) {
      *out = Divider{static_cast<uint32_t>(multiplier), k, static_cast<uint16_t>(window / 2), window};
      return true;
    }
  }
  return false;
}

// The divider's vectors, made once for a loop (a scalar operand would be spread over a vector
// again at every use). Vectors pass by reference: by value their ABI would depend on the
// instruction set the caller was built for.
template <typename Sums>
struct Averages {
  Sums half;
  uint16_t multiplier;
  int shift;  // past the high half

  [[gnu::always_inline]] explicit Averages(const Divider& d)
      : half(Sums{} + d.half), multiplier(static_cast<uint16_t>(d.multiplier)), shift(d.shift - 16) {}
  template <typename Bytes>
  [[gnu::always_inline]] void Of(const Sums& sums, Bytes& out) const {
    const Sums n = sums + half;
    // The high halves of the products, written lane by lane: the compiler makes fewer instructions
    // of it than of the same arithmetic on whole vectors of 32-bit lanes.
    Sums high;
    for (size_t i = 0; i < sizeof(Sums) / sizeof(uint16_t); ++i)
      high[i] = static_cast<uint16_t>((static_cast<uint32_t>(n[i]) * multiplier) >> 16);
    out = __builtin_convertvector(high >> shift, Bytes);
  }
};

struct Scratch {
  std::vector<uint8_t> ring;   // rows of the horizontal pass, ringRows of them and one to spare
  std::vector<Lanes> line;     // one row group's pixels, ends repeated
  std::vector<uint16_t> sums;  // the vertical pass's running sums, one per byte of a row
};

// Turns four pixels of each of four rows into each pixel of the four rows, and back.
[[gnu::always_inline]] inline void Transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& e) {
  const Lanes ab0 = __builtin_shuffle(a, b, Lanes{0, 4, 1, 5}), ab1 = __builtin_shuffle(a, b, Lanes{2, 6, 3, 7});
  const Lanes ce0 = __builtin_shuffle(c, e, Lanes{0, 4, 1, 5}), ce1 = __builtin_shuffle(c, e, Lanes{2, 6, 3, 7});
  a = __builtin_shuffle(ab0, ce0, Lanes{0, 1, 4, 5});
  b = __builtin_shuffle(ab0, ce0, Lanes{2, 3, 6, 7});
  c = __builtin_shuffle(ab1, ce1, Lanes{0, 1, 4, 5});
  e = __builtin_shuffle(ab1, ce1, Lanes{2, 3, 6, 7});
}

[[gnu::always_inline]] inline uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One step of the horizontal pass: the average at x into out, then the window moved on by one.
[[gnu::always_inline]] inline void Step(const Lanes* line, int window, int x, const Averages<QuadSums>& d,
                                        QuadSums& sum, Lanes& out) {
  Quad q;
  d.Of(sum, q);
  out = reinterpret_cast<const Lanes&>(q);
  sum += __builtin_convertvector(reinterpret_cast<const Quad&>(line[x + window]), QuadSums) -
         __builtin_convertvector(reinterpret_cast<const Quad&>(line[x]), QuadSums);
}

// The horizontal pass over rows first .. first + 3 (the last row repeated past the frame's end),
// into their ring rows (the spare ring row for rows past the end).
[[gnu::always_inline]] inline void HorizontalGroup(const Frame& f, int radius, const Divider& d, int first, Scratch& s,
                                                   int ringRows) {
  const int width = f.width, window = 2 * radius + 1;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  auto source = [&](int t) { return f.pixels + static_cast<size_t>(std::min(first + t, f.height - 1)) * rowBytes; };
  auto target = [&](int t) {
    const int row = first + t;
    return s.ring.data() + static_cast<size_t>(row < f.height ? row % ringRows : ringRows) * rowBytes;
  };
  const uint8_t *s0 = source(0), *s1 = source(1), *s2 = source(2), *s3 = source(3);
  uint8_t *d0 = target(0), *d1 = target(1), *d2 = target(2), *d3 = target(3);
  // line[i]: the four rows' pixel at i - radius, the end pixels repeated past the ends.
  Lanes* line = s.line.data();
  const size_t last = rowBytes - 4;
  const Lanes left = {Word(s0), Word(s1), Word(s2), Word(s3)};
  const Lanes right = {Word(s0 + last), Word(s1 + last), Word(s2 + last), Word(s3 + last)};
  for (int i = 0; i < radius; ++i) line[i] = left;
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    Lanes a, b, c, e;
    std::memcpy(&a, s0 + 4 * x, sizeof a);
    std::memcpy(&b, s1 + 4 * x, sizeof b);
    std::memcpy(&c, s2 + 4 * x, sizeof c);
    std::memcpy(&e, s3 + 4 * x, sizeof e);
    Transpose(a, b, c, e);
    line[radius + x] = a;
    line[radius + x + 1] = b;
    line[radius + x + 2] = c;
    line[radius + x + 3] = e;
  }
  for (; x < width; ++x) {
    const size_t at = static_cast<size_t>(x) * 4;
    line[radius + x] = Lanes{Word(s0 + at), Word(s1 + at), Word(s2 + at), Word(s3 + at)};
  }
  for (int i = radius + width; i < width + window; ++i) line[i] = right;

  const Averages<QuadSums> averages(d);
  QuadSums sum = {};
  for (int i = 0; i < window; ++i) sum += __builtin_convertvector(reinterpret_cast<const Quad&>(line[i]), QuadSums);
  x = 0;
  for (; x + 4 <= width; x += 4) {
    Lanes a, b, c, e;
    Step(line, window, x, averages, sum, a);
    Step(line, window, x + 1, averages, sum, b);
    Step(line, window, x + 2, averages, sum, c);
    Step(line, window, x + 3, averages, sum, e);
    Transpose(a, b, c, e);
    std::memcpy(d0 + 4 * x, &a, sizeof a);
    std::memcpy(d1 + 4 * x, &b, sizeof b);
    std::memcpy(d2 + 4 * x, &c, sizeof c);
    std::memcpy(d3 + 4 * x, &e, sizeof e);
  }
  for (; x < width; ++x) {
    Lanes q;
    Step(line, window, x, averages, sum, q);
    std::memcpy(d0 + 4 * x, &q[0], 4);
    std::memcpy(d1 + 4 * x, &q[1], 4);
    std::memcpy(d2 + 4 * x, &q[2], 4);
    std::memcpy(d3 + 4 * x, &q[3], 4);
  }
}

LC_CPU_CLONES void SmoothSweep(const Frame& f, int radius, const Divider& d, Scratch& s, int ringRows,
                               const std::function<void(uint8_t*)>& finished) {
  const int height = f.height;
  const size_t rowBytes = static_cast<size_t>(f.width) * 4;
  const size_t spanEnd = rowBytes / sizeof(Span) * sizeof(Span);
  const Span alpha = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                      0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  auto ringRow = [&](int y) {
    return s.ring.data() + static_cast<size_t>(std::clamp(y, 0, height - 1) % ringRows) * rowBytes;
  };
  const Averages<SpanSums> averages(d);
  uint16_t* sums = s.sums.data();
  int next = 0;  // the first row the horizontal pass has not taken
  // y = -1 sets the sums up for row 0; every later y writes row y.
  for (int y = -1; y < height; ++y) {
    const int needed = std::min(y < 0 ? radius : y + radius + 1, height - 1);
    for (; next <= needed; next += 4) HorizontalGroup(f, radius, d, next, s, ringRows);
    if (y < 0) {
      std::fill(sums, sums + rowBytes, uint16_t{0});
      for (int k = -radius; k <= radius; ++k) {
        const uint8_t* r = ringRow(k);
        for (size_t i = 0; i < rowBytes; ++i) sums[i] = static_cast<uint16_t>(sums[i] + r[i]);
      }
      continue;
    }
    uint8_t* out = f.pixels + static_cast<size_t>(y) * rowBytes;
    const uint8_t* entering = ringRow(y + radius + 1);
    const uint8_t* leaving = ringRow(y - radius);
    for (size_t i = 0; i < spanEnd; i += sizeof(Span)) {
      SpanSums sum;
      std::memcpy(&sum, sums + i, sizeof sum);
      Span kept, in, off;
      std::memcpy(&kept, out + i, sizeof kept);
      Span blurred;
      averages.Of(sum, blurred);
      const Span written = (blurred & ~alpha) | (kept & alpha);
      std::memcpy(out + i, &written, sizeof written);
      std::memcpy(&in, entering + i, sizeof in);
      std::memcpy(&off, leaving + i, sizeof off);
      sum += __builtin_convertvector(in, SpanSums) - __builtin_convertvector(off, SpanSums);
      std::memcpy(sums + i, &sum, sizeof sum);
    }
    for (size_t i = spanEnd; i < rowBytes; ++i) {
      if ((i & 3) != 3) out[i] = static_cast<uint8_t>((sums[i] + d.half) / d.window);
      sums[i] = static_cast<uint16_t>(sums[i] + entering[i] - leaving[i]);
    }
    if (finished) finished(out);
  }
}

}  // namespace

void SmoothPlain(const Frame& frame, int radius) {
  if (radius <= 0 || !frame.pixels || frame.width < 1 || frame.height < 1) return;
  BlurRowsPlain(frame, radius);
  BlurColumnsPlain(frame, radius);
}

void Smooth(const Frame& frame, int radius, const std::function<void(uint8_t* row)>& finished) {
  if (radius <= 0 || !frame.pixels || frame.width < 1 || frame.height < 1) return;
  Divider divider;
  if (!MakeDivider(2 * radius + 1, &divider)) {
    SmoothPlain(frame, radius);
    for (int y = 0; finished && y < frame.height; ++y)
      finished(frame.pixels + static_cast<size_t>(y) * frame.width * 4);
    return;
  }
  // The rows from the window's top to the horizontal pass's lead of up to four: 2 x radius + 5.
  const int ringRows = 2 * radius + 5;
  const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
  // A few rows, made for each call: a picture's worth of work dwarfs them.
  Scratch scratch;
  scratch.ring.resize(rowBytes * static_cast<size_t>(ringRows + 1));
  scratch.line.resize(static_cast<size_t>(frame.width) + 2 * static_cast<size_t>(radius) + 1);
  scratch.sums.resize(rowBytes);
  SmoothSweep(frame, radius, divider, scratch, ringRows, finished);
}

}  // namespace nama
