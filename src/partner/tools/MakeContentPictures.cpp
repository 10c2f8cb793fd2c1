// Draws the pictures of the content a first start copies into the per-user folder: the thumbnail of
// the plain subtitle template, the colour filters' lookup tables with their thumbnails (a sample
// scene drawn through the same colour change), the colour styles' thumbnails and the makeup pictures
// (blush, eyebrow and eyeshadow textures the face kit lays on the face).
// Usage: MakeContentPictures <content folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "gdiplus/CImage.h"
#include "win32/base.h"

namespace {

struct Rgb {
  double r, g, b;
};
using ColourChange = std::function<Rgb(const Rgb&)>;

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

void Put(CImage& image, int x, int y, uint32_t argb) {
  auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
  p[0] = argb & 0xFF;
  p[1] = (argb >> 8) & 0xFF;
  p[2] = (argb >> 16) & 0xFF;
  p[3] = argb >> 24;
}

void Put(CImage& image, int x, int y, const Rgb& c, double alpha = 1.0) {
  Put(image, x, y,
      static_cast<uint32_t>(Byte(alpha)) << 24 | static_cast<uint32_t>(Byte(c.r)) << 16 |
          static_cast<uint32_t>(Byte(c.g)) << 8 | Byte(c.b));
}

bool Draw(const std::string& path, int width, int height, const std::function<void(CImage&, int, int)>& pixel) {
  CImage picture;
  if (!picture.Create(width, height, 32)) return false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixel(picture, x, y);
  }
  if (picture.Save(Utf8ToWide(path).c_str()) == S_OK) return true;
  std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return false;
}

bool MakePlainTemplateThumbnail(const std::string& path) {
  constexpr int kW = 120, kH = 60;
  return Draw(path, kW, kH, [](CImage& picture, int x, int y) {
    uint32_t argb = 0xFF2B2F36u;
    const bool line1 = y >= 20 && y < 26 && x >= 16 && x < kW - 16;
    const bool line2 = y >= 34 && y < 40 && x >= 16 && x < kW - 40;
    if (line1 || line2) argb = 0xFFFFFFFFu;
    Put(picture, x, y, argb);
  });
}

// The lookup table as the engine's colour style reads it: 512 x 512, 8 x 8 tiles of 64 x 64, tile
// k (blue = k / 63) at column k mod 8 and row k / 8 counted from the picture's bottom row, red across
// a tile and green up it.
bool MakeLookupTable(const std::string& path, const ColourChange& change) {
  return Draw(path, 512, 512, [&](CImage& picture, int x, int yFromTop) {
    const int y = 511 - yFromTop;
    const int tile = (y / 64) * 8 + x / 64;
    Put(picture, x, yFromTop, change({(x % 64) / 63.0, (y % 64) / 63.0, tile / 63.0}));
  });
}

// A small scene (sky, a warm face-like disc, grass) with the colour change applied, so a thumbnail
// shows what its filter does.
bool MakeSceneThumbnail(const std::string& path, const ColourChange& change) {
  constexpr int kW = 78, kH = 58;
  return Draw(path, kW, kH, [&](CImage& picture, int x, int y) {
    const double t = y / (kH - 1.0);
    Rgb c = y < kH * 2 / 3 ? Rgb{0.45 + 0.3 * t, 0.65 + 0.2 * t, 0.95} : Rgb{0.30, 0.60 - 0.2 * t, 0.25};
    const double dx = x - kW * 0.5, dy = y - kH * 0.45;
    if (dx * dx + dy * dy < 15.0 * 15.0) c = {0.93, 0.74, 0.62};
    Put(picture, x, y, change(c));
  });
}

Rgb Clamped(double r, double g, double b) {
  return {std::clamp(r, 0.0, 1.0), std::clamp(g, 0.0, 1.0), std::clamp(b, 0.0, 1.0)};
}

struct Filter {
  const char* name;
  ColourChange change;
};

const Filter kFilters[] = {
    {"warm", [](const Rgb& c) { return Clamped(c.r * 1.08 + 0.03, c.g * 1.01 + 0.01, c.b * 0.86); }},
    {"cool", [](const Rgb& c) { return Clamped(c.r * 0.88, c.g * 1.0 + 0.01, c.b * 1.06 + 0.04); }},
    {"mono",
     [](const Rgb& c) {
       const double l = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
       return Rgb{l, l, l};
     }},
};

// The shader filter's pictures (the engine's "ValenciaFilter"): a curve per channel, the same in each
// of the three rows, then a gradient map from (luminance, value) that gives the value back, so the
// look is the curves and the filter's saturation matrix.
Rgb ValenciaCurves(const Rgb& c) { return Clamped(c.r * 1.15 + 0.08, c.g * 1.02, c.b * 0.75); }

Rgb Valencia(const Rgb& c) {
  const Rgb m = ValenciaCurves(c);
  return Clamped(1.1402 * m.r - 0.1174 * m.g - 0.0228 * m.b, -0.0598 * m.r + 1.0826 * m.g - 0.0228 * m.b,
                 -0.061 * m.r - 0.1186 * m.g + 1.1772 * m.b);
}

bool MakeValenciaPictures(const std::string& folder) {
  bool ok = Draw(folder + "/valenciaMap.png", 256, 3, [](CImage& picture, int x, int y) {
    Put(picture, x, y, ValenciaCurves({x / 255.0, x / 255.0, x / 255.0}));
  });
  // Rows counted from the picture's bottom, as the engine reads its pictures.
  ok = Draw(folder + "/valenciaGradientMap.png", 256, 256,
            [](CImage& picture, int x, int yFromTop) {
              const double v = (255 - yFromTop) / 255.0;
              Put(picture, x, yFromTop, Rgb{v, v, v});
            }) &&
       ok;
  return ok;
}

// The face-kit filter's thumbnail: the kit's filter softens the colours towards grey.
Rgb FaceKitFilter(const Rgb& c) {
  const double l = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  return Clamped(0.5 * c.r + 0.5 * l + 0.04, 0.5 * c.g + 0.5 * l, 0.5 * c.b + 0.5 * l + 0.02);
}

// The four looks of the colour style page, in its table's order: lip and blush colours for the
// thumbnail (the look itself is the face kit's filter and the makeup presets).
struct Style {
  const char* name;
  Rgb lip, blush;
};
const Style kStyles[] = {
    {"taohuazhuang", {0.86, 0.33, 0.45}, {0.96, 0.62, 0.68}},
    {"naiyouzhuang", {0.80, 0.47, 0.42}, {0.95, 0.76, 0.66}},
    {"qingtouzhuang", {0.90, 0.45, 0.40}, {0.98, 0.78, 0.74}},
    {"dongrizhuang", {0.70, 0.18, 0.30}, {0.88, 0.55, 0.55}},
};

bool MakeStyleThumbnail(const std::string& path, const Style& style) {
  constexpr int kW = 70, kH = 60;
  return Draw(path, kW, kH, [&](CImage& picture, int x, int y) {
    Rgb c{0.96, 0.93, 0.90};
    auto inside = [&](double cx, double cy, double rx, double ry) {
      const double dx = (x - cx) / rx, dy = (y - cy) / ry;
      return dx * dx + dy * dy < 1.0;
    };
    if (inside(35, 30, 20, 25)) c = {0.95, 0.80, 0.69};
    if (inside(24, 36, 6, 4) || inside(46, 36, 6, 4)) c = style.blush;
    if (inside(35, 45, 7, 3)) c = style.lip;
    Put(picture, x, y, c);
  });
}

// A makeup texture: a soft-edged shape of one colour on transparency; its alpha falls off towards
// the edge of an ellipse (blush, eyeshadow) or a thin arch (eyebrow).
bool MakeMakeupPicture(const std::string& path, const Rgb& colour, bool arch) {
  constexpr int kW = 128, kH = 64;
  return Draw(path, kW, kH, [&](CImage& picture, int x, int y) {
    const double dx = (x - kW / 2.0) / (kW / 2.0);
    double alpha;
    if (arch) {
      const double centre = kH * (0.65 - 0.35 * (1.0 - dx * dx));
      alpha = std::max(0.0, 1.0 - std::fabs(y - centre) / 6.0) * std::max(0.0, 1.0 - dx * dx);
    } else {
      const double dy = (y - kH / 2.0) / (kH / 2.0);
      alpha = std::max(0.0, 1.0 - (dx * dx + dy * dy));
    }
    Put(picture, x, y, colour, alpha * 0.8);
  });
}

struct MakeupPicture {
  const char* name;
  Rgb colour;
  bool arch;
};
// Every picture preset the makeup page and the colour style page name.
const MakeupPicture kMakeupPictures[] = {
    {"mu_blush_01", {0.96, 0.55, 0.62}, false},     {"mu_blush_04", {0.95, 0.50, 0.50}, false},
    {"mu_blush_06", {0.98, 0.60, 0.55}, false},     {"mu_blush_10", {0.90, 0.45, 0.55}, false},
    {"mu_blush_11", {0.97, 0.66, 0.60}, false},     {"mu_blush_13", {0.85, 0.48, 0.45}, false},
    {"mu_blush_19", {0.88, 0.50, 0.52}, false},     {"mu_blush_21", {0.97, 0.70, 0.62}, false},
    {"mu_blush_22", {0.98, 0.68, 0.66}, false},     {"mu_eyebrow_01", {0.30, 0.22, 0.18}, true},
    {"mu_eyebrow_02", {0.25, 0.18, 0.14}, true},    {"mu_eyebrow_04", {0.38, 0.28, 0.20}, true},
    {"mu_eyebrow_05", {0.18, 0.14, 0.12}, true},    {"mu_eyebrow_06", {0.45, 0.33, 0.25}, true},
    {"mu_eyebrow_07", {0.32, 0.26, 0.22}, true},    {"mu_eyebrow_12", {0.22, 0.16, 0.13}, true},
    {"mu_eyebrow_17", {0.42, 0.31, 0.22}, true},    {"mu_eyebrow_18", {0.36, 0.28, 0.24}, true},
    {"mu_eyeshadow_01", {0.72, 0.45, 0.40}, false}, {"mu_eyeshadow_05", {0.60, 0.40, 0.55}, false},
    {"mu_eyeshadow_07", {0.80, 0.55, 0.35}, false}, {"mu_eyeshadow_08", {0.50, 0.38, 0.30}, false},
    {"mu_eyeshadow_13", {0.85, 0.50, 0.50}, false}, {"mu_eyeshadow_17", {0.55, 0.30, 0.35}, false},
    {"mu_eyeshadow_19", {0.88, 0.62, 0.50}, false}, {"mu_eyeshadow_20", {0.82, 0.60, 0.58}, false},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <content folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::string effects = root + "/Effects";
  for (const char* folder : {"/Subtitle", "/ColorFilters", "/ColorFilters/valencia", "/ColorStyles", "/Makeup"}) {
    Win32CreateDirectories(effects + folder);
  }
  bool ok = MakePlainTemplateThumbnail(effects + "/Subtitle/putong.png");
  for (const Filter& filter : kFilters) {
    ok = MakeLookupTable(effects + "/ColorFilters/" + filter.name + ".png", filter.change) && ok;
    ok = MakeSceneThumbnail(effects + "/ColorFilters/" + filter.name + "_thumb.png", filter.change) && ok;
  }
  ok = MakeValenciaPictures(effects + "/ColorFilters/valencia") && ok;
  ok = MakeSceneThumbnail(effects + "/ColorFilters/valencia_thumb.png", Valencia) && ok;
  ok = MakeSceneThumbnail(effects + "/ColorFilters/fennen_thumb.png", FaceKitFilter) && ok;
  for (const Style& style : kStyles) {
    ok = MakeStyleThumbnail(effects + "/ColorStyles/" + style.name + "_thumb.png", style) && ok;
  }
  for (const MakeupPicture& makeup : kMakeupPictures) {
    ok = MakeMakeupPicture(effects + "/Makeup/" + makeup.name + ".png", makeup.colour, makeup.arch) && ok;
  }
  return ok ? 0 : 1;
}
