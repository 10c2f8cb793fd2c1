// Draws the skin's state and caption pictures: a switch (off and on) for options that turn a feature
// on, a round mark (off and on) for options of which one is chosen, and the caption buttons' signs
// (settings, minimise, close) at their 12 px size; a tick box for toggles in tight rows.
// Usage: MakeSkinPictures <skin picture folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "DrawPicture.h"

namespace {

constexpr int kSamples = 4;  // per axis, for smooth edges

uint32_t WithCoverage(uint32_t rgb, double coverage) {
  const auto a = static_cast<uint32_t>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255.0));
  return (a << 24) | (rgb & 0xFFFFFF);
}

// The share of the pixel (x, y) for which inside(px, py) holds.
template <typename Inside>
double Coverage(int x, int y, Inside inside) {
  int hits = 0;
  for (int sy = 0; sy < kSamples; ++sy)
    for (int sx = 0; sx < kSamples; ++sx)
      if (inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples)) ++hits;
  return static_cast<double>(hits) / (kSamples * kSamples);
}

bool InCapsule(double x, double y, double left, double top, double right, double bottom) {
  const double r = (bottom - top) / 2;
  const double cy = top + r;
  const double cx = std::clamp(x, left + r, right - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool InCircle(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Distance from (x, y) to the segment a-b.
double ToSegment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  const double px = ax + t * dx - x, py = ay + t * dy - y;
  return std::sqrt(px * px + py * py);
}

// A 36 x 20 switch: grey track with the knob at the left when off, blue with the knob at the right
// when on.
bool Switch(const std::string& path, bool on) {
  const uint32_t track = on ? 0x2F8CFF : 0xB8C0C6;
  const double knobX = on ? 26 : 10;
  return Draw(path, 36, 20, [&](int x, int y) {
    const double knob = Coverage(x, y, [&](double px, double py) { return InCircle(px, py, knobX, 10, 7.5); });
    if (knob > 0.99) return 0xFFFFFFFFu;
    const double body = Coverage(x, y, [](double px, double py) { return InCapsule(px, py, 0, 0, 36, 20); });
    if (knob > 0) return 0xFF000000u | (knob > 0.5 ? 0xFFFFFF : track);
    return WithCoverage(track, body);
  });
}

// A 16 x 16 round mark: a grey ring when off, a blue ring with a blue dot when on.
bool Radio(const std::string& path, bool on) {
  const uint32_t colour = on ? 0x2F8CFF : 0x8A949A;
  return Draw(path, 16, 16, [&](int x, int y) {
    const double ring =
        Coverage(x, y, [](double px, double py) { return InCircle(px, py, 8, 8, 7.5) && !InCircle(px, py, 8, 8, 6); });
    const double dot = on ? Coverage(x, y, [](double px, double py) { return InCircle(px, py, 8, 8, 3.5); }) : 0.0;
    return WithCoverage(colour, std::max(ring, dot));
  });
}

// A 16 x 16 box: an empty grey frame when off, a blue box with a white tick when on.
bool Check(const std::string& path, bool on) {
  return Draw(path, 16, 16, [&](int x, int y) {
    const double box = Coverage(x, y, [](double px, double py) { return px >= 1 && px <= 15 && py >= 1 && py <= 15; });
    if (!on) {
      const double inner =
          Coverage(x, y, [](double px, double py) { return px > 2.5 && px < 13.5 && py > 2.5 && py < 13.5; });
      return WithCoverage(0x8A949A, box - inner);
    }
    const double tick = Coverage(x, y, [](double px, double py) {
      return ToSegment(px, py, 4, 8.5, 7, 11.5) <= 1.1 || ToSegment(px, py, 7, 11.5, 12.5, 4.5) <= 1.1;
    });
    if (tick > 0) return 0xFF000000u | (tick > 0.5 ? 0xFFFFFFu : 0x97C5FFu);
    return WithCoverage(0x2F8CFF, box);
  });
}

// The caption signs: light strokes on the dark caption, 12 x 12.
bool Sign(const std::string& path, const char* which) {
  const std::string sign = which;
  return Draw(path, 12, 12, [&](int x, int y) {
    const double c = Coverage(x, y, [&](double px, double py) {
      if (sign == "min") return py >= 5.25 && py <= 6.75 && px >= 1 && px <= 11;
      if (sign == "close")
        return ToSegment(px, py, 1.5, 1.5, 10.5, 10.5) <= 0.8 || ToSegment(px, py, 10.5, 1.5, 1.5, 10.5) <= 0.8;
      // settings: a cog, a ring with four teeth around a hole
      const double dx = px - 6, dy = py - 6;
      const double r = std::sqrt(dx * dx + dy * dy);
      const bool tooth = (std::fabs(dx) <= 1.3 || std::fabs(dy) <= 1.3) && r <= 6;
      return (r <= 4.4 && r >= 2.0) || (tooth && r >= 2.0);
    });
    return WithCoverage(sign == "close" ? 0xFFFFFF : 0xE8EEF0, c);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <skin picture folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  Win32CreateDirectories(dir);
  const bool ok = Switch(dir + "/switch_off.png", false) && Switch(dir + "/switch_on.png", true) &&
                  Radio(dir + "/radio_off.png", false) && Radio(dir + "/radio_on.png", true) &&
                  Check(dir + "/check_off.png", false) && Check(dir + "/check_on.png", true) &&
                  Sign(dir + "/caption_set.png", "set") && Sign(dir + "/caption_min.png", "min") &&
                  Sign(dir + "/caption_close.png", "close");
  return ok ? 0 : 1;
}
