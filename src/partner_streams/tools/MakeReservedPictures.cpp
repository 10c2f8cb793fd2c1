// Writes the engine's reserved pictures (the pictures shown where a source cannot deliver, the game
// backgrounds and the game frames) into the folder given as the only argument. Each is plain and
// says in large letters what it stands for. Run it again after changing a picture here:
//   make_reserved_pictures Skin/img
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PlateFont.h"
#include "gdiplus/CImage.h"

namespace {

struct Canvas {
  CImage image;
  int bpp = 24;

  bool Make(int w, int h, int depth) {
    bpp = depth;
    return image.Create(w, h, depth);
  }
  void Fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
        if (!p) continue;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        if (bpp == 32) p[3] = a;
      }
    }
  }
  // A line of capitals centred on (cx, top), each cell scale pixels wide.
  void Text(const std::string& text, int cx, int top, int scale, uint8_t r, uint8_t g, uint8_t b) {
    const int advance = plate::kAdvance * scale;
    int x = cx - static_cast<int>(text.size()) * advance / 2;
    for (char c : text) {
      if (const char* rows = plate::GlyphRows(c)) {
        for (int i = 0; i < plate::kGlyphWidth * plate::kGlyphHeight && rows[i]; ++i) {
          if (rows[i] != '#') continue;
          const int px = x + (i % plate::kGlyphWidth) * scale, py = top + (i / plate::kGlyphWidth) * scale;
          Fill(px, py, px + scale, py + scale, r, g, b);
        }
      }
      x += advance;
    }
  }
};

// Text lines in the upper part of the picture on a flat background; the middle stays plain, so a
// picture shrunk into a small rectangle still shows its colour there.
bool Plate(const std::string& folder, const char* name, int w, int h, uint8_t r, uint8_t g, uint8_t b,
           const std::vector<std::string>& lines, int scale) {
  Canvas canvas;
  if (!canvas.Make(w, h, 24)) return false;
  canvas.Fill(0, 0, w, h, r, g, b);
  const int lineHeight = 10 * scale;
  int top = h / 8;
  for (const std::string& line : lines) {
    canvas.Text(line, w / 2, top, scale, 235, 235, 235);
    top += lineHeight;
  }
  const std::wstring path =
      std::wstring(folder.begin(), folder.end()) + L"/" + std::wstring(name, name + std::strlen(name));
  return SUCCEEDED(canvas.image.Save(path.c_str()));
}

// A picture shown in place of a source that cannot be drawn, often shrunk into a small place of the
// layout: "NO" above and "SOURCE" below the middle in capitals of scale pixels a cell, as large as
// the narrowest place the picture is cropped to allows, the lines gapCells cells apart. The middle
// row stays plain.
bool FallbackPlate(const std::string& folder, const char* name, int w, int h, uint8_t r, uint8_t g, uint8_t b,
                   int scale, int middle, int gapCells = 5) {
  Canvas canvas;
  if (!canvas.Make(w, h, 24)) return false;
  canvas.Fill(0, 0, w, h, r, g, b);
  const int gap = gapCells * scale, lineHeight = plate::kGlyphHeight * scale;
  // A line's ink ends a cell before its advance does: half a cell right centres it.
  canvas.Text("NO", w / 2 + scale / 2, middle - gap / 2 - lineHeight, scale, 235, 235, 235);
  canvas.Text("SOURCE", w / 2 + scale / 2, middle + gap / 2, scale, 235, 235, 235);
  const std::wstring path =
      std::wstring(folder.begin(), folder.end()) + L"/" + std::wstring(name, name + std::strlen(name));
  return SUCCEEDED(canvas.image.Save(path.c_str()));
}

// A border frame with a see-through middle (32 bits, straight alpha) and its name in the top bar.
bool Frame(const std::string& folder, const char* name, int w, int h, int border, const std::string& label, uint8_t r,
           uint8_t g, uint8_t b) {
  Canvas canvas;
  if (!canvas.Make(w, h, 32)) return false;
  canvas.Fill(0, 0, w, h, 0, 0, 0, 0);
  canvas.Fill(0, 0, w, border, r, g, b);
  canvas.Fill(0, h - border, w, h, r, g, b);
  canvas.Fill(0, 0, border, h, r, g, b);
  canvas.Fill(w - border, 0, w, h, r, g, b);
  const int scale = border / 10 > 0 ? border / 10 : 1;
  canvas.Text(label, w / 2, (border - 7 * scale) / 2, scale, 255, 255, 255);
  const std::wstring path =
      std::wstring(folder.begin(), folder.end()) + L"/" + std::wstring(name, name + std::strlen(name));
  return SUCCEEDED(canvas.image.Save(path.c_str()));
}

// The game subtitle's backgrounds (32 bits): a half-transparent panel for the portrait title block,
// and for the landscape banner a disc whose halves cap the ends and a band the middle is cut from.
bool SubtitleBackgrounds(const std::string& folder) {
  const auto save = [&folder](Canvas& canvas, const char* name) {
    const std::wstring path =
        std::wstring(folder.begin(), folder.end()) + L"/" + std::wstring(name, name + std::strlen(name));
    return SUCCEEDED(canvas.image.Save(path.c_str()));
  };
  bool ok = true;
  Canvas panel;
  ok &= panel.Make(208, 96, 32);
  if (ok) {
    panel.Fill(0, 0, 208, 96, 16, 24, 40, 200);
    panel.Fill(0, 0, 208, 4, 137, 227, 247);
    ok &= save(panel, "game_video_bk.png");
  }
  const int d = 96;
  Canvas disc;
  ok &= disc.Make(d, d, 32);
  if (ok) {
    disc.Fill(0, 0, d, d, 0, 0, 0, 0);
    const int r = d / 2;
    for (int y = 0; y < d; ++y) {
      for (int x = 0; x < d; ++x) {
        const int dx = 2 * x + 1 - d, dy = 2 * y + 1 - d;
        if (dx * dx + dy * dy <= 4 * r * r) disc.Fill(x, y, x + 1, y + 1, 16, 24, 40, 200);
      }
    }
    ok &= save(disc, "game_subtitle_bk_circle_1920.png");
  }
  Canvas band;
  ok &= band.Make(1920, d, 32);
  if (ok) {
    band.Fill(0, 0, 1920, d, 16, 24, 40, 200);
    ok &= save(band, "game_subtitle_bk_rectangle_1920.png");
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  bool ok = true;
  // The landscape default is shown cropped to a split half (2:3, its middle 600 columns), shrunk into
  // the picture-in-picture inset and, in a run that starts portrait (which keeps it), cropped to every
  // portrait place (9:16, its middle 504 columns): its words fit those columns, and the smallest inset
  // (200 x 150) is a sixth of it, so each of its 12-pixel cells lands on two whole pixels there. The
  // portrait one is also cropped to the half band (its middle half); the game one is shrunk into the
  // camera's place (4:3, a tenth of its width), inside the camera's frame, its lines close so that its
  // upper corners stay plain.
  ok &= FallbackPlate(out, "Default.png", 1200, 900, 128, 128, 128, 12, 450);
  ok &= FallbackPlate(out, "VDefault.png", 540, 960, 128, 128, 128, 14, 480);
  ok &= FallbackPlate(out, "game_default.jpg", 1280, 720, 40, 56, 88, 22, 360, 2);
  ok &= Plate(out, "game_bk_image_none.jpg", 1280, 720, 52, 52, 60, {"GAME BACKGROUND", "NONE"}, 8);
  ok &= Plate(out, "game_bk_image_out.jpg", 1280, 720, 36, 72, 60, {"GAME BACKGROUND", "OUTSIDE"}, 8);
  ok &= Plate(out, "game_bk_image_in.jpg", 1280, 720, 36, 60, 84, {"GAME BACKGROUND", "INSIDE"}, 8);
  ok &= Plate(out, "camera_error_bk.jpg", 1280, 720, 110, 36, 36, {"CAMERA", "NOT AVAILABLE"}, 10);
  ok &= Plate(out, "picture_error_bk.jpg", 1280, 720, 110, 72, 28, {"PICTURE", "NOT AVAILABLE"}, 10);
  ok &= Plate(out, "screen_error_bk.jpg", 1280, 720, 28, 84, 110, {"SCREEN REGION", "NOT AVAILABLE"}, 10);
  ok &= Plate(out, "screenWnd_error_bk.jpg", 1280, 720, 72, 36, 110, {"WINDOW", "NOT AVAILABLE"}, 10);
  // The landscape game layout's CPU path scales each frame by output / 1920 x output / 1440 and copies
  // it whole from its place's top-left corner, so each has its place's size on that canvas: the game's
  // 1920 x 1080, the game beside the camera's 1628 x 883, the camera's 320 x 232. The portrait layout
  // and the GPU path stretch them into their places.
  ok &= Frame(out, "game_frame_bigger_1920.png", 1920, 1080, 40, "GAME FRAME", 200, 140, 20);
  ok &= Frame(out, "game_frame_smaller_1920.png", 1628, 883, 40, "GAME FRAME SMALL", 200, 140, 20);
  ok &= Frame(out, "game_camera_frame_1920.png", 320, 232, 16, "CAMERA FRAME", 20, 140, 200);
  ok &= SubtitleBackgrounds(out);
  if (!ok) std::fprintf(stderr, "some pictures could not be written\n");
  return ok ? 0 : 1;
}
