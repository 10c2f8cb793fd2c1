// The engine's effect operations on the running engine: the synthetic camera is the main camera, the
// beauty thread retouches its frames with the face kit module of this build, and the output shows the
// result. Each effect changes the camera's picture and, set back, gives the plain picture again, on
// the GPU path and on the CPU path.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SwfFixture.h"
#include "edition.h"
#include "flairtext/SubtitleRecords.h"
#include "partner_streams/ELayoutMode.h"
#include "shadeworks/FaceKitCodes.h"
#include "swfhost/SwfHeader.h"
#include "tests/engine/engine_camera_support.h"

using namespace engine_test;
using picture_test::Bgr;
using preview_test::Near;

namespace {

constexpr uint32_t kOrange = 0xFF8C00, kPlum = 0xC04090, kTeal = 0x208080;

// The pattern's quarter colour at (x, y) of the output.
uint32_t Quarter(int x, int y) {
  if (y < kOutH / 2) return x < kOutW / 2 ? kRed : kGreen;
  return x < kOutW / 2 ? kBlue : kWhite;
}

// Sampled pixels that are not the pattern's colour, outside the band where the bar moves and away
// from the edge between the quarters.
int Changed(const Output& o) {
  int n = 0;
  for (int y = 2; y < kOutH - 2; y += 3) {
    if (y > 330 && y < 630) continue;
    for (int x = 2; x < kOutW - 2; x += 3) {
      if (std::abs(x - kOutW / 2) < 8) continue;
      n += !Near(o.At(x, y), Quarter(x, y), 60);
    }
  }
  return n;
}

// Magenta pixels: the kit's mark of an item drawn without a picture of its own (the pattern has none).
int Magenta(const Output& o) {
  int n = 0;
  for (int y = 0; y < kOutH; ++y) {
    for (int x = 0; x < kOutW; ++x) {
      const uint32_t c = o.At(x, y);
      n += (c >> 16) > 200 && ((c >> 8) & 255) < 60 && (c & 255) > 200;
    }
  }
  return n;
}

// Whether most of rect (from the top left) is white.
bool WhiteAt(const Output& o, const RECT& r) {
  int white = 0, total = 0;
  for (int y = r.top + 2; y < r.bottom - 2; ++y) {
    for (int x = r.left + 2; x < r.right - 2; ++x, ++total) white += Near(o.At(x, y), kWhite, 15);
  }
  return total > 0 && white * 2 > total;
}

// An effect: how to set it, how to set it back, and how it shows in the output.
struct Effect {
  const char* name;
  std::function<void()> on, off;
  std::function<bool(const Output&)> shows;
};

class EngineCameraEffects : public CameraEngineFixture {
 protected:
  // The camera over the whole output, retouched by the beauty thread.
  void StartCamera() {
    SetFaceKitPaths();
    engine_->SetLayoutMode(LAYOUT_FULL);
    const CameraConfigs config = camera_test::Config(L"Cam A", 640, 480, L"YUY2");
    engine_->OpenCamera(&config);
    ASSERT_TRUE(CameraOpened());
    ASSERT_NO_FATAL_FAILURE(StartThreads());
    ASSERT_TRUE(Plain()) << "the camera's picture is not in the output";
  }
  // Waits until the output shows the camera's picture as it is.
  bool Plain() {
    return OutputShows([](const Output& o) { return ShowsPattern(o) && Changed(o) < 10 && Magenta(o) == 0; });
  }
  // Each effect on both paths: it shows, and set back the plain picture returns.
  void ExpectOnBothPaths(const std::vector<Effect>& effects) {
    for (const bool gpu : {true, false}) {
      engine_->SetAcceleration(gpu);
      for (const Effect& e : effects) {
        SCOPED_TRACE(std::string(e.name) + (gpu ? " on the GPU path" : " on the CPU path"));
        ASSERT_TRUE(Plain());
        e.on();
        EXPECT_TRUE(OutputShows(e.shows));
        e.off();
        EXPECT_TRUE(Plain());
      }
    }
  }
};

// A lookup picture that turns every colour grey: tile k (blue = k / 63) at column k mod 8 and row
// k / 8 from the picture's bottom, red across a tile and green up it.
bool WriteGreyLookup(const std::string& path) {
  return picture_test::WritePicture(Utf8ToWide(path), 512, 512, 24, [](int x, int yTop) {
    const int y = 511 - yTop, tile = (y / 64) * 8 + x / 64;
    const double grey = 0.299 * (x % 64) / 63.0 + 0.587 * (y % 64) / 63.0 + 0.114 * tile / 63.0;
    const auto v = static_cast<uint8_t>(grey * 255.0 + 0.5);
    return Bgr{v, v, v};
  });
}

TEST_F(EngineCameraEffects, ColourEffectsAndSubtitlesChangeTheCameraPictureOnBothPaths) {
  ASSERT_NO_FATAL_FAILURE(StartCamera());
  const std::string grey = folder_ / "grey.png";
  ASSERT_TRUE(WriteGreyLookup(grey));
  RECT subtitle{};
  ExpectOnBothPaths({
      {"grey lookup style", [&] { engine_->SetColorStyle(grey.c_str(), nullptr); },
       [&] { engine_->SetColorStyle(nullptr, nullptr); },
       // Red, green and blue quarters each become a grey of their own brightness.
       [](const Output& o) {
         return Near(o.At(40, 100), 0x4C4C4C, 12) && Near(o.At(500, 100), 0x969696, 12) &&
                Near(o.At(40, 900), 0x1D1D1D, 12);
       }},
      {"hue", [&] { engine_->SetHue(100); }, [&] { engine_->SetHue(0); },
       // Turned by 2 radians the red quarter leaves red for green and blue.
       [](const Output& o) {
         const uint32_t red = o.At(40, 100);
         return (red >> 16) < 120 && ((red >> 8) & 255) > 60;
       }},
      {"luminance", [&] { engine_->SetLuminance(100); }, [&] { engine_->SetLuminance(0); },
       // Half of full scale on every channel: blue becomes light blue, red light red.
       [](const Output& o) {
         const uint32_t blue = o.At(40, 900), red = o.At(40, 100);
         return (blue >> 16) > 90 && ((blue >> 8) & 255) > 90 && ((red >> 8) & 255) > 90;
       }},
      {"red", [&] { engine_->SetRed(50); }, [&] { engine_->SetRed(0); },
       // Red added: blue becomes purple, green yellowish; green stays out of blue.
       [](const Output& o) {
         const uint32_t blue = o.At(40, 900), green = o.At(500, 100);
         return (blue >> 16) > 90 && ((blue >> 8) & 255) < 50 && (green >> 16) > 90;
       }},
      // A subtitle over the blue quarter, drawn by the output pass over the retouched picture.
      {"subtitle",
       [&] {
         StartWhiteSubtitle(engine_, 40, 700);
         SubtitleItem item{};
         unsigned count = 1;
         ASSERT_TRUE(WaitLong([&] {
           count = 1;
           return engine_->GetFlairtextItems(L"Subtitle", &item, &count) && count == 1 &&
                  item.bounds.right > item.bounds.left;
         }));
         subtitle = item.bounds;
       },
       [&] { engine_->StopFlairtext(L"title"); },
       [&](const Output& o) { return WhiteAt(o, subtitle) && Near(o.At(40, 900), kBlue, 40); }},
  });
}

// A movie over the camera stands upright on both paths, with its alpha: a picture whose top half is
// opaque orange, whose bottom half is clear on the left and half-transparent white on the right,
// placed on a clear stage. Around it and through its clear part the camera's red quarter shows, and
// through its half-transparent part a lighter red.
TEST_F(EngineCameraEffects, AMovieStandsUprightWithItsAlphaOverTheCameraOnBothPaths) {
  ASSERT_NO_FATAL_FAILURE(StartCamera());
  std::vector<uint32_t> art;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) art.push_back(y < 20 ? 0xFF000000 | kOrange : x < 30 ? 0u : 0x80FFFFFFu);
  }
  const std::string path = folder_ / "upright.swf";
  swftest::WriteFile(path, swftest::MovieBuilder(120, 80, 30 * 256, 30)
                               .Background(kSwfClearStageColour)
                               .DefineBitmap(1, swftest::Bitmap{60, 40, art})
                               .DefineBitmapShape(2, 1, 60, 40)
                               .PlaceAt(1, 2, 20, 10)
                               .Bytes('F'));
  FlashInfo movie{};
  wcsncpy(movie.file, Utf8ToWide(path).c_str(), 259);
  movie.moving_info.moving_rect = RECT{0, 0, 120, 80};
  FlashPackageConfig object;
  object.flash = &movie;
  // The stage at (40, 60) of the portrait output (a subtitle unit is an output pixel): the picture
  // covers x 60 to 120 and y 70 to 110, inside the red quarter and above the bar's band.
  ExpectOnBothPaths({{"movie", [&] { engine_->StartFlairtext(L"movie", L"Subtitle", &object, 1, 40, 60, true, 0); },
                      [&] { engine_->StopFlairtext(L"movie"); },
                      [](const Output& o) {
                        return Near(o.At(90, 76), kOrange, 40) && Near(o.At(72, 102), kRed, 40) &&
                               Near(o.At(108, 102), 0xFF8080, 40) && Near(o.At(50, 66), kRed, 40) &&
                               Near(o.At(150, 130), kRed, 40);
                      }}});
}

// A picture, and a Flash scene whose picture (its background colour) the output thread puts into the
// scene's texture, replace the key colour on both paths; the CPU path reads the scene's texture back
// as the scene goes on (another scene in the same texture shows too). The CPU path comes first, so
// no texture is left over from the GPU path.
TEST_F(EngineCameraEffects, TheChromaKeyReplacesTheKeyColourWithAPictureOrASceneOnBothPaths) {
  ASSERT_NO_FATAL_FAILURE(StartCamera());
  const std::string orange = folder_ / "orange.png", plum = folder_ / "plum.swf", teal = folder_ / "teal.swf";
  ASSERT_TRUE(picture_test::WriteSolid(Utf8ToWide(orange), 8, 8, Bgr{0x00, 0x8C, 0xFF}));
  swftest::WriteFile(plum, swftest::Movie('F', 64, 48, 30 * 256, 30, kPlum));
  swftest::WriteFile(teal, swftest::Movie('F', 64, 48, 30 * 256, 30, kTeal));
  engine_->SetChromaKeyColor(0.0f, 1.0f, 0.0f);
  engine_->SetChromaKeyThreshold(0.4f);
  engine_->SetChromaKeySmoothing(0.1f);
  engine_->SetChromaKeyColorMatch(1.0f);
  // The green quarter is the key colour; red, blue and white are not.
  auto keyedWith = [](uint32_t background) {
    return [background](const Output& o) {
      return Near(o.At(500, 100), background, 50) && Near(o.At(40, 100), kRed, 40) && Near(o.At(40, 900), kBlue, 40) &&
             Near(o.At(500, 900), kWhite, 40);
    };
  };
  for (const bool gpu : {false, true}) {
    SCOPED_TRACE(gpu ? "on the GPU path" : "on the CPU path");
    engine_->SetAcceleration(gpu);
    engine_->SetChromaKeyBackground(orange.c_str());
    engine_->EnableChromaKey(true);
    EXPECT_TRUE(OutputShows(keyedWith(kOrange)));
    engine_->EnableChromaKey(false);
    EXPECT_TRUE(Plain());
    engine_->EnableChromaKey(true);
    EXPECT_TRUE(OutputShows(keyedWith(kOrange)));

    engine_->SetChromaKeyBackground(plum.c_str());
    engine_->PlayVirtualScene(Utf8ToWide(plum).c_str(), 1, 0);
    EXPECT_TRUE(OutputShows(keyedWith(kPlum)));
    engine_->SetChromaKeyBackground(teal.c_str());
    engine_->PlayVirtualScene(Utf8ToWide(teal).c_str(), 1, 0);
    EXPECT_TRUE(OutputShows(keyedWith(kTeal)));
    engine_->EnableChromaKey(false);
    engine_->StopVirtualScene();
    EXPECT_TRUE(Plain());
  }
}

TEST_F(EngineCameraEffects, BeautyMakeupStickersAndArItemsChangeTheCameraPictureOnBothPaths) {
  // The face in the top part of the picture, so the lips fall outside the bar's band whichever way
  // up the kit sees the frame.
  kit_.SetFaceBox(0.1, 0.05, 0.9, 0.3);
  ASSERT_NO_FATAL_FAILURE(StartCamera());
  const std::wstring sticker = Utf8ToWide(folder_ / "sticker.bundle");
  const std::wstring gift = Utf8ToWide(folder_ / "gift.bundle");
  std::ofstream(WideToUtf8(sticker), std::ios::binary) << "sticker bytes";
  std::ofstream(WideToUtf8(gift), std::ios::binary) << "gift bytes";
  const double lip[4] = {1.0, 0.0, 0.0, 1.0};
  ExpectOnBothPaths({
      // Rosiness (code 11): warmer, more red and less blue.
      {"rosiness", [&] { engine_->SetBeautyParam(11, 100); }, [&] { engine_->SetBeautyParam(11, 0); },
       [](const Output& o) {
         const uint32_t blue = o.At(40, 900), white = o.At(500, 900);
         return (blue >> 16) > 50 && (blue & 255) < 225 && (white & 255) < 225;
       }},
      // Lip colour on the tracked face. Makeup alone does not start the kit: a face-shape value
      // (which this kit does not draw) keeps it rendering.
      {"makeup",
       [&] {
         engine_->SetBeautyParam(9, 50);
         engine_->SetMakeup(MAKEUP_LIP, 100, lip, L"");  // a text (even empty) sends the colour
       },
       [&] {
         engine_->SetMakeup(MAKEUP_LIP, 0, nullptr, nullptr);
         engine_->SetBeautyParam(9, 0);
       },
       // The lip box is about 130 x 24 pixels, half of it or more on a quarter that is not red.
       [](const Output& o) { return Changed(o) > 60; }},
      {"sticker", [&] { engine_->LoadEffectItem(sticker.c_str(), ITEM_KIND_STICKER, 0); },
       [&] { engine_->LoadEffectItem(L"", ITEM_KIND_STICKER, 0); }, [](const Output& o) { return Magenta(o) > 10; }},
      {"AR item", [&] { engine_->AddArItem(gift.c_str(), 60000, 1000); }, [&] { engine_->StopCurrentAR(); },
       [](const Output& o) { return Magenta(o) > 10; }},
  });
}

}  // namespace
