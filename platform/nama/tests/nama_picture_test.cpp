// The kit's image operations on their own: the fast smoothing against the plain one, and the colour
// steps gathered into one pass against the same steps run one after another.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "NamaPicture.h"
#include "NamaSmooth.h"

namespace {

using nama::Frame;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  Frame View(bool blueFirst = false) { return Frame{pixels.data(), width, height, blueFirst}; }
};

// Four bytes a pixel from fill(x, yDown, channel).
Picture Make(int width, int height, const std::function<uint8_t(int, int, int)>& fill) {
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &p.pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
      for (int c = 0; c < 4; ++c) px[c] = fill(x, y, c);
    }
  }
  return p;
}

// What the synthetic camera shows: red, green, blue and white quarters, a black bar across the middle
// band, and a row of black and white blocks near the bottom.
Picture CameraPattern(int width, int height) {
  return Make(width, height, [=](int x, int y, int c) -> uint8_t {
    if (c == 3) return 255;
    const int block = std::max(width / 80, 4);
    if (y >= height - 2 * block && y < height - block && x >= width / 2 - 20 * block && x < width / 2 + 20 * block)
      return ((x / block) % 3 == 0) ? 255 : 0;
    if (y >= height * 3 / 8 && y < height * 5 / 8 && x >= width / 3 && x < width / 3 + 16) return 0;
    const int quarter = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
    static const uint8_t kQuarters[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    return kQuarters[quarter][c];
  });
}

Picture Gradient(int width, int height) {
  return Make(width, height, [=](int x, int y, int c) -> uint8_t {
    switch (c) {
      case 0:
        return static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
      case 1:
        return static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
      case 2:
        return static_cast<uint8_t>((x + y) * 7);
      default:
        return static_cast<uint8_t>(255 - x % 256);
    }
  });
}

Picture Noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  return Make(width, height, [&](int, int, int) { return static_cast<uint8_t>(random() & 0xFF); });
}

// Where a smoothed picture first differs from the plain form's, for the failure message.
std::string FirstDifference(const Picture& a, const Picture& b) {
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      const size_t pixel = i / 4;
      return "pixel " + std::to_string(pixel % a.width) + "," + std::to_string(pixel / a.width) + " channel " +
             std::to_string(i % 4) + ": " + std::to_string(a.pixels[i]) + " against " + std::to_string(b.pixels[i]);
    }
  }
  return "";
}

TEST(NamaSmooth, FastFormGivesThePlainFormsBytes) {
  struct Case {
    const char* name;
    Picture picture;
    std::vector<int> radii;
  };
  // Sizes around the vector widths and the four-row groups, radii past the frame's size, and the
  // largest window the fast form takes (255) beside one it hands to the plain form (257).
  const Case cases[] = {
      {"camera 1280x720", CameraPattern(1280, 720), {1, 4, 6}},
      {"camera 640x480", CameraPattern(640, 480), {2, 5}},
      {"gradient 1280x720", Gradient(1280, 720), {4}},
      {"gradient 37x13", Gradient(37, 13), {1, 3, 6, 40}},
      {"gradient 9x6", Gradient(9, 6), {1, 2, 127, 128}},
      {"noise 61x23", Noise(61, 23, 1), {1, 2, 4, 6, 9, 30}},
      {"noise 1x1", Noise(1, 1, 2), {1, 5}},
      {"noise 1x7", Noise(1, 7, 3), {1, 3}},
      {"noise 17x1", Noise(17, 1, 4), {2}},
      {"noise 8x3", Noise(8, 3, 5), {1, 4}},
      {"noise 300x301", Noise(300, 301, 6), {127, 128}},
  };
  for (const Case& c : cases) {
    for (int radius : c.radii) {
      SCOPED_TRACE(std::string(c.name) + " radius " + std::to_string(radius));
      Picture plain = c.picture, fast = c.picture;
      nama::SmoothPlain(plain.View(), radius);
      nama::Smooth(fast.View(), radius);
      EXPECT_TRUE(fast.pixels == plain.pixels) << FirstDifference(fast, plain);
      // Alpha is kept: the noise pictures carry any alpha.
      for (size_t i = 3; i < fast.pixels.size(); i += 4) ASSERT_EQ(fast.pixels[i], c.picture.pixels[i]);
    }
  }
  Picture same = Noise(20, 20, 7);
  nama::Smooth(same.View(), 0);
  EXPECT_TRUE(same.pixels == Noise(20, 20, 7).pixels) << "radius 0 leaves the frame as it is";
}

// The colour pass run on each row as the smoothing finishes it gives what it gives over the smoothed
// frame, also where the plain form smooths (windows above 256).
TEST(NamaSmooth, ColourOnEachFinishedRowEqualsColourAfterwards) {
  nama::ColourSteps steps;
  steps.Whiten(0.8);
  steps.Warm(2.0);
  for (int radius : {3, 130}) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    Picture fused = CameraPattern(320, 180), after = fused;
    int rows = 0;
    nama::Smooth(fused.View(), radius, [&](uint8_t* row) {
      steps.ApplyToPixels(row, static_cast<size_t>(fused.width), false, true);
      ++rows;
    });
    EXPECT_EQ(rows, fused.height);
    nama::SmoothPlain(after.View(), radius);
    Frame frame = after.View();
    steps.Apply(frame, true);
    EXPECT_TRUE(fused.pixels == after.pixels) << FirstDifference(fused, after);
  }
}

// The steps gathered in one pass give what each gives on its own, one after another, and the order
// of the output's channels comes with the pass.
TEST(NamaColourSteps, OnePassEqualsTheStepsInTurn) {
  const double scale[3] = {0.85, 0.95, 0.8}, offset[3] = {45, 10, 0};
  using Add = std::function<void(nama::ColourSteps&)>;
  const std::vector<Add> steps = {
      [](nama::ColourSteps& s) { s.Whiten(1.0); },     [](nama::ColourSteps& s) { s.Warm(1.2); },
      [](nama::ColourSteps& s) { s.Desaturate(0.6); }, [&](nama::ColourSteps& s) { s.Tone(scale, offset, 0.7); },
      [](nama::ColourSteps& s) { s.Whiten(0.3); },
  };
  const Picture original = Noise(53, 11, 8);
  for (bool blueFirst : {false, true}) {
    SCOPED_TRACE(blueFirst ? "into blue first" : "red first");
    Picture together = original, inTurn = original;
    nama::ColourSteps all;
    for (const Add& add : steps) add(all);
    Frame frame = together.View();
    all.Apply(frame, blueFirst);
    EXPECT_EQ(frame.blueFirst, blueFirst);
    for (const Add& add : steps) {
      nama::ColourSteps one;
      add(one);
      Frame view = inTurn.View();
      one.Apply(view, false);
    }
    if (blueFirst) nama::SwapRedBlue(inTurn.pixels.data(), inTurn.pixels.size() / 4);
    EXPECT_TRUE(together.pixels == inTurn.pixels) << FirstDifference(together, inTurn);
  }
  // No step: only the order changes, and back again.
  Picture swapped = original;
  Frame frame = swapped.View();
  nama::ColourSteps().Apply(frame, true);
  for (size_t i = 0; i < swapped.pixels.size(); i += 4) {
    ASSERT_EQ(swapped.pixels[i], original.pixels[i + 2]);
    ASSERT_EQ(swapped.pixels[i + 1], original.pixels[i + 1]);
    ASSERT_EQ(swapped.pixels[i + 2], original.pixels[i]);
    ASSERT_EQ(swapped.pixels[i + 3], original.pixels[i + 3]);
  }
  nama::ColourSteps().Apply(frame, false);
  EXPECT_TRUE(swapped.pixels == original.pixels);
}

}  // namespace
