// Plain references for the colour filter tests: pictures kept in GL row order (bottom row first,
// rows padded to four bytes, bytes blue, green, red), a sampler that does what GL_LINEAR with
// clamp-to-edge does, each filter's arithmetic written out in double precision, and the pictures
// and measure that hold a buffer operation to its texture pass.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/ShadeworksTestSupport.h"

namespace colourref {

using Rgb = std::array<double, 3>;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;  // GL row order, rows padded to four bytes

  Picture() = default;
  Picture(int w, int h) : width(w), height(h), bgr(static_cast<size_t>(texeltest::Stride(24, w)) * h) {}
  uint8_t* At(int x, int y) { return bgr.data() + static_cast<size_t>(y) * texeltest::Stride(24, width) + 3 * x; }
  const uint8_t* At(int x, int y) const {
    return bgr.data() + static_cast<size_t>(y) * texeltest::Stride(24, width) + 3 * x;
  }
  Rgb Texel(int x, int y) const {
    const uint8_t* p = At(x, y);
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0};
  }
  void Set(int x, int y, const Rgb& c) {
    uint8_t* p = At(x, y);
    auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    p[0] = byte(c[2]);
    p[1] = byte(c[1]);
    p[2] = byte(c[0]);
  }
  // Every texel from f(x, y), x and y in GL order.
  static Picture Make(int w, int h, const std::function<Rgb(int, int)>& f) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.Set(x, y, f(x, y));
    return p;
  }
  // The same bytes as a file: the file's top row is the last GL row.
  bool Save(const std::string& path) const {
    return shadetest::WritePicture(path, width, height, 24, [this](int x, int yTop) {
      const uint8_t* p = At(x, height - 1 - yTop);
      return std::vector<uint8_t>{p[0], p[1], p[2]};
    });
  }
};

// GL_LINEAR with clamp-to-edge at texture coordinates (s, t).
inline Rgb Sample(const Picture& p, double s, double t) {
  const double u = s * p.width - 0.5, v = t * p.height - 0.5;
  const double fu = std::floor(u), fv = std::floor(v);
  const double a = u - fu, b = v - fv;
  auto clampX = [&](double i) { return static_cast<int>(std::clamp(i, 0.0, p.width - 1.0)); };
  auto clampY = [&](double i) { return static_cast<int>(std::clamp(i, 0.0, p.height - 1.0)); };
  const int x0 = clampX(fu), x1 = clampX(fu + 1), y0 = clampY(fv), y1 = clampY(fv + 1);
  const Rgb c00 = p.Texel(x0, y0), c10 = p.Texel(x1, y0), c01 = p.Texel(x0, y1), c11 = p.Texel(x1, y1);
  Rgb out;
  for (int k = 0; k < 3; ++k) {
    out[k] = (c00[k] * (1 - a) + c10[k] * a) * (1 - b) + (c01[k] * (1 - a) + c11[k] * a) * b;
  }
  return out;
}

// The texture coordinate of pixel (x, y) of a width x height target.
inline double Centre(int i, int size) { return (i + 0.5) / size; }

// Applies f to every texel of in, rounding each result as an 8-bit target does.
inline Picture Map(const Picture& in, const std::function<Rgb(const Rgb&, int, int)>& f) {
  return Picture::Make(in.width, in.height, [&](int x, int y) { return f(in.Texel(x, y), x, y); });
}

// Largest difference of any byte (padding ignored).
inline int MaxDifference(const Picture& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  const int stride = texeltest::Stride(24, a.width);
  for (int y = 0; y < a.height; ++y)
    for (int i = 0; i < 3 * a.width; ++i) {
      const size_t at = static_cast<size_t>(y) * stride + i;
      worst = std::max(worst, std::abs(static_cast<int>(a.bgr[at]) - static_cast<int>(b[at])));
    }
  return worst;
}

// A picture of w x h with a smooth, non-linear pattern per channel (seeded), for fixtures.
inline Picture Pattern(int w, int h, int seed) {
  return Picture::Make(w, h, [&](int x, int y) {
    const double s = (x + 0.5) / w, t = (y + 0.5) / h;
    return Rgb{0.5 + 0.45 * std::sin(2.1 * s + 1.3 * t + seed), 0.5 + 0.45 * std::cos(1.7 * s * t + 0.7 * seed),
               0.5 + 0.45 * std::sin(3.0 * t - 1.1 * s + 2.0 * seed)};
  });
}

// Smooth ramps through the colour cube: red across, green up, blue along the diagonal and back.
inline Picture Gradients(int w, int h) {
  return Picture::Make(w, h, [&](int x, int y) {
    const double s = x / (w - 1.0), t = y / (h - 1.0);
    return Rgb{s, t, 0.5 + 0.5 * std::cos(3.0 * (s + t))};
  });
}

// The synthetic camera's picture: red, green, blue and white quarters with a black bar across the
// middle band, their edges softened over a few pixels as the camera's MJPEG decode leaves them.
inline Picture CameraPattern(int w, int h) {
  auto colourAt = [&](double x, double yTop) {
    const bool left = x < w / 2.0, top = yTop < h / 2.0;
    Rgb c = top ? (left ? Rgb{1, 0, 0} : Rgb{0, 1, 0}) : (left ? Rgb{0, 0, 1} : Rgb{1, 1, 1});
    if (yTop >= h * 3 / 8.0 && yTop < h * 5 / 8.0 && x >= w * 0.3 && x < w * 0.3 + w / 16.0) c = {0, 0, 0};
    return c;
  };
  return Picture::Make(w, h, [&](int x, int y) {
    Rgb sum{0, 0, 0};
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const Rgb c = colourAt(x + 0.5 + dx, h - 1 - y + 0.5 + dy);
        for (int k = 0; k < 3; ++k) sum[k] += c[k] / 25.0;
      }
    return sum;
  });
}

// The pictures a buffer operation is held to its texture pass on: the gradients, the camera's
// picture, the smooth pattern and noise (every corner of the colour cube, neighbours unrelated).
inline std::vector<std::pair<std::string, Picture>> PassPictures(int w = 160, int h = 120) {
  Picture noise(w, h);
  noise.bgr = texeltest::RandomBytes(noise.bgr.size(), 67);
  return {
      {"gradients", Gradients(w, h)}, {"camera", CameraPattern(w, h)}, {"pattern", Pattern(w, h, 4)}, {"noise", noise}};
}

// The two pictures agree within `tolerance` on every channel of at least `share` of the pixels.
inline ::testing::AssertionResult MostlyWithin(const Picture& a, const std::vector<uint8_t>& b, int tolerance = 2,
                                               double share = 0.999) {
  const int stride = texeltest::Stride(24, a.width);
  int off = 0, worst = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      int pixelWorst = 0;
      for (int k = 0; k < 3; ++k) {
        const size_t at = static_cast<size_t>(y) * stride + 3 * x + k;
        pixelWorst = std::max(pixelWorst, std::abs(static_cast<int>(a.bgr[at]) - static_cast<int>(b[at])));
      }
      worst = std::max(worst, pixelWorst);
      off += pixelWorst > tolerance;
    }
  const int pixels = a.width * a.height;
  if (off <= pixels * (1.0 - share)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << off << " of " << pixels << " pixels differ by more than " << tolerance
                                       << " (worst " << worst << ")";
}

// One draw of filter over input into a target of the same size; the target's bytes.
inline std::vector<uint8_t> Draw(CGPUBase& filter, const Picture& input) {
  const GLuint texture = shadetest::MakeTexture(input.bgr, input.width, input.height);
  shadetest::Target target(input.width, input.height);
  std::vector<uint8_t> out = target.Render([&] { filter.Draw(texture, false); });
  glDeleteTextures(1, &texture);
  return out;
}

// The filter's buffer operation gives what its texture pass draws on each of the pass pictures.
inline ::testing::AssertionResult PassesAgree(CGPUBase& filter) {
  for (const auto& [name, picture] : PassPictures()) {
    Picture buffered = picture;
    filter.ProcessBuffer(buffered.bgr.data(), picture.width, picture.height);
    const ::testing::AssertionResult agree = MostlyWithin(buffered, Draw(filter, picture));
    if (!agree) return ::testing::AssertionFailure() << name << ": " << agree.message();
  }
  return ::testing::AssertionSuccess();
}

inline bool AnyLineHas(const std::vector<std::string>& lines, const std::string& a, const std::string& b = "") {
  for (const std::string& line : lines) {
    if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
  }
  return false;
}

// Whether an ERROR line naming text was logged.
inline bool ErrorLogged(shadetest::LogCapture& log, const std::string& text) {
  return AnyLineHas(log.Lines(), "[ERROR]", text);
}

// ----- the filters' arithmetic -----

struct RgbParams {
  double red = 0, green = 0, blue = 0, contrast = 1, luminance = 0, gamma = 1;
};
inline Rgb RgbAdjust(Rgb c, const RgbParams& p) {
  if (std::fabs(p.red) > 1e-5 || std::fabs(p.green) > 1e-5 || std::fabs(p.blue) > 1e-5) {
    c[0] += p.red;
    c[1] += p.green;
    c[2] += p.blue;
  }
  for (double& v : c) {
    if (std::fabs(p.contrast - 1) > 1e-5) v = (v - 0.5) * p.contrast + 0.5;
    if (std::fabs(p.luminance) > 1e-5) v += p.luminance;
    if (std::fabs(p.gamma - 1) > 1e-5) v = std::pow(std::max(v, 0.0), p.gamma);
  }
  return c;
}

inline Rgb YiqAdjust(const Rgb& c, double hue, double temperature, double tint) {
  const double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  double i = 0.596 * c[0] - 0.274 * c[1] - 0.322 * c[2];
  double q = 0.212 * c[0] - 0.523 * c[1] + 0.311 * c[2];
  if (std::fabs(hue) > 1e-6) {
    const double angle = std::atan2(q, i) - hue, length = std::hypot(i, q);
    i = length * std::cos(angle);
    q = length * std::sin(angle);
  }
  q = std::clamp(q + tint * 0.05226, -0.5226, 0.5226);
  const Rgb rgb{y + 0.956 * i + 0.621 * q, y - 0.272 * i - 0.647 * q, y - 1.105 * i + 1.702 * q};
  const Rgb warm{0.93, 0.54, 0.0};
  Rgb out;
  for (int k = 0; k < 3; ++k) {
    const double blended = rgb[k] < 0.5 ? 2 * rgb[k] * warm[k] : 1 - 2 * (1 - rgb[k]) * (1 - warm[k]);
    out[k] = rgb[k] + (blended - rgb[k]) * temperature;
  }
  return out;
}

inline Rgb Saturate(const Rgb& c, double saturation) {
  const double grey = 0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2];
  return {grey + (c[0] - grey) * saturation, grey + (c[1] - grey) * saturation, grey + (c[2] - grey) * saturation};
}

struct KeyParams {
  Rgb key{0, 0.8, 0};
  double threshold = 0.3, smoothing = 0.1, colorMatch = 0;
};
inline Rgb ChromaKey(const Rgb& c, const Rgb& background, const KeyParams& p) {
  Rgb key = p.key;
  if (p.colorMatch == 1.0 && std::fabs(c[1] - c[0]) > 0.31 && std::fabs(c[1] - c[2]) > 0.31) key = c;
  auto chroma = [](const Rgb& v) {
    const double y = 0.2989 * v[0] + 0.5866 * v[1] + 0.1145 * v[2];
    return std::array<double, 2>{0.7132 * (v[0] - y), 0.5647 * (v[2] - y)};
  };
  const auto a = chroma(c), b = chroma(key);
  const double d = std::hypot(a[0] - b[0], a[1] - b[1]);
  const double t =
      p.smoothing > 0 ? std::clamp((d - p.threshold) / p.smoothing, 0.0, 1.0) : (d >= p.threshold ? 1.0 : 0.0);
  const double blend = 1 - t * t * (3 - 2 * t);
  return {c[0] + (background[0] - c[0]) * blend, c[1] + (background[1] - c[1]) * blend,
          c[2] + (background[2] - c[2]) * blend};
}

inline Rgb Lookup(const Rgb& c, const Picture& table) {
  const double n = c[2] * 63.0;
  auto at = [&](double tile) {
    const double column = std::fmod(tile, 8.0), row = std::floor(tile / 8.0);
    return Sample(table, column * 0.125 + 0.5 / 512 + (0.125 - 1.0 / 512) * c[0],
                  row * 0.125 + 0.5 / 512 + (0.125 - 1.0 / 512) * c[1]);
  };
  const Rgb low = at(std::floor(n)), high = at(std::ceil(n));
  const double f = n - std::floor(n);
  return {low[0] + (high[0] - low[0]) * f, low[1] + (high[1] - low[1]) * f, low[2] + (high[2] - low[2]) * f};
}

// Hudson and Sierra: bb is the background sample at the pixel.
inline Rgb Curves(const Rgb& c, const Rgb& bb, const Picture& overlay, const Picture& map) {
  Rgb o;
  for (int k = 0; k < 3; ++k) o[k] = Sample(overlay, bb[k], c[k])[k];
  const double rows[3] = {0.16666, 0.5, 0.83333};
  Rgb out;
  for (int k = 0; k < 3; ++k) out[k] = Sample(map, o[k], rows[k])[k];
  return out;
}

inline Rgb Valencia(const Rgb& c, const Picture& map, const Picture& gradient) {
  const double rows[3] = {0.1666666, 0.5, 0.8333333};
  Rgb m;
  for (int k = 0; k < 3; ++k) m[k] = Sample(map, c[k], rows[k])[k];
  const Rgb s{1.1402 * m[0] - 0.1174 * m[1] - 0.0228 * m[2], -0.0598 * m[0] + 1.0826 * m[1] - 0.0228 * m[2],
              -0.061 * m[0] - 0.1186 * m[1] + 1.1772 * m[2]};
  const double luma = 0.3 * s[0] + 0.59 * s[1] + 0.11 * s[2];
  Rgb out;
  for (int k = 0; k < 3; ++k) out[k] = Sample(gradient, luma, s[k])[k];
  return out;
}

// A 512 x 512 lookup picture whose entry for (r, g, b) is f(r, g, b), laid out as the lookup
// filter reads it (tile k = b x 63 at column k mod 8, row k / 8; r across, g up a tile).
inline Picture LookupTable(const std::function<Rgb(double, double, double)>& f) {
  return Picture::Make(512, 512, [&](int x, int y) {
    const int tile = (y / 64) * 8 + x / 64;
    return f((x % 64) / 63.0, (y % 64) / 63.0, tile / 63.0);
  });
}

}  // namespace colourref
