// Draws the pictures of the device tab's recording and snapshot tiles into a skin picture folder:
// the rounded frames laid over a thumbnail (plain and selected, landscape and tall), the marks of a
// finished recording (a play triangle) and of one being written (a red dot), the tiles' open and
// delete buttons (normal and hot), the picture of a file that has gone and the hovered tile's
// background.
// Usage: MakeRecordingPictures <skin picture folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "DrawPicture.h"
#include "edition.h"

namespace {

constexpr uint32_t kClear = 0x00000000u, kPanel = 0xFFFFFFFFu;  // the device page is white
constexpr uint32_t kRim = 0xFFD0D2DAu, kAccent = 0xFF6C74D9u, kRed = 0xFFE0302Cu, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kIcon = 0xFF8A8D99u, kIconHot = 0xFF4A51C0u;

// Distance of (x, y) outside a rectangle with corners rounded by `radius` (0 or less: inside).
double OutsideRounded(int x, int y, int width, int height, double radius) {
  const double cx = std::clamp(x + 0.5, radius, width - radius), cy = std::clamp(y + 0.5, radius, height - radius);
  return std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius;
}

// A frame over a thumbnail: the panel's white outside the rounded corners, a rim of `rimWidth`
// pixels, the inside clear so the thumbnail shows.
bool MakeFrame(const std::string& path, int width, int height, uint32_t rim, int rimWidth) {
  constexpr double kRadius = 6;
  return Draw(path, width, height, [&](int x, int y) {
    const double outside = OutsideRounded(x, y, width, height, kRadius);
    if (outside > 0) return kPanel;
    return outside > -rimWidth ? rim : kClear;
  });
}

// A finished recording: a white play triangle in a dark translucent disc, in the middle.
bool MakePlayMark(const std::string& path, int width, int height) {
  const double cx = width / 2.0, cy = height / 2.0;
  return Draw(path, width, height, [&](int x, int y) {
    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    if (std::hypot(dx, dy) > 13) return kClear;
    if (dx > -5 && dx < 7 && std::abs(dy) < (7 - dx) * 0.6) return kWhite;
    return 0x99000000u;
  });
}

// A recording being written: a red dot with a white ring in the top-left corner.
bool MakeRecordingMark(const std::string& path, int width, int height) {
  return Draw(path, width, height, [&](int x, int y) {
    const double d = std::hypot(x + 0.5 - 12, y + 0.5 - 12);
    if (d <= 5) return kRed;
    return d <= 7 ? kWhite : kClear;
  });
}

// A folder: a tab on the top-left and a body below it.
bool MakeOpenIcon(const std::string& path, int size, uint32_t colour) {
  return Draw(path, size, size, [&](int x, int y) {
    const bool tab = y >= 2 && y < 4 && x >= 1 && x < size / 2;
    const bool body = y >= 4 && y < size - 2 && x >= 1 && x < size - 1;
    return tab || body ? colour : kClear;
  });
}

// A cross, two pixels thick.
bool MakeDeleteIcon(const std::string& path, int size, uint32_t colour) {
  return Draw(path, size, size, [&](int x, int y) {
    if (x < 2 || y < 2 || x >= size - 2 || y >= size - 2) return kClear;
    return std::abs(x - y) <= 1 || std::abs(x + y - (size - 1)) <= 1 ? colour : kClear;
  });
}

// A file that has gone: grey with a red cross.
bool MakeMissing(const std::string& path, int width, int height) {
  return Draw(path, width, height, [&](int x, int y) {
    const int cx = x - width / 2, cy = y - height / 2;
    if (std::abs(cx) <= 10 && std::abs(cy) <= 10 && (std::abs(cx - cy) <= 1 || std::abs(cx + cy) <= 1)) return kRed;
    return 0xFFB8BAC2u;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeRecordingPictures <skin picture folder>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const std::string edition = EDITION_WORD_LOWER;
  const bool ok = MakeFrame(folder + "round_corner_cover.png", 80, 62, kRim, 1) &&
                  MakeFrame(folder + "round_corner_cover_border.png", 80, 62, kAccent, 2) &&
                  MakeFrame(folder + edition + "_round_corner_cover.png", 80, 142, kRim, 1) &&
                  MakeFrame(folder + edition + "_round_corner_cover_border.png", 80, 142, kAccent, 2) &&
                  MakePlayMark(folder + "videoLoog.png", 80, 62) &&
                  MakeRecordingMark(folder + "recording.png", 80, 62) &&
                  MakeOpenIcon(folder + "open_dev_file.png", 15, kIcon) &&
                  MakeOpenIcon(folder + "open_dev_file_hot.png", 15, kIconHot) &&
                  MakeDeleteIcon(folder + "delete_dev_file.png", 15, kIcon) &&
                  MakeDeleteIcon(folder + "delete_dev_file_hot.png", 15, kIconHot) &&
                  MakeOpenIcon(folder + "open_dev_img_file.png", 16, kIcon) &&
                  MakeOpenIcon(folder + "open_dev_img_file_hot.png", 16, kIconHot) &&
                  MakeDeleteIcon(folder + "delete_dev_img_file.png", 16, kIcon) &&
                  MakeDeleteIcon(folder + "delete_dev_img_file_hot.png", 16, kIconHot) &&
                  MakeMissing(folder + edition + "_error_file.png", 80, 62) &&
                  Draw(folder + "btn_display_selected_new_bk.png", 320, 80, [](int, int) { return 0xFFEEF0FBu; });
  return ok ? 0 : 1;
}
