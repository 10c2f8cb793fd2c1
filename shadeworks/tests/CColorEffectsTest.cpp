// The colour stage as the processor drives it: the user's values reach their filters, the chain
// runs in its order into the result texture, styles and chroma-key backgrounds come from files the
// tests write (missing or unreadable ones leave the effect off and are logged), the buffer pass
// does what it can without GL, and setters may run on another thread while passes run.
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "SolidPng.h"
#include "src/CBackgroundDecoder.h"
#include "src/CColorEffects.h"
#include "tests/ColourReference.h"

using namespace shadetest;
using colourref::Picture;
using colourref::Rgb;

namespace {

constexpr int kWidth = 12;
constexpr int kHeight = 7;

Picture Mirrored(const Picture& in) {
  return Picture::Make(in.width, in.height,
                       [&](int x, int y) { return in.Texel(x < (in.width + 1) / 2 ? x : in.width - 1 - x, y); });
}

Picture Solid(const Rgb& c) {
  return Picture::Make(kWidth, kHeight, [&](int, int) { return c; });
}

class ColorEffectsTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    fbo_ = CGLObjectFactory::CreateFBO(FBO_PINGPONG, GL_RGB);
    record_.texture = CGLObjectFactory::CreateTexture();
    effects_.SetResultTarget(&record_, &lock_);
    lookupPath_ = dir_ / "lookup.png";
    ASSERT_TRUE(table_.Save(lookupPath_));
    ASSERT_TRUE(background_.Save(dir_ / "back.png"));
  }
  void TearDown() override {
    effects_.Uninit();
    CGLObjectFactory::DestroyFBO(fbo_);
    glDeleteTextures(1, &record_.texture);
    GLTest::TearDown();
  }
  // One texture pass over picture; the result texture's bytes.
  std::vector<uint8_t> Run(const Picture& picture) {
    const GLuint texture = MakeTexture(picture.bgr, picture.width, picture.height);
    EXPECT_TRUE(effects_.Process(texture, picture.width, picture.height, fbo_));
    glDeleteTextures(1, &texture);
    EXPECT_EQ(lock_.GetLockCount(), 0);
    return Bgr(record_.texture);
  }
  int Off(const Picture& want, const Picture& in) { return colourref::MaxDifference(want, Run(in)); }
  void Neutral() {
    for (auto set :
         {&IColorEffect::SetHue, &IColorEffect::SetSaturation, &IColorEffect::SetLuminance, &IColorEffect::SetContrast,
          &IColorEffect::SetGamma, &IColorEffect::SetTemperature, &IColorEffect::SetTint, &IColorEffect::SetRed,
          &IColorEffect::SetGreen, &IColorEffect::SetBlue, &IColorEffect::SetDoubleMirror}) {
      (effects_.*set)(0);
    }
  }

  TempFolder dir_;
  IFBO* fbo_ = nullptr;
  ResultTextureRecord record_;
  Utils::CCritSec lock_;
  CColorEffects effects_{nullptr};
  const Picture input_ = colourref::Pattern(kWidth, kHeight, 3);
  // A lookup table that turns (r, g, b) into (g, b, 1 - r).
  const Picture table_ = colourref::LookupTable([](double r, double g, double b) { return Rgb{g, b, 1 - r}; });
  const Picture background_ = colourref::Pattern(kWidth, kHeight, 8);
  std::string lookupPath_;
};

Picture Through(const Picture& in, const std::function<Rgb(const Rgb&)>& f) {
  return colourref::Map(in, [&](const Rgb& c, int, int) { return f(c); });
}

TEST_F(ColorEffectsTest, UserValuesReachTheirFilters) {
  using colourref::RgbParams;
  auto rgb = [](RgbParams p) { return [p](const Rgb& c) { return RgbAdjust(c, p); }; };
  auto yiq = [](double hue, double temperature, double tint) {
    return [=](const Rgb& c) { return colourref::YiqAdjust(c, hue, temperature, tint); };
  };
  struct Case {
    const char* name;
    std::function<void(IColorEffect&)> set;
    std::function<Rgb(const Rgb&)> want;
  };
  const Case cases[] = {
      {"hue 100", [](IColorEffect& e) { e.SetHue(100); }, yiq(2, 0, 0)},
      {"hue -25", [](IColorEffect& e) { e.SetHue(-25); }, yiq(-0.5, 0, 0)},
      {"saturation 100", [](IColorEffect& e) { e.SetSaturation(100); },
       [](const Rgb& c) { return colourref::Saturate(c, 2); }},
      {"saturation -100", [](IColorEffect& e) { e.SetSaturation(-100); },
       [](const Rgb& c) { return colourref::Saturate(c, 0); }},
      {"luminance 40", [](IColorEffect& e) { e.SetLuminance(40); }, rgb({0, 0, 0, 1, 0.2, 1})},
      {"contrast 100", [](IColorEffect& e) { e.SetContrast(100); }, rgb({0, 0, 0, 1.5, 0, 1})},
      {"gamma 100", [](IColorEffect& e) { e.SetGamma(100); }, rgb({0, 0, 0, 1, 0, 0.5})},
      {"gamma -100", [](IColorEffect& e) { e.SetGamma(-100); }, rgb({0, 0, 0, 1, 0, 1.5})},
      {"temperature 100 (7000 K)", [](IColorEffect& e) { e.SetTemperature(100); }, yiq(0, 0.12, 0)},
      {"temperature -50 (4000 K)", [](IColorEffect& e) { e.SetTemperature(-50); }, yiq(0, -0.4, 0)},
      {"tint 50 alone", [](IColorEffect& e) { e.SetTint(50); }, yiq(0, 0, 0.5)},
      {"red 20", [](IColorEffect& e) { e.SetRed(20); }, rgb({0.2, 0, 0, 1, 0, 1})},
      {"green -30", [](IColorEffect& e) { e.SetGreen(-30); }, rgb({0, -0.3, 0, 1, 0, 1})},
      {"blue 50", [](IColorEffect& e) { e.SetBlue(50); }, rgb({0, 0, 0.5, 1, 0, 1})},
      {"all back to 0", [](IColorEffect&) {}, [](const Rgb& c) { return c; }},
  };
  effects_.Init(kWidth, kHeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Neutral();
    c.set(effects_);
    EXPECT_LE(Off(Through(input_, c.want), input_), 1);
  }
  // The double mirror draws for any switch value that is not 0 (its low byte).
  for (int on : {1, 2}) {
    Neutral();
    effects_.SetDoubleMirror(on);
    EXPECT_EQ(Off(Mirrored(input_), input_), 0) << on;
  }
  effects_.SetDoubleMirror(256);
  EXPECT_EQ(Off(input_, input_), 0);
}

TEST_F(ColorEffectsTest, TheChainRunsStyleAdjustmentsMirrorThenChromaKey) {
  effects_.Init(kWidth, kHeight);
  effects_.SetStyleFilter(lookupPath_.c_str(), nullptr);
  effects_.SetRed(10);
  effects_.SetHue(30);
  effects_.SetSaturation(50);
  effects_.SetDoubleMirror(1);

  // Each stage rounds to bytes, as the ping-pong textures do.
  Picture want = Through(input_, [&](const Rgb& c) { return colourref::Lookup(c, table_); });
  want = Through(want, [](const Rgb& c) { return colourref::RgbAdjust(c, {0.1, 0, 0, 1, 0, 1}); });
  want = Through(want, [](const Rgb& c) { return colourref::YiqAdjust(c, 0.6, 0, 0); });
  want = Through(want, [](const Rgb& c) { return colourref::Saturate(c, 1.5); });
  want = Mirrored(want);
  EXPECT_LE(Off(want, input_), 2);
  EXPECT_EQ(record_.width, kWidth);
  EXPECT_EQ(record_.height, kHeight);

  // The key comes last, on a colour the chain makes, so some pixels show the background and others
  // not; a wide soft edge keeps the rounding of the stages before it small.
  colourref::KeyParams key;
  key.key = want.Texel(2, 3);
  key.threshold = 0.02;
  key.smoothing = 0.4;
  effects_.SetChromaKeyBackground((dir_ / "back.png").c_str());
  effects_.WaitForChromaKeyBackground();
  effects_.SetChromaKeyColor(static_cast<float>(key.key[0]), static_cast<float>(key.key[1]),
                             static_cast<float>(key.key[2]));
  effects_.SetChromaKeyThreshold(0.02f);
  effects_.SetChromaKeySmoothing(0.4f);
  effects_.SetChromaKeyEnabled(1);
  const Picture keyed =
      colourref::Map(want, [&](const Rgb& c, int x, int y) { return ChromaKey(c, background_.Texel(x, y), key); });
  ASSERT_GT(colourref::MaxDifference(want, keyed.bgr), 20) << "the fixture keys some pixels";
  EXPECT_LE(Off(keyed, input_), 3);
}

TEST_F(ColorEffectsTest, StyleChoicesTakeEffectAtTheNextTexturePass) {
  const std::string folder = dir_ / "styles" + "/";
  std::filesystem::create_directory(folder);
  const Picture map = colourref::Pattern(256, 3, 2), gradient = colourref::Pattern(64, 64, 6);
  ASSERT_TRUE(map.Save(folder + "valenciaMap.png"));
  ASSERT_TRUE(gradient.Save(folder + "valenciaGradientMap.png"));
  const Picture looked = Through(input_, [&](const Rgb& c) { return colourref::Lookup(c, table_); });
  const Picture valencia = Through(input_, [&](const Rgb& c) { return colourref::Valencia(c, map, gradient); });

  effects_.Init(kWidth, kHeight);
  effects_.SetStyleFilter(lookupPath_.c_str(), nullptr);
  EXPECT_LE(Off(looked, input_), 1);
  effects_.SetStyleFilter(folder.c_str(), "ValenciaFilter");
  EXPECT_LE(Off(valencia, input_), 2);
  // The same two strings again change nothing.
  effects_.SetStyleFilter(folder.c_str(), "ValenciaFilter");
  EXPECT_LE(Off(valencia, input_), 2);
  // A name outside the table selects no style.
  effects_.SetStyleFilter(folder.c_str(), "NoSuchFilter");
  EXPECT_EQ(Off(input_, input_), 0);
  effects_.SetStyleFilter(lookupPath_.c_str(), "");
  EXPECT_LE(Off(looked, input_), 1);
  // Init starts every filter over; the chosen style's pictures are loaded again.
  effects_.Uninit();
  effects_.Init(kWidth, kHeight);
  EXPECT_LE(Off(looked, input_), 1);
  effects_.SetStyleFilter(nullptr, nullptr);
  EXPECT_EQ(Off(input_, input_), 0);

  // A style chosen before a buffer pass is that pass's, and stays for the texture pass after it.
  effects_.SetStyleFilter(lookupPath_.c_str(), nullptr);
  Picture buffer = input_;
  EXPECT_TRUE(effects_.ProcessBuffer(buffer.bgr.data(), kWidth, kHeight));
  EXPECT_LE(colourref::MaxDifference(looked, buffer.bgr), 1);
  EXPECT_LE(Off(looked, input_), 1);
  // And taken off by either pass, for both.
  effects_.SetStyleFilter(nullptr, nullptr);
  buffer = input_;
  EXPECT_TRUE(effects_.ProcessBuffer(buffer.bgr.data(), kWidth, kHeight));
  EXPECT_EQ(buffer.bgr, input_.bgr);
  EXPECT_EQ(Off(input_, input_), 0);
}

TEST_F(ColorEffectsTest, MissingOrUnreadableStylePicturesLeaveTheStyleOffAndAreLogged) {
  LogCapture log;
  const std::string junk = dir_ / "junk.png";
  std::ofstream(junk) << "GIF89a but not really";
  const std::string hudson = dir_ / "hudson" + "/";
  std::filesystem::create_directory(hudson);
  ASSERT_TRUE(background_.Save(hudson + "hudsonBackground.png"));
  ASSERT_TRUE(background_.Save(hudson + "hudsonMap.png"));  // overlayMap.png is missing

  effects_.Init(kWidth, kHeight);
  effects_.SetStyleFilter(lookupPath_.c_str(), nullptr);
  EXPECT_LE(Off(Through(input_, [&](const Rgb& c) { return colourref::Lookup(c, table_); }), input_), 1);
  struct Case {
    std::string path;
    const char* name;
    std::string logged;
  };
  const Case cases[] = {{dir_ / "missing.png", nullptr, "missing.png"},
                        {junk, nullptr, "junk.png"},
                        {hudson, "HudsonFilter", "overlayMap.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    log.Clear();
    effects_.SetStyleFilter(c.path.c_str(), c.name);
    // Off: neither the earlier style nor a half-loaded one is drawn.
    EXPECT_EQ(Off(input_, input_), 0);
    EXPECT_TRUE(colourref::ErrorLogged(log, c.logged));
  }
  // Once the picture is there, choosing the style again works.
  ASSERT_TRUE(background_.Save(hudson + "overlayMap.png"));
  effects_.SetStyleFilter(lookupPath_.c_str(), nullptr);
  effects_.SetStyleFilter(hudson.c_str(), "HudsonFilter");
  EXPECT_GT(colourref::MaxDifference(input_, Run(input_)), 10);
}

TEST_F(ColorEffectsTest, ChromaKeyNeedsABackgroundAndItsSwitch) {
  LogCapture log;
  effects_.Init(kWidth, kHeight);
  const Picture green = Solid({0, 1, 0});
  effects_.SetChromaKeyColorMatch(1.0f);
  effects_.SetChromaKeyEnabled(1);
  EXPECT_EQ(Off(green, green), 0) << "no background yet";
  effects_.SetChromaKeyBackground((dir_ / "back.png").c_str());
  effects_.WaitForChromaKeyBackground();
  EXPECT_LE(Off(background_, green), 1);
  effects_.SetChromaKeyEnabled(256);  // low byte 0
  EXPECT_EQ(Off(green, green), 0);
  effects_.SetChromaKeyEnabled(1);
  EXPECT_LE(Off(background_, green), 1);
  // The buffer pass keys with the same background.
  Picture buffer = green;
  effects_.ProcessBuffer(buffer.bgr.data(), kWidth, kHeight);
  EXPECT_LE(colourref::MaxDifference(background_, buffer.bgr), 1);
  effects_.SetChromaKeyBackground(nullptr);
  EXPECT_EQ(Off(green, green), 0);

  effects_.SetChromaKeyBackground((dir_ / "gone.png").c_str());
  effects_.WaitForChromaKeyBackground();
  EXPECT_EQ(Off(green, green), 0);
  EXPECT_TRUE(colourref::ErrorLogged(log, "gone.png"));

  // An animated background: its texture, once the player has given one, and each new one.
  effects_.SetChromaKeyBackground("scene.swf");
  EXPECT_EQ(Off(green, green), 0);
  const Picture other = colourref::Pattern(kWidth, kHeight, 12);
  const GLuint first = MakeTexture(background_.bgr, kWidth, kHeight);
  const GLuint second = MakeTexture(other.bgr, kWidth, kHeight);
  effects_.SetChromaKeyBackgroundTexture(first);
  EXPECT_LE(Off(background_, green), 1);
  effects_.SetChromaKeyBackgroundTexture(0);  // ignored
  EXPECT_LE(Off(background_, green), 1);
  effects_.SetChromaKeyBackgroundTexture(second);
  EXPECT_LE(Off(other, green), 1);
  glDeleteTextures(1, &first);
  glDeleteTextures(1, &second);
}

// A background picture is decoded beside the passes: passes that run while it is being decoded
// never wait for it and key with no background, and the first pass of each kind after it is there
// takes it. A picture of more pixels than a picture may have (a real PNG of 16384 x 16384 pixels of
// one colour: 5 MB on disk, three quarters of a gigabyte decoded) is refused by its header and
// logged, and the key then has no background.
TEST_F(ColorEffectsTest, ABackgroundIsDecodedBesideThePassesAndAHugeOneIsRefused) {
  struct Held {
    Held() { CBackgroundDecoder::HoldDecodesForTesting(true); }
    ~Held() { CBackgroundDecoder::HoldDecodesForTesting(false); }
  };
  LogCapture log;
  effects_.Init(kWidth, kHeight);
  const Picture green = Solid({0, 1, 0});
  effects_.SetChromaKeyColorMatch(1.0f);
  effects_.SetChromaKeyEnabled(1);
  auto buffered = [&] {
    Picture buffer = green;
    effects_.ProcessBuffer(buffer.bgr.data(), kWidth, kHeight);
    return buffer.bgr;
  };
  {
    Held held;
    effects_.SetChromaKeyBackground((dir_ / "back.png").c_str());
    EXPECT_EQ(Off(green, green), 0) << "the texture pass keyed before the picture was decoded";
    EXPECT_EQ(colourref::MaxDifference(green, buffered()), 0) << "the buffer pass keyed before it was decoded";
  }
  effects_.WaitForChromaKeyBackground();
  EXPECT_LE(Off(background_, green), 1);
  EXPECT_LE(colourref::MaxDifference(background_, buffered()), 1);

  const std::string huge = dir_ / "huge.png";
  ASSERT_TRUE(solidpng::Write(huge, 16384, 16384, 255, 0, 0));
  effects_.SetChromaKeyBackground(huge.c_str());
  effects_.WaitForChromaKeyBackground();
  EXPECT_EQ(Off(green, green), 0);
  EXPECT_EQ(colourref::MaxDifference(green, buffered()), 0);
  EXPECT_TRUE(colourref::ErrorLogged(log, "huge.png"));
}

TEST_F(ColorEffectsTest, BufferPassWorkedByHandNeedsNoGL) {
  // Worked by hand: red +20 adds 51 to byte 2, saturation -100 makes grey
  // trunc(0.2125 x byte 2 + 0.7154 x byte 1 + 0.0721 x byte 0), the mirror copies pixel 0 to 2.
  const Picture in = [] {
    Picture p(3, 1);
    const uint8_t bytes[9] = {10, 20, 30, 200, 100, 0, 0, 0, 0};
    std::copy(bytes, bytes + 9, p.At(0, 0));
    return p;
  }();
  auto run = [&] {
    Picture p = in;
    EXPECT_TRUE(effects_.ProcessBuffer(p.bgr.data(), 3, 1));
    return std::vector<uint8_t>(p.bgr.begin(), p.bgr.begin() + 9);
  };
  effects_.SetRed(20);
  effects_.SetSaturation(-100);
  effects_.SetDoubleMirror(1);
  EXPECT_EQ(run(), (std::vector<uint8_t>{32, 32, 32, 96, 96, 96, 32, 32, 32}));
  // The buffer mirrors only for switch 1.
  effects_.SetDoubleMirror(2);
  EXPECT_EQ(run(), (std::vector<uint8_t>{32, 32, 32, 96, 96, 96, 10, 10, 10}));
  // No GL is needed: none of this ran with the object initialised.
}

// Both passes run the whole chain in the same order: a style, hue, temperature, tint and
// saturation, the mirror and the key, each stage on the bytes the one before left; the buffer pass
// gives what the texture pass draws. Within 3 rather than each filter's 2: the saturation's buffer
// form truncates where the texture pass rounds, and a key's edge steepens what differs before it
// (a wide edge keeps that small).
TEST_F(ColorEffectsTest, BufferPassRunsTheChainAsTheTexturePassDraws) {
  const std::string folder = dir_ / "valencia" + "/";
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(colourref::Pattern(256, 3, 2).Save(folder + "valenciaMap.png"));
  ASSERT_TRUE(colourref::Pattern(64, 64, 6).Save(folder + "valenciaGradientMap.png"));
  struct Case {
    const char* name;
    std::function<void(IColorEffect&)> set;
  };
  const Case cases[] = {
      {"lookup, hue and saturation",
       [&](IColorEffect& e) {
         e.SetStyleFilter(lookupPath_.c_str(), nullptr);
         e.SetHue(-60);
         e.SetSaturation(30);
       }},
      {"valencia, warm, tint, mirrored",
       [&](IColorEffect& e) {
         e.SetStyleFilter(folder.c_str(), "ValenciaFilter");
         e.SetTemperature(100);
         e.SetTint(-40);
         e.SetDoubleMirror(1);
       }},
      {"lookup, cool, keyed",
       [&](IColorEffect& e) {
         e.SetStyleFilter(lookupPath_.c_str(), nullptr);
         e.SetTemperature(-80);
         e.SetChromaKeyBackground((dir_ / "back.png").c_str());
         e.SetChromaKeyColor(0.6f, 0.3f, 0.5f);
         e.SetChromaKeyThreshold(0.05f);
         e.SetChromaKeySmoothing(0.5f);
         e.SetChromaKeyEnabled(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CColorEffects effects(nullptr);
    effects.Init(160, 120);
    effects.SetResultTarget(&record_, &lock_);
    c.set(effects);
    effects.WaitForChromaKeyBackground();
    for (const auto& [name, picture] : colourref::PassPictures()) {
      SCOPED_TRACE(name);
      const GLuint texture = MakeTexture(picture.bgr, picture.width, picture.height);
      ASSERT_TRUE(effects.Process(texture, picture.width, picture.height, fbo_));
      glDeleteTextures(1, &texture);
      const std::vector<uint8_t> drawn = Bgr(record_.texture);
      ASSERT_GT(colourref::MaxDifference(picture, drawn), 20) << "the chain changes the picture";
      Picture buffered = picture;
      ASSERT_TRUE(effects.ProcessBuffer(buffered.bgr.data(), picture.width, picture.height));
      EXPECT_TRUE(colourref::MostlyWithin(buffered, drawn, 3));
    }
    effects.Uninit();
  }
}

TEST_F(ColorEffectsTest, NothingIsDrawnBeforeInitOrAfterUninit) {
  const Picture red = Solid({1, 0, 0});
  effects_.SetDoubleMirror(1);
  const GLuint texture = MakeTexture(input_.bgr, kWidth, kHeight);
  EXPECT_TRUE(effects_.Process(texture, kWidth, kHeight, fbo_));
  glDeleteTextures(1, &texture);
  EXPECT_EQ(record_.width, 0) << "not initialised";

  effects_.Init(kWidth, kHeight);
  EXPECT_EQ(Off(Mirrored(input_), input_), 0);
  // Another frame size is followed by the chain.
  const Picture small = colourref::Pattern(5, 4, 1);
  EXPECT_EQ(colourref::MaxDifference(Mirrored(small), Run(small)), 0);
  EXPECT_EQ(record_.width, 5);
  EXPECT_EQ(record_.height, 4);

  // When Uninit returns no pass draws: the result keeps the last picture.
  effects_.Uninit();
  effects_.Uninit();
  EXPECT_EQ(colourref::MaxDifference(Mirrored(small), Run(red)), 0);
  EXPECT_EQ(record_.width, 5);
  // Init again (same size as first) builds everything again.
  effects_.Init(kWidth, kHeight);
  EXPECT_EQ(Off(Mirrored(input_), input_), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ColorEffectsTest, SettersOnAnotherThreadWhilePassesRun) {
  effects_.Init(kWidth, kHeight);
  const std::string swf = dir_ / "scene.swf", back = dir_ / "back.png";
  std::atomic<bool> stop{false};
  std::thread ui([&] {
    for (int i = 0; !stop.load(); ++i) {
      effects_.SetStyleFilter(i % 3 ? lookupPath_.c_str() : nullptr, i % 2 ? "" : nullptr);
      effects_.SetChromaKeyBackground(i % 4 == 0 ? nullptr : (i % 4 == 1 ? swf.c_str() : back.c_str()));
      effects_.SetChromaKeyEnabled(i & 1);
      effects_.SetHue(i % 100);
      effects_.SetSaturation(i % 50);
      effects_.SetDoubleMirror(i & 1);
    }
  });
  for (int pass = 0; pass < 40; ++pass) {
    Run(input_);
    Picture buffer = input_;
    effects_.ProcessBuffer(buffer.bgr.data(), kWidth, kHeight);
  }
  stop = true;
  ui.join();
  // After the storm the last values hold.
  effects_.SetStyleFilter(nullptr, nullptr);
  effects_.SetChromaKeyBackground(nullptr);
  Neutral();
  effects_.SetRed(20);
  EXPECT_LE(Off(Through(input_,
                        [](const Rgb& c) {
                          return colourref::RgbAdjust(c, {0.2, 0, 0, 1, 0, 1});
                        }),
                input_),
            1);
}

}  // namespace
