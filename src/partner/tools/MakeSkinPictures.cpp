// Draws the skin's control pictures that the code and the skins name: a switch (off and on) for
// options that turn a feature on, a round mark (off and on) for options of which one is chosen, the
// caption buttons' signs (settings, minimise, close) at their 12 px size, tick boxes for toggles in
// tight rows; the colour rows' step buttons, slider track and knob; the guidance rows' edit button;
// the tiles' remove button; the my-effects strip's tags, one per kind of effect; the store cells'
// marks and default cover; the subtitle templates' cells; the palette's cells; the update dot; the
// scroll bar of the dark live-effect windows; the window picker's round marks.
// Usage: MakeSkinPictures <skin picture folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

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

bool InRounded(double x, double y, double left, double top, double right, double bottom, double radius) {
  if (x < left || x > right || y < top || y > bottom) return false;
  const double cx = std::clamp(x, left + radius, right - radius), cy = std::clamp(y, top + radius, bottom - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// Colour b over colour a, b covering the share `cover` of the pixel (both 0xAARRGGBB).
uint32_t Over(uint32_t a, uint32_t b, double cover) {
  cover = std::clamp(cover * ((b >> 24) / 255.0), 0.0, 1.0);
  const double aa = (a >> 24) / 255.0, outA = cover + aa * (1 - cover);
  if (outA <= 0) return 0;
  uint32_t out = static_cast<uint32_t>(std::lround(outA * 255)) << 24;
  for (int shift : {0, 8, 16}) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    const double c = (cb * cover + ca * aa * (1 - cover)) / outA;
    out |= static_cast<uint32_t>(std::lround(c)) << shift;
  }
  return out;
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

// A size x size box: an empty grey frame when off, a blue box with a white tick when on.
bool Check(const std::string& path, bool on, int size = 16) {
  const double k = size / 16.0;
  return Draw(path, size, size, [&](int x, int y) {
    const double box =
        Coverage(x, y, [&](double px, double py) { return px >= k && px <= 15 * k && py >= k && py <= 15 * k; });
    if (!on) {
      const double inner = Coverage(
          x, y, [&](double px, double py) { return px > 2.5 * k && px < 13.5 * k && py > 2.5 * k && py < 13.5 * k; });
      return WithCoverage(0x8A949A, box - inner);
    }
    const double tick = Coverage(x, y, [&](double px, double py) {
      return ToSegment(px, py, 4 * k, 8.5 * k, 7 * k, 11.5 * k) <= 1.1 * k ||
             ToSegment(px, py, 7 * k, 11.5 * k, 12.5 * k, 4.5 * k) <= 1.1 * k;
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

// A 13 x 13 step button of the colour rows: a thin ring around a minus or a plus, grey, paler when
// the row is off.
bool Step(const std::string& path, bool plus, bool enabled) {
  const uint32_t colour = enabled ? 0xFF777777u : 0xFFC7C7C7u;
  return Draw(path, 13, 13, [&](int x, int y) {
    const double c = Coverage(x, y, [&](double px, double py) {
      const bool ring = InCircle(px, py, 6.5, 6.5, 6.3) && !InCircle(px, py, 6.5, 6.5, 5.3);
      const bool bar = std::fabs(py - 6.5) <= 0.75 && std::fabs(px - 6.5) <= 3.5;
      const bool post = plus && std::fabs(px - 6.5) <= 0.75 && std::fabs(py - 6.5) <= 3.5;
      return ring || bar || post;
    });
    return Over(0, colour, c);
  });
}

// The slider of a colour row: a 10 x 10 white knob with a blue rim, and a light track.
bool Knob(const std::string& path) {
  return Draw(path, 10, 10, [](int x, int y) {
    const double disc = Coverage(x, y, [](double px, double py) { return InCircle(px, py, 5, 5, 4.9); });
    const double inner = Coverage(x, y, [](double px, double py) { return InCircle(px, py, 5, 5, 3.4); });
    return Over(Over(0, 0xFF0096FFu, disc), 0xFFFFFFFFu, inner);
  });
}

// A guidance row's edit button, 41 x 21: blue under the button's white word while its source shows,
// pale grey under its grey word while the source is hidden.
bool EditButton(const std::string& path, bool enabled) {
  return Draw(path, 41, 21, [&](int x, int y) {
    const double c = Coverage(x, y, [](double px, double py) { return InRounded(px, py, 0, 0, 41, 21, 4); });
    return Over(0, enabled ? 0xFF0096FFu : 0xFFE3E8ECu, c);
  });
}

// A tile's 16 x 16 remove button: a white cross in a grey disc, red under the pointer.
bool RemoveButton(const std::string& path, bool hot) {
  return Draw(path, 16, 16, [&](int x, int y) {
    const double disc = Coverage(x, y, [](double px, double py) { return InCircle(px, py, 8, 8, 7.8); });
    const double cross = Coverage(x, y, [](double px, double py) {
      return ToSegment(px, py, 5, 5, 11, 11) <= 0.9 || ToSegment(px, py, 11, 5, 5, 11) <= 0.9;
    });
    return Over(Over(0, hot ? 0xFFE0302Cu : 0xFF8A949Au, disc), 0xFFFFFFFFu, cross);
  });
}

// The kinds of effect a my-effects tag stands for, each with its mark and colour.
enum class TagKind { kAny, kFilter, kWidget, kScene, kSuite, kHeadwear, kHead, kFace, kEye, kMouth };

// Whether (x, y), relative to the mark's middle, lies on the kind's mark (about 12 px across).
bool OnTagMark(TagKind kind, double x, double y) {
  const double r = std::sqrt(x * x + y * y);
  switch (kind) {
    case TagKind::kFilter:  // a lens: a ring with a highlight
      return (r <= 6 && r >= 4.4) || InCircle(x, y, -1.5, -1.5, 1.3);
    case TagKind::kWidget:  // a sticker: a square
      return std::fabs(x) <= 4.5 && std::fabs(y) <= 4.5;
    case TagKind::kScene:  // mountains
      return y <= 5 && y >= -5 + std::fabs(x + 1.5) * 1.2 ? true : y <= 5 && y >= -1 + std::fabs(x - 3) * 1.4;
    case TagKind::kSuite:  // a diamond
      return std::fabs(x) + std::fabs(y) <= 6;
    case TagKind::kHeadwear:  // a hat: a dome on a brim
      return (y <= 1 && y >= -5 && InCircle(x, y, 0, 1, 4.5)) || (std::fabs(y - 2.5) <= 1.2 && std::fabs(x) <= 6.5);
    case TagKind::kHead:  // a head on shoulders
      return InCircle(x, y, 0, -2.5, 3.5) || (y >= 2.5 && y <= 6 && InCircle(x, y, 0, 8, 6));
    case TagKind::kFace:  // a face: a ring with two eyes
      return (r <= 6 && r >= 4.8) || InCircle(x, y, -2, -1, 1) || InCircle(x, y, 2, -1, 1);
    case TagKind::kEye:  // an eye: a lens shape with its pupil
      return (InCircle(x, y, 0, 5, 8) && InCircle(x, y, 0, -5, 8) &&
              !(InCircle(x, y, 0, 5, 6.8) && InCircle(x, y, 0, -5, 6.8))) ||
             InCircle(x, y, 0, 0, 1.8);
    case TagKind::kMouth:  // a smile
      return InCircle(x, y, 0, -2, 6) && !InCircle(x, y, 0, -3.5, 6) && y > 0;
    case TagKind::kAny:
    default:
      return r <= 3;
  }
}

// A my-effects tag, 131 x 26: a pale blue pill with a blue rim, the kind's mark in its left 32 px,
// the name between, a grey cross in its right 22 px (where the tag's remove button lies). The
// middle stretches with the tag.
bool Tag(const std::string& path, TagKind kind) {
  constexpr int kW = 131, kH = 26;
  const uint32_t marks[] = {0xFF0096FFu, 0xFF7B61FFu, 0xFFFF8A00u, 0xFF2EAD5Bu, 0xFFE0457Bu,
                            0xFFB8860Bu, 0xFF5A6ACFu, 0xFFE06B2Cu, 0xFF1F9BB0u, 0xFFD0304Cu};
  const uint32_t mark = marks[static_cast<int>(kind)];
  return Draw(path, kW, kH, [&](int x, int y) {
    const double outer =
        Coverage(x, y, [](double px, double py) { return InRounded(px, py, 0.5, 0.5, kW - 0.5, kH - 0.5, 12.5); });
    const double inner =
        Coverage(x, y, [](double px, double py) { return InRounded(px, py, 1.5, 1.5, kW - 1.5, kH - 1.5, 11.5); });
    uint32_t c = Over(Over(0, 0xFF0096FFu, outer), 0xFFEAF5FFu, inner);
    c = Over(c, mark, Coverage(x, y, [&](double px, double py) { return OnTagMark(kind, px - 16, py - 13); }));
    const double cross = Coverage(x, y, [](double px, double py) {
      return ToSegment(px, py, kW - 14.5, 9.5, kW - 7.5, 16.5) <= 0.8 ||
             ToSegment(px, py, kW - 7.5, 9.5, kW - 14.5, 16.5) <= 0.8;
    });
    return Over(c, 0xFF8A949Au, cross);
  });
}

// The marks laid over a store cell's thumbnail (80 x 60, stretched with the cell): clear but for a
// badge in the bottom-right corner, a download arrow (not yet downloaded) or an exclamation mark
// (the download failed).
bool StoreMark(const std::string& path, bool failed) {
  return Draw(path, 80, 60, [&](int x, int y) {
    const double disc = Coverage(x, y, [](double px, double py) { return InCircle(px, py, 69, 49, 8.5); });
    const double sign = Coverage(x, y, [&](double px, double py) {
      if (failed) return (std::fabs(px - 69) <= 1.1 && py >= 43 && py <= 50.5) || InCircle(px, py, 69, 53.5, 1.2);
      return (std::fabs(px - 69) <= 1.1 && py >= 43 && py <= 53) || ToSegment(px, py, 65, 49.5, 69, 53.5) <= 1.1 ||
             ToSegment(px, py, 73, 49.5, 69, 53.5) <= 1.1;
    });
    return Over(Over(0, failed ? 0xFFE0302Cu : 0xCC1E2427u, disc), 0xFFFFFFFFu, sign);
  });
}

// A store cell's cover until its thumbnail comes: grey with a lighter picture mark.
bool StoreCover(const std::string& path) {
  return Draw(path, 80, 60, [](int x, int y) {
    const double mark = Coverage(x, y, [](double px, double py) {
      const bool sun = InCircle(px, py, 33, 23, 4);
      const bool hill = py <= 42 && py >= 28 + std::fabs(px - 44) * 0.9 && px >= 28 && px <= 58;
      return sun || hill;
    });
    return Over(0xFF4A4D57u, 0xFF6E7380u, mark);
  });
}

// A subtitle template's cell, 185 x 30, on the dark picker: a rounded field, its rim grey, lighter
// under the pointer and blue when chosen.
bool TemplateCell(const std::string& path, uint32_t rim, uint32_t fill) {
  return Draw(path, 185, 30, [&](int x, int y) {
    const double outer = Coverage(x, y, [](double px, double py) { return InRounded(px, py, 0, 0, 185, 30, 4); });
    const double inner =
        Coverage(x, y, [](double px, double py) { return InRounded(px, py, 1.5, 1.5, 183.5, 28.5, 3); });
    return Over(Over(0, rim, outer), fill, inner);
  });
}

// A palette cell's frame, 20 x 20, over the cell's colour: a thin grey rim; chosen, a white ring
// inside a dark one. The "no colour" cell is white with a red stroke across.
bool PaletteCell(const std::string& path, int look) {
  return Draw(path, 20, 20, [&](int x, int y) {
    const bool edge = x == 0 || y == 0 || x == 19 || y == 19;
    const bool ring = x <= 2 || y <= 2 || x >= 17 || y >= 17;
    if (look == 1) return edge ? 0xFF1E2427u : ring ? 0xFFFFFFFFu : 0u;
    if (look == 2) {
      const double stroke = Coverage(x, y, [](double px, double py) { return ToSegment(px, py, 3, 17, 17, 3) <= 1; });
      return edge ? 0xFF8A949Au : Over(0xFFFFFFFFu, 0xFFE0302Cu, stroke);
    }
    return edge ? 0xFF8A949Au : 0u;
  });
}

// The thin scroll bar of the dark windows, 5 x 146: the thumb (a capsule) above, the rail below;
// magenta is the colour the windows mask out.
bool ScrollBar(const std::string& path) {
  constexpr uint32_t kMask = 0xFFFF00FFu;
  return Draw(path, 5, 146, [](int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    if (y < 73) return InRounded(px, py, 0, 0, 5, 73, 2.5) ? 0xFF5A5E78u : kMask;
    return InRounded(px, py, 0, 73, 5, 146, 2.5) ? 0xFF2A2B38u : kMask;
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
  const bool ok =
      Switch(dir + "/switch_off.png", false) && Switch(dir + "/switch_on.png", true) &&
      Radio(dir + "/radio_off.png", false) && Radio(dir + "/radio_on.png", true) &&
      Check(dir + "/check_off.png", false) && Check(dir + "/check_on.png", true) &&
      Sign(dir + "/caption_set.png", "set") && Sign(dir + "/caption_min.png", "min") &&
      Sign(dir + "/caption_close.png", "close") && Check(dir + "/checkbox_uncheck.png", false, 14) &&
      Check(dir + "/checkbox_check.png", true, 14) && Radio(dir + "/system_unclick.png", false) &&
      Radio(dir + "/system_click.png", true) && Step(dir + "/btn_minus_normal.png", false, true) &&
      Step(dir + "/btn_minus_disabled.png", false, false) && Step(dir + "/btn_add_normal.png", true, true) &&
      Step(dir + "/btn_add_disabled.png", true, false) && Knob(dir + "/slider_slim_thumb.png") &&
      Draw(dir + "/slider_subtitle_foreimage.png", 280, 3, [](int, int) { return 0xFFDCDFE3u; }) &&
      EditButton(dir + "/guidance_click_normal.png", true) && EditButton(dir + "/guidance_click_cnacle.png", false) &&
      RemoveButton(dir + "/btn_remove_element_normal.png", false) &&
      RemoveButton(dir + "/btn_remove_element_hot.png", true) &&
      Draw(dir + "/UpdatePrompt.png", 6, 6,
           [](int x, int y) {
             return Over(0, 0xFFE0302Cu,
                         Coverage(x, y, [](double px, double py) { return InCircle(px, py, 3, 3, 3); }));
           }) &&
      StoreMark(dir + "/store_no_download.png", false) && StoreMark(dir + "/store_download_error.png", true) &&
      StoreCover(dir + "/store_effect_bk.png") &&
      TemplateCell(dir + "/btn_noraml_new_bk.png", 0xFF555862u, 0xFF3A3B42u) &&
      TemplateCell(dir + "/btn_hot_new_bk.png", 0xFF8990D7u, 0xFF44464Fu) &&
      TemplateCell(dir + "/btn_selected_new_bk.png", 0xFF0096FFu, 0xFF3A3B42u) &&
      PaletteCell(dir + "/draw_borad_normal_bk.png", 0) && PaletteCell(dir + "/draw_borad_selected_bk.png", 1) &&
      PaletteCell(dir + "/draw_borad_noused_bk.png", 2) && ScrollBar(dir + "/scroll_v.png");
  const std::pair<const char*, TagKind> tags[] = {{"", TagKind::kAny},           {"_filter", TagKind::kFilter},
                                                  {"_widget", TagKind::kWidget}, {"_scene", TagKind::kScene},
                                                  {"_suite", TagKind::kSuite},   {"_headwear", TagKind::kHeadwear},
                                                  {"_head", TagKind::kHead},     {"_face", TagKind::kFace},
                                                  {"_eye", TagKind::kEye},       {"_mouth", TagKind::kMouth}};
  bool tagsOk = true;
  for (const auto& [suffix, kind] : tags) tagsOk = tagsOk && Tag(dir + "/myeffect_selected" + suffix + ".png", kind);
  return ok && tagsOk ? 0 : 1;
}
