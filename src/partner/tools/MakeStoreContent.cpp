// Writes the store's items a first start offers without a server: for every effect list (scenes,
// widgets, dress parts, gestures, sounds, animations, game backgrounds, subtitle templates, and the
// board's Common list) the list file and, per item, its thumbnail and package, in the forms the pages
// read: Flash movies (scenes that frame the picture and widgets of a shape, each a picture with alpha
// on a clear stage; animations of pictures with alpha that move, grow and fade over a clear stage),
// face-kit bundles (PNG pictures the kit draws centred on the face), tones as WAV files, animation
// and template archives holding their configuration, and background pictures. The board's own key
// list stays empty: its first use fills it from Common.
// Usage: MakeStoreContent <content folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "DrawPicture.h"
#include "SwfFixture.h"
#include "ZipWriter.h"
#include "swfhost/SwfHeader.h"
#include "win32/base.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Item {
  const char* name;
  const char* showName;
  uint32_t colour;  // 0xRRGGBB
  int width;        // stage, bundle or picture size
  int height;
};

uint32_t Mix(uint32_t colour, double towardsWhite) {
  auto part = [&](int shift) {
    const double c = (colour >> shift) & 255;
    return static_cast<uint32_t>(std::lround(c + (255.0 - c) * towardsWhite)) << shift;
  };
  return part(16) | part(8) | part(0);
}

// A thumbnail: the item's colour on a dark tile, lighter towards the top, with a frame; the shape
// says what kind of item it is.
enum class Mark { kBlock, kFrame, kRing, kNote, kStar };
bool Thumbnail(const std::string& path, uint32_t colour, Mark mark, int w = 96, int h = 72) {
  return Draw(path, w, h, [&](int x, int y) -> uint32_t {
    if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return 0xFF000000 | Mix(colour, 0.55);
    const double dx = x - w / 2.0, dy = y - h / 2.0, r = std::sqrt(dx * dx + dy * dy);
    bool inside = false;
    switch (mark) {
      case Mark::kBlock:
        inside = std::abs(dx) < 30 && std::abs(dy) < 20;
        break;
      case Mark::kFrame:
        inside = std::abs(dx) < 30 && std::abs(dy) < 20 && (std::abs(dx) > 22 || std::abs(dy) > 12);
        break;
      case Mark::kRing:
        inside = r < 24 && r > 12;
        break;
      case Mark::kNote:
        inside = (r < 10 && dy > 0) || (dx > 6 && dx < 10 && dy > -22 && dy < 2) ||
                 (dy > -22 && dy < -16 && dx > 6 && dx < 20);
        break;
      case Mark::kStar: {
        const double angle = std::atan2(dy, dx);
        inside = r < 14 + 10 * std::cos(5 * angle);
        break;
      }
    }
    if (inside) return 0xFF000000 | Mix(colour, 0.1 * y / h);
    return 0xFF000000 | Mix(0x202428, 0.08 * (h - y) / h);
  });
}

// A face-kit bundle: a picture with alpha the kit lays over the face, a disc of the item's colour
// with a lighter rim, its size the item's size.
bool Bundle(const std::string& path, const Item& item) {
  const double cx = item.width / 2.0, cy = item.height / 2.0;
  // The picture writer goes by the name's extension: the PNG is written under a ".png" name first.
  const std::string png = path + ".png";
  const bool drawn = Draw(png, item.width, item.height, [&](int x, int y) -> uint32_t {
    const double dx = (x + 0.5 - cx) / cx, dy = (y + 0.5 - cy) / cy, r = std::sqrt(dx * dx + dy * dy);
    if (r > 1.0) return 0;
    return 0xFF000000 | (r > 0.85 ? Mix(item.colour, 0.5) : item.colour);
  });
  std::error_code error;
  std::filesystem::rename(png, path, error);
  return drawn && !error;
}

// A game background: the colour with a darker band along the bottom.
bool Background(const std::string& path, const Item& item) {
  return Draw(path, item.width, item.height, [&](int, int y) -> uint32_t {
    if (y < item.height * 3 / 4) return 0xFF000000 | item.colour;
    auto half = [&](int shift) { return (((item.colour >> shift) & 255) / 2) << shift; };
    return 0xFF000000 | half(16) | half(8) | half(0);
  });
}

// A template's thumbnail, as wide as the template window's cells: its bar with a line of its text
// colour.
bool TemplateThumbnail(const std::string& path, uint32_t bar, uint32_t text) {
  return Draw(path, 120, 60, [&](int x, int y) -> uint32_t {
    if (y < 15 || y >= 45) return 0;
    return 0xFF000000 | ((y >= 27 && y < 33 && x >= 20 && x < 100) ? text : bar);
  });
}

// 16-bit PCM WAV, 44100 Hz stereo, the same sample on both channels.
bool Wave(const std::string& path, const std::vector<int16_t>& samples) {
  std::string bytes;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    bytes.push_back(static_cast<char>(v));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 4);
  bytes += "RIFF";
  put32(36 + data);
  bytes += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  bytes += "data";
  put32(data);
  for (int16_t s : samples) {
    put16(static_cast<uint16_t>(s));
    put16(static_cast<uint16_t>(s));
  }
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Notes (Hz, seconds) one after another, each with a short fade in and out so nothing clicks.
std::vector<int16_t> Tune(const std::vector<std::pair<double, double>>& notes) {
  std::vector<int16_t> samples;
  for (const auto& [hz, seconds] : notes) {
    const int count = static_cast<int>(seconds * 44100);
    const int fade = std::min(count / 4, 441);
    for (int i = 0; i < count; ++i) {
      const double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(count - i) / fade});
      samples.push_back(static_cast<int16_t>(std::lround(12000.0 * envelope * std::sin(2 * kPi * hz * i / 44100.0))));
    }
  }
  return samples;
}

struct Sound {
  const char* name;
  const char* showName;
  uint32_t colour;
  std::vector<std::pair<double, double>> notes;
};

using ziptest::WriteZip;

// A movie of one picture with alpha over a clear stage of the item's size: the picture is a
// lossless bitmap filling a shape placed at the stage's corner, which the movie host draws.
std::vector<uint8_t> PictureMovie(const Item& item, int frames, const std::function<uint32_t(int, int)>& argbAt) {
  swftest::Bitmap art{item.width, item.height, {}};
  art.argb.reserve(static_cast<size_t>(item.width) * static_cast<size_t>(item.height));
  for (int y = 0; y < item.height; ++y) {
    for (int x = 0; x < item.width; ++x) art.argb.push_back(argbAt(x, y));
  }
  return swftest::MovieBuilder(item.width, item.height, 20 * 256, frames)
      .Background(kSwfClearStageColour)
      .DefineBitmap(1, art)
      .DefineBitmapShape(2, 1, item.width, item.height)
      .PlaceAt(1, 2, 0, 0)
      .Bytes('F');
}

// The colour with a coverage: how much of a pixel lies inside a shape whose edge is `distance`
// pixels away (positive inside), so that edges are smooth.
uint32_t Covered(uint32_t rgb, double distance) {
  const double alpha = std::clamp(distance + 0.5, 0.0, 1.0);
  return static_cast<uint32_t>(std::lround(alpha * 255)) << 24 | rgb;
}

uint32_t Darker(uint32_t colour, double by) {
  auto part = [&](int shift) {
    return static_cast<uint32_t>(std::lround(((colour >> shift) & 255) * (1.0 - by))) << shift;
  };
  return part(16) | part(8) | part(0);
}

// A scene: a band of the item's colour round the stage with a darker rim and lights along it; its
// inner edge (straight, wavy or scalloped by style) has rounded corners and fades into the clear
// middle, where the picture shows.
uint32_t SceneArt(const Item& item, int style, int x, int y) {
  const int w = item.width, h = item.height, band = 40;
  const double px = x + 0.5, py = y + 0.5;
  // Distance into the band from the clear middle, a rounded rectangle.
  const double radius = 36, hx = w / 2.0 - band - radius, hy = h / 2.0 - band - radius;
  const double qx = std::max(std::abs(px - w / 2.0) - hx, 0.0), qy = std::max(std::abs(py - h / 2.0) - hy, 0.0);
  double depth = std::hypot(qx, qy) - radius;
  // The inner edge follows the band: along it runs y beside the sides, x along the top and bottom.
  const double along = std::abs(px - w / 2.0) / (w / 2.0) > std::abs(py - h / 2.0) / (h / 2.0) ? py : px;
  if (style == 1) depth += 6 * std::sin(along / 18.0);                            // waves
  if (style == 2) depth += 8 * std::abs(std::sin(along / 24.0 * kPi / 2.0)) - 4;  // scallops
  if (depth <= -6) return 0;
  const double toSide = std::min(px, w - px), toTopOrBottom = std::min(py, h - py);
  const double edge = std::min(toSide, toTopOrBottom);
  uint32_t colour = edge < 5 ? Darker(item.colour, 0.35) : item.colour;
  // Lights on the band's middle line, every 64 pixels along it, none in the corners.
  const double middle = band / 2.0;
  const double run = toSide < toTopOrBottom ? py : px, length = toSide < toTopOrBottom ? h : w;
  if (std::abs(edge - middle) < 8 && run > band && run < length - band) {
    const double phase = std::fmod(run, 64.0) - 32.0;
    if (std::hypot(phase, edge - middle) < 7) colour = Mix(item.colour, 0.65);
  }
  // The last six pixels towards the middle fade out.
  return static_cast<uint32_t>(std::lround(std::clamp((depth + 6) / 6, 0.0, 1.0) * 255)) << 24 | colour;
}

enum class Prop { kSun, kLeaf, kBerries };

// A widget: a shape of the item's colour on a clear stage, with a lighter detail.
uint32_t PropArt(const Item& item, Prop prop, int x, int y) {
  const double px = x + 0.5 - item.width / 2.0, py = y + 0.5 - item.height / 2.0;
  const uint32_t light = Mix(item.colour, 0.55);
  switch (prop) {
    case Prop::kSun: {
      // A disc with ten rays round it.
      const double r = std::hypot(px, py), angle = std::atan2(py, px);
      if (r < 28.5) return Covered(r > 22 ? light : item.colour, 28 - r);
      const double ray = std::abs(std::remainder(angle, 2 * kPi / 10)) * r;  // off the ray's middle
      if (r > 32 && r < 43) return Covered(item.colour, std::min({4 - ray, r - 32, 43 - r}));
      return 0;
    }
    case Prop::kLeaf: {
      // Two arcs meeting in points on the diagonal, with a lighter middle vein.
      const double u = (px + py) / std::sqrt(2.0), v = (py - px) / std::sqrt(2.0);
      const double bulge = 26, reach = 52, round = (reach * reach - bulge * bulge) / (2 * bulge);
      const double inside = round + bulge - std::hypot(u, std::abs(v) + round);
      if (inside <= -0.5 || std::abs(u) > reach) return 0;
      return Covered(std::abs(v) < 2 && std::abs(u) < reach - 8 ? light : item.colour, inside);
    }
    case Prop::kBerries: {
      // Three berries in a row, each with a shine.
      double best = -1e9;
      uint32_t colour = item.colour;
      for (const double cx : {-60.0, 0.0, 60.0}) {
        const double r = std::hypot(px - cx, py), inside = 26 - r;
        if (inside > best) {
          best = inside;
          colour = std::hypot(px - cx + 9, py + 9) < 6 ? light : item.colour;
        }
      }
      return best > -0.5 ? Covered(colour, best) : 0;
    }
  }
  return 0;
}

// A colour of a package's configuration. The configuration reader packs "R" into the lowest byte of
// the colour, where the subtitle renderer reads blue: the components are written so that the
// renderer shows the colour meant.
Json::Value Colour(uint32_t rgb) {
  rgb = (rgb & 0x00FF00) | (rgb >> 16 & 0xFF) | (rgb & 0xFF) << 16;
  Json::Value c;
  c["R"] = (rgb >> 16) & 255;
  c["G"] = (rgb >> 8) & 255;
  c["B"] = rgb & 255;
  return c;
}

// The movement of an element inside its width x height rectangle: still, or rolling in from the
// right and around again (as the plain template does) at 60 pixels a second.
Json::Value Moving(int width, int height, bool rolling = false) {
  Json::Value moving;
  moving["moving_rect"]["left"] = 0;
  moving["moving_rect"]["top"] = 0;
  moving["moving_rect"]["right"] = width;
  moving["moving_rect"]["bottom"] = height;
  moving["start_pos"]["x"] = 0;
  moving["start_pos"]["y"] = 0;
  moving["direction"] = rolling ? 2 : 0;
  moving["speed_in_pixels_per_sec"] = rolling ? 60 : 0;
  moving["is_cyclically_moving"] = rolling;
  return moving;
}

Json::Value Font(int size, uint32_t colour) {
  Json::Value font;
  font["face"] = "";
  font["face_size"] = size;
  font["bold"] = true;
  font["font_color"]["color"] = Colour(colour);
  font["font_color"]["color2"] = Colour(colour);
  font["font_color"]["opacity"] = 100;
  font["font_color"]["opacity2"] = 100;
  font["font_color"]["gradient_dir"] = 0;
  return font;
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

// ---- animations: pictures with alpha that move, grow and fade over a clear stage --------------

// Four seconds at 20 frames a second: long enough to be seen, short enough for a live moment.
constexpr int kAnimationFrames = 80;

// Where a picture stands in one frame: its centre on the stage, its size against its own, its turn
// (radians, clockwise) and its opacity.
struct Pose {
  double x = 0, y = 0, scale = 1, turn = 0, alpha = 1;
};

// A picture of width x height whose pixels a function gives from the offset of the pixel's centre
// to the picture's centre; each pixel is the mean of 4 x 4 samples, so that edges are smooth. The
// function gives 0xAARRGGBB, 0 outside the drawing.
swftest::Bitmap Picture(int width, int height, const std::function<uint32_t(double, double)>& argbAt) {
  swftest::Bitmap art{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double a = 0, r = 0, g = 0, b = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const uint32_t p = argbAt(x + (sx + 0.5) / 4 - width / 2.0, y + (sy + 0.5) / 4 - height / 2.0);
          const double alpha = (p >> 24) / 255.0;
          a += alpha;
          r += alpha * ((p >> 16) & 255), g += alpha * ((p >> 8) & 255), b += alpha * (p & 255);
        }
      }
      if (a <= 0) {
        art.argb.push_back(0);
        continue;
      }
      auto part = [&](double c, int shift) { return static_cast<uint32_t>(std::lround(c / a)) << shift; };
      art.argb.push_back(static_cast<uint32_t>(std::lround(a / 16 * 255)) << 24 | part(r, 16) | part(g, 8) |
                         part(b, 0));
    }
  }
  return art;
}

uint32_t Opaque(uint32_t rgb, double alpha = 1.0) {
  return static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)) << 24 | rgb;
}

// A heart, 56 x 50, with a lighter shine at its upper left.
swftest::Bitmap Heart(uint32_t colour) {
  return Picture(56, 50, [&](double px, double py) -> uint32_t {
    const double u = px / 21.0, v = 0.115 - py / 21.0;  // the curve spans v from -1 to 1.23
    const double f = std::pow(u * u + v * v - 1, 3) - u * u * v * v * v;
    if (f > 0) return 0;
    return Opaque(std::hypot(px + 11, py + 10) < 5 ? Mix(colour, 0.6) : colour);
  });
}

// A five-pointed star, 48 x 48, with a lighter heart.
swftest::Bitmap Star(uint32_t colour) {
  return Picture(48, 48, [&](double px, double py) -> uint32_t {
    // Inside the star: the edge between a point (radius 23) and the notch beside it (radius 9.5).
    const double r = std::hypot(px, py), angle = std::atan2(px, -py);
    const double sector = 2 * kPi / 5, off = std::abs(std::remainder(angle, sector)) / (sector / 2);
    const double edge = 23 * 9.5 / (9.5 + (23 - 9.5) * off);
    if (r > edge) return 0;
    return Opaque(r < 5 ? Mix(colour, 0.7) : colour);
  });
}

// A ribbon, 28 x 72: a wavy strip with a lighter edge.
swftest::Bitmap Ribbon(uint32_t colour) {
  return Picture(28, 72, [&](double px, double py) -> uint32_t {
    const double middle = 6 * std::sin(py / 72.0 * 2 * kPi);
    const double off = px - middle;
    if (std::abs(off) > 7 || std::abs(py) > 34) return 0;
    return Opaque(off < -4.5 ? Mix(colour, 0.5) : colour);
  });
}

// A bubble, 44 x 44: a ring of the colour round a faint middle, with a shine.
swftest::Bitmap Bubble(uint32_t colour) {
  return Picture(44, 44, [&](double px, double py) -> uint32_t {
    const double r = std::hypot(px, py);
    if (r > 21) return 0;
    if (std::hypot(px + 8, py + 8) < 4) return Opaque(0xFFFFFF, 0.9);
    if (r > 17.5) return Opaque(colour);
    return Opaque(Mix(colour, 0.6), 0.18);
  });
}

// A spark of a burst, 18 x 18: a disc with a lighter core.
swftest::Bitmap Spark(uint32_t colour) {
  return Picture(18, 18, [&](double px, double py) -> uint32_t {
    const double r = std::hypot(px, py);
    if (r > 8) return 0;
    return Opaque(r < 3 ? Mix(colour, 0.7) : colour);
  });
}

// The flash of a burst, 64 x 64: eight rays, fainter towards their ends.
swftest::Bitmap Flash(uint32_t colour) {
  return Picture(64, 64, [&](double px, double py) -> uint32_t {
    const double r = std::hypot(px, py), angle = std::atan2(py, px);
    const double ray = std::abs(std::remainder(angle, 2 * kPi / 8)) * r;
    if (r > 31 || (ray > 3.5 && r > 9)) return 0;
    return Opaque(Mix(colour, 0.5), 0.9 * (1 - r / 32));
  });
}

// The same sequence of numbers in [0, 1) at every run.
class Dice {
 public:
  explicit Dice(uint32_t seed) : state_(seed) {}
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) / 16777216.0;
  }
  double In(double low, double high) { return low + (high - low) * Next(); }

 private:
  uint32_t state_;
};

// A movie of pictures over a clear stage of the item's size. Each appearance of a picture stands at
// a depth of its own from its first frame to the frame before its last, where it goes: placed, then
// moved every frame, with a colour transform for its opacity. The last frame is empty.
class AnimationMovie {
 public:
  explicit AnimationMovie(const Item& item) : m_builder(item.width, item.height, 20 * 256, kAnimationFrames) {
    m_builder.Background(kSwfClearStageColour);
  }
  // The shape showing the picture.
  uint16_t Define(const swftest::Bitmap& picture) {
    const uint16_t bitmap = m_nextId++, shape = m_nextId++;
    m_builder.DefineBitmap(bitmap, picture).DefineBitmapShape(shape, bitmap, picture.width, picture.height);
    m_sizes.resize(shape + 1u);
    m_sizes[shape] = {picture.width, picture.height};
    return shape;
  }
  // The shape from frame `from` to frame `to` (kept before the last frame), posed at each frame
  // by pose(t), t running from 0 to 1 over its frames.
  void Appear(uint16_t shape, int from, int to, std::function<Pose(double)> pose) {
    to = std::min(to, kAnimationFrames - 1);
    if (from < to) m_appearances.push_back({shape, from, to, std::move(pose)});
  }
  std::vector<uint8_t> Bytes() {
    for (int frame = 0; frame < kAnimationFrames; ++frame) {
      for (size_t i = 0; i < m_appearances.size(); ++i) {
        const Appearance& a = m_appearances[i];
        const auto depth = static_cast<uint16_t>(i + 1);
        if (frame == a.to) m_builder.Remove(depth);
        if (frame < a.from || frame >= a.to) continue;
        const Pose pose = a.pose(a.to - a.from > 1 ? (frame - a.from) / double(a.to - a.from - 1) : 0.0);
        const swftest::Matrix at = Placed(a.shape, pose);
        const swftest::Tint tint = swftest::Fade(std::clamp(pose.alpha, 0.0, 1.0));
        if (frame == a.from) {
          m_builder.Place(depth, a.shape, at, tint);
        } else {
          m_builder.Move(depth, at, &tint);
        }
      }
      m_builder.ShowFrame();
    }
    return m_builder.Bytes('F');
  }

 private:
  struct Appearance {
    uint16_t shape;
    int from, to;
    std::function<Pose(double)> pose;
  };
  // The shape (drawn from its top-left corner) turned and scaled about its centre, the centre at the
  // pose's point; in twips.
  swftest::Matrix Placed(uint16_t shape, const Pose& pose) const {
    const double c = std::cos(pose.turn) * pose.scale, s = std::sin(pose.turn) * pose.scale;
    const double cx = m_sizes[shape].first * 10.0, cy = m_sizes[shape].second * 10.0;
    return swftest::Matrix{c,
                           s,
                           -s,
                           c,
                           static_cast<int>(std::lround(pose.x * 20 - (c * cx - s * cy))),
                           static_cast<int>(std::lround(pose.y * 20 - (s * cx + c * cy)))};
  }
  swftest::MovieBuilder m_builder;
  uint16_t m_nextId = 1;
  std::vector<std::pair<int, int>> m_sizes;
  std::vector<Appearance> m_appearances;
};

// Fades out over the last `share` of t.
double FadeOut(double t, double share) { return t < 1 - share ? 1.0 : (1 - t) / share; }

// Hearts rise from the lower part of the stage, swaying, growing, and fade near the top.
std::vector<uint8_t> HeartsMovie(const Item& item) {
  AnimationMovie movie(item);
  const uint16_t heart = movie.Define(Heart(item.colour));
  Dice dice(7);
  const double w = item.width, h = item.height;
  for (int k = 0; k < 16; ++k) {
    const int from = std::max(0, k * 3 - 6);
    const double x0 = w * (0.08 + 0.84 * ((k * 5) % 16) / 15.0), phase = dice.In(0, 2 * kPi);
    const double y0 = h * dice.In(0.7, 0.9);
    movie.Appear(heart, from, from + 34, [=](double t) {
      return Pose{x0 + 16 * std::sin(phase + 3 * kPi * t), y0 - t * (y0 + 30), 0.8 + 0.6 * t,
                  0.25 * std::sin(phase + 2 * kPi * t), FadeOut(t, 0.25)};
    });
  }
  return movie.Bytes();
}

// Stars twinkle in over the stage: each grows and turns, drifts down a little and fades.
std::vector<uint8_t> StarsMovie(const Item& item) {
  AnimationMovie movie(item);
  const uint16_t star = movie.Define(Star(item.colour));
  Dice dice(11);
  for (int k = 0; k < 18; ++k) {
    const int from = std::max(0, k * 3 - 6);
    const double x0 = dice.In(0.1, 0.9) * item.width, y0 = dice.In(0.08, 0.75) * item.height;
    const double spin = (k % 2 ? 1 : -1) * dice.In(0.8, 1.6) * kPi;
    movie.Appear(star, from, from + 30, [=](double t) {
      const double grow = t < 0.5 ? 0.35 + 1.3 * t : 1.0 - 0.6 * (t - 0.5);
      return Pose{x0, y0 + 30 * t, grow, spin * t, FadeOut(t, 0.3)};
    });
  }
  return movie.Bytes();
}

// Ribbons of two shades fall through the stage, swaying and spinning, and fade as they fall.
std::vector<uint8_t> ConfettiMovie(const Item& item) {
  AnimationMovie movie(item);
  const uint16_t ribbons[2] = {movie.Define(Ribbon(item.colour)), movie.Define(Ribbon(Mix(item.colour, 0.45)))};
  Dice dice(3);
  const double h = item.height;
  for (int k = 0; k < 44; ++k) {
    const int from = (k * 7) % 48;
    const double x0 = dice.In(0.03, 0.97) * item.width, y0 = dice.In(-0.08, 0.35) * h;
    const double spin = (k % 2 ? 1 : -1) * dice.In(1.0, 2.5) * kPi, phase = dice.In(0, 2 * kPi);
    movie.Appear(ribbons[k % 3 == 2 ? 1 : 0], from, from + 30, [=](double t) {
      return Pose{x0 + 18 * std::sin(phase + 2 * kPi * t), y0 + t * 0.6 * h, 1.0, phase + spin * t, FadeOut(t, 0.4)};
    });
  }
  return movie.Bytes();
}

// Bubbles rise from below, growing as they go, and burst (grow fast and fade) at the end.
std::vector<uint8_t> BubblesMovie(const Item& item) {
  AnimationMovie movie(item);
  const uint16_t bubble = movie.Define(Bubble(item.colour));
  Dice dice(5);
  const double h = item.height;
  for (int k = 0; k < 18; ++k) {
    const int from = std::max(0, k * 3 - 6);
    const double x0 = dice.In(0.08, 0.92) * item.width, y0 = dice.In(0.6, 0.92) * h;
    const double phase = dice.In(0, 2 * kPi), rise = dice.In(0.45, 0.75) * h;
    movie.Appear(bubble, from, from + 34, [=](double t) {
      const double burst = t < 0.85 ? 0.0 : (t - 0.85) / 0.15;
      return Pose{x0 + 10 * std::sin(phase + 3 * kPi * t), y0 - rise * t, 0.55 + 0.6 * t + 0.5 * burst, 0.0, 1 - burst};
    });
  }
  return movie.Bytes();
}

// Bursts one after another: a flash at the burst's middle, and sparks flying out and fading.
std::vector<uint8_t> FireworksMovie(const Item& item) {
  AnimationMovie movie(item);
  const uint16_t spark = movie.Define(Spark(item.colour)), flash = movie.Define(Flash(item.colour));
  Dice dice(13);
  for (const int from : {0, 16, 32, 48}) {
    const double cx = dice.In(0.2, 0.8) * item.width, cy = dice.In(0.25, 0.6) * item.height;
    const double reach = dice.In(80, 110);
    movie.Appear(flash, from, from + 10, [=](double t) { return Pose{cx, cy, 0.5 + 1.2 * t, 0.0, 1 - t}; });
    for (int k = 0; k < 14; ++k) {
      const double angle = 2 * kPi * k / 14 + 0.2;
      movie.Appear(spark, from, from + 28, [=](double t) {
        const double out = reach * (1 - (1 - t) * (1 - t));  // fast, then slowing
        return Pose{cx + out * std::cos(angle), cy + out * std::sin(angle) + 25 * t * t, 1.0 - 0.4 * t, 0.0,
                    FadeOut(t, 0.5)};
      });
    }
  }
  return movie.Bytes();
}

// An animation package: one movie played once over the output.
std::string AnimationConfig(const Item& item) {
  Json::Value root;
  root["config"]["version"] = "1";
  root["config"]["product"] = "";
  Json::Value entry;
  entry["play_times"] = 1;
  entry["flash"]["file"] = std::string(item.name) + ".swf";
  entry["flash"]["is_cyclically_playing"] = false;
  entry["flash"]["moving_info"] = Moving(item.width, item.height);
  root["flash_subtitle"].append(entry);
  return JsonText(root);
}

bool Animation(const std::string& folder, const Item& item, const std::vector<uint8_t>& movie) {
  return WriteZip(folder + item.name + ".zip",
                  {{"config.json", AnimationConfig(item)},
                   {std::string(item.name) + ".swf", std::string(movie.begin(), movie.end())}});
}

// A subtitle template: the single-line subtitle in the item's text colour on a bar of its colour.
bool Template(const std::string& folder, const Item& item, uint32_t textColour) {
  Json::Value root;
  root["config"]["version"] = "1";
  Json::Value entry;
  entry["play_times"] = 0;
  entry["subtitle"]["text"] = "";
  entry["subtitle"]["font_info"] = Font(item.height / 2, textColour);
  // Rolling text enters at the right edge: it must move to be seen.
  entry["subtitle"]["moving_info"] = Moving(item.width, item.height, true);
  entry["bkground"]["color"] = Colour(item.colour);
  entry["bkground"]["opacity"] = 100;
  entry["bkground"]["is_overspread"] = false;
  root["flash_subtitle"].append(entry);
  return WriteZip(folder + item.name + ".zip", {{std::string(item.name) + "/config.json", JsonText(root)}});
}

class ListWriter {
 public:
  ListWriter(std::string root, const char* key, const char* folder)
      : m_root(std::move(root)), m_key(key), m_folder(folder) {
    m_list["config"]["version"] = "1";
    m_list["config"]["product"] = "";
    m_list[m_key]["data"] = Json::Value(Json::arrayValue);
    Win32CreateDirectories(Folder());
  }
  // The folder of the list's packages and thumbnails.
  std::string Folder() const {
    std::string folder = m_folder;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return m_root + "/" + folder;
  }
  void Add(const char* name, const char* showName, const std::string& effect) {
    Json::Value entry;
    entry["name"] = name;
    entry["showName"] = showName;
    entry["thumbnail"] = std::string(name) + ".png";  // every thumbnail is named after its item
    entry["effect"] = effect;
    entry["path"] = m_folder;
    m_list[m_key]["data"].append(entry);
  }
  bool Write() const {
    Win32CreateDirectories(m_root + "/EffectList");
    std::ofstream out(m_root + "/EffectList/" + m_key + ".json", std::ios::binary);
    out << JsonText(m_list);
    return static_cast<bool>(out);
  }

 private:
  std::string m_root;
  std::string m_key;
  std::string m_folder;
  Json::Value m_list;
};

// ---- the items ---------------------------------------------------------------------------------

// Scenes play over landscape outputs only, whose drawing space for scenes is 640 x 480 at every size.
const Item kScenes[] = {{"scene_sunrise", "朝霞", 0xE0783C, 640, 480},
                        {"scene_lagoon", "泻湖", 0x1C8CA0, 640, 480},
                        {"scene_dusk", "暮色", 0x5A3C9C, 640, 480}};
const Item kWidgets[] = {{"widget_sun", "小太阳", 0xF0C020, 160, 90},
                         {"widget_leaf", "绿叶", 0x38B048, 120, 120},
                         {"widget_berry", "莓果", 0xC82864, 200, 60}};
struct DressList {
  const char* key;
  const char* folder;
  Item items[3];
};
const DressList kDress[] = {
    {"Suite",
     "Effects\\VirtualDress\\Suite\\",
     {{"suite_gold", "金色套装", 0xE0B030, 220, 220},
      {"suite_ice", "冰蓝套装", 0x70C8F0, 180, 180},
      {"suite_rose", "玫瑰套装", 0xE05080, 140, 140}}},
    {"Headwear",
     "Effects\\VirtualDress\\Headwear\\",
     {{"headwear_crown", "王冠", 0xF0D040, 160, 80},
      {"headwear_cap", "帽子", 0x3050C0, 140, 70},
      {"headwear_bow", "蝴蝶结", 0xF070B0, 120, 60}}},
    {"Head",
     "Effects\\VirtualDress\\Head\\",
     {{"head_cat", "猫耳", 0x907060, 200, 120},
      {"head_bunny", "兔耳", 0xF0F0F0, 180, 140},
      {"head_halo", "光环", 0xFFF080, 160, 60}}},
    {"Face",
     "Effects\\VirtualDress\\Face\\",
     {{"face_blush", "腮红", 0xF08080, 150, 100},
      {"face_mask", "面具", 0x404040, 170, 110},
      {"face_paint", "彩绘", 0x40C0A0, 130, 90}}},
    {"Eye",
     "Effects\\VirtualDress\\Eye\\",
     {{"eye_glasses", "眼镜", 0x202020, 160, 50},
      {"eye_stars", "星星眼", 0xFFE040, 140, 44},
      {"eye_hearts", "爱心眼", 0xF03050, 120, 40}}},
    {"Mouth",
     "Effects\\VirtualDress\\Mouth\\",
     {{"mouth_smile", "微笑", 0xE04040, 80, 40},
      {"mouth_beard", "胡子", 0x503020, 110, 50},
      {"mouth_candy", "棒棒糖", 0xF080F0, 60, 60}}},
    {"Gesture",
     "Effects\\Gesture\\",
     {{"gesture_heart", "比心", 0xFF4070, 100, 100},
      {"gesture_ok", "OK", 0x40D060, 90, 90},
      {"gesture_wave", "挥手", 0x4090FF, 80, 80}}},
};
struct SoundList {
  const char* key;
  std::vector<Sound> sounds;
};
const SoundList kSounds[] = {
    {"Mc",
     {{"mc_bell", "铃声", 0xE0A040, {{880, 0.6}, {660, 0.9}}},
      {"mc_welcome", "欢迎", 0x60A0E0, {{523, 0.3}, {659, 0.3}, {784, 0.6}}},
      {"mc_thanks", "感谢", 0xE06080, {{784, 0.3}, {659, 0.3}, {523, 0.6}}}}},
    {"Music",
     {{"music_calm", "舒缓", 0x6080C0, {{392, 0.8}, {440, 0.8}, {494, 0.8}, {523, 1.6}}},
      {"music_bright", "明快", 0xF0B040, {{523, 0.4}, {659, 0.4}, {784, 0.4}, {1047, 0.4}, {784, 0.4}, {659, 0.4}}},
      {"music_march", "进行曲", 0xC04040, {{392, 0.5}, {392, 0.5}, {523, 0.5}, {659, 1.0}, {523, 0.5}}}}},
    {"Ambience",
     {{"ambience_hum", "低鸣", 0x506070, {{110, 2.5}}},
      {"ambience_drone", "风声", 0x70A0B0, {{165, 1.2}, {147, 1.3}}},
      {"ambience_glow", "暖场", 0xC09060, {{220, 1.0}, {247, 1.0}}}}},
    {"Funny",
     {{"funny_boing", "弹簧", 0x90D040, {{300, 0.15}, {450, 0.15}, {600, 0.15}, {900, 0.3}}},
      {"funny_oops", "哎呀", 0xF08040, {{700, 0.25}, {500, 0.25}, {300, 0.5}}},
      {"funny_ding", "叮", 0x40C0F0, {{1319, 0.5}}}}},
};
const Sound kCommonSounds[] = {{"common_applause", "鼓掌", 0xF0A030, {{660, 0.2}, {880, 0.2}, {660, 0.2}, {880, 0.4}}},
                               {"common_cheer", "欢呼", 0x50B0F0, {{523, 0.3}, {784, 0.6}}},
                               {"common_drum", "鼓点", 0xA05030, {{98, 0.3}, {98, 0.3}, {131, 0.6}}}};
struct AnimationItem {
  Item item;
  std::vector<uint8_t> (*movie)(const Item&);
};
const AnimationItem kCommonAnimations[] = {{{"common_hearts", "爱心", 0xF04070, 480, 270}, HeartsMovie},
                                           {{"common_stars", "星光", 0xF0D050, 400, 300}, StarsMovie}};
const AnimationItem kAnimations[] = {{{"anim_confetti", "彩带", 0xF06030, 640, 360}, ConfettiMovie},
                                     {{"anim_bubbles", "泡泡", 0x40B0E0, 480, 320}, BubblesMovie},
                                     {{"anim_fireworks", "烟花", 0xB050E0, 560, 300}, FireworksMovie}};
const Item kGames[] = {{"game_night", "夜空", 0x283C78, 640, 360},
                       {"game_forest", "森林", 0x2C8040, 640, 360},
                       {"game_desert", "沙漠", 0xC89650, 640, 360}};
struct TemplateItem {
  Item item;
  uint32_t text;
};
const TemplateItem kTemplates[] = {{{"template_ocean", "海洋", 0x1460A0, 640, 80}, 0xFFFFFF},
                                   {{"template_sunny", "阳光", 0xF0C030, 640, 80}, 0x302010}};

// The scene and widget stores: flash movies.
bool WriteFlashStores(const std::string& root) {
  bool ok = true;
  ListWriter scenes(root, "Scenes", "Effects\\Scenes\\");
  int style = 0;
  for (const Item& item : kScenes) {
    swftest::WriteFile(scenes.Folder() + item.name + ".swf",
                       PictureMovie(item, 20, [&](int x, int y) { return SceneArt(item, style, x, y); }));
    ok = Thumbnail(scenes.Folder() + item.name + ".png", item.colour, Mark::kFrame) && ok;
    scenes.Add(item.name, item.showName, std::string(item.name) + ".swf");
    ++style;
  }
  ListWriter widgets(root, "Widgets", "Effects\\Widgets\\");
  const Prop props[] = {Prop::kSun, Prop::kLeaf, Prop::kBerries};
  for (size_t i = 0; i < std::size(kWidgets); ++i) {
    const Item& item = kWidgets[i];
    swftest::WriteFile(widgets.Folder() + item.name + ".swf",
                       PictureMovie(item, 20, [&](int x, int y) { return PropArt(item, props[i], x, y); }));
    ok = Thumbnail(widgets.Folder() + item.name + ".png", item.colour, Mark::kRing) && ok;
    widgets.Add(item.name, item.showName, std::string(item.name) + ".swf");
  }
  return scenes.Write() && widgets.Write() && ok;
}

bool WriteDressStores(const std::string& root) {
  bool ok = true;
  for (const DressList& dress : kDress) {
    ListWriter list(root, dress.key, dress.folder);
    for (const Item& item : dress.items) {
      ok = Bundle(list.Folder() + item.name + ".bundle", item) && ok;
      // The dress page's cells are narrower than the other stores'.
      ok = Thumbnail(list.Folder() + item.name + ".png", item.colour, Mark::kRing, 72, 60) && ok;
      list.Add(item.name, item.showName, std::string(item.name) + ".bundle");
    }
    ok = list.Write() && ok;
  }
  return ok;
}

// The sound stores and the live-effect board's first keys.
bool WriteSoundStores(const std::string& root) {
  bool ok = true;
  for (const SoundList& sounds : kSounds) {
    ListWriter list(root, sounds.key, (std::string("Effects\\") + sounds.key + "\\").c_str());
    for (const Sound& sound : sounds.sounds) {
      ok = Wave(list.Folder() + sound.name + ".wav", Tune(sound.notes)) && ok;
      ok = Thumbnail(list.Folder() + sound.name + ".png", sound.colour, Mark::kNote) && ok;
      list.Add(sound.name, sound.showName, std::string(sound.name) + ".wav");
    }
    ok = list.Write() && ok;
  }

  // The board's first keys, in this order: sounds, then animations.
  ListWriter common(root, "Common", "Effects\\Common\\");
  for (const Sound& sound : kCommonSounds) {
    ok = Wave(common.Folder() + sound.name + ".wav", Tune(sound.notes)) && ok;
    ok = Thumbnail(common.Folder() + sound.name + ".png", sound.colour, Mark::kNote) && ok;
    common.Add(sound.name, sound.showName, std::string(sound.name) + ".wav");
  }
  for (const auto& [item, movie] : kCommonAnimations) {
    ok = Animation(common.Folder(), item, movie(item)) && ok;
    ok = Thumbnail(common.Folder() + item.name + ".png", item.colour, Mark::kStar) && ok;
    common.Add(item.name, item.showName, std::string(item.name) + ".zip");
  }
  return common.Write() && ok;
}

// The animation, game background and subtitle template stores.
bool WritePictureStores(const std::string& root) {
  bool ok = true;
  ListWriter animations(root, "Airanimation", "Effects\\Airanimation\\");
  for (const auto& [item, movie] : kAnimations) {
    ok = Animation(animations.Folder(), item, movie(item)) && ok;
    ok = Thumbnail(animations.Folder() + item.name + ".png", item.colour, Mark::kStar) && ok;
    animations.Add(item.name, item.showName, std::string(item.name) + ".zip");
  }
  ok = animations.Write() && ok;

  ListWriter games(root, "Game", "Effects\\Game\\");
  for (const Item& item : kGames) {
    ok = Background(games.Folder() + item.name + "_bk.png", item) && ok;
    ok = Thumbnail(games.Folder() + item.name + ".png", item.colour, Mark::kBlock) && ok;
    games.Add(item.name, item.showName, std::string(item.name) + "_bk.png");
  }
  ok = games.Write() && ok;

  // The plain template (its archive is packed beside this tool's output) comes first.
  ListWriter templates(root, "Subtitle", "Effects\\Subtitle\\");
  templates.Add("putong", "普通", "putong.zip");
  for (const TemplateItem& entry : kTemplates) {
    ok = Template(templates.Folder(), entry.item, entry.text) && ok;
    ok = TemplateThumbnail(templates.Folder() + entry.item.name + ".png", entry.item.colour, entry.text) && ok;
    templates.Add(entry.item.name, entry.item.showName, std::string(entry.item.name) + ".zip");
  }
  return templates.Write() && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <content folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  bool ok = WriteFlashStores(root);
  ok = WriteDressStores(root) && ok;
  ok = WriteSoundStores(root) && ok;
  ok = WritePictureStores(root) && ok;
  return ok ? 0 : 1;
}
