// The engine's effect, face-kit and subtitle operations on a live engine. The effects reach the GPU
// processor that retouches the layout's main source: these tests run that processor's passes on a
// context of their own (as the beauty thread does on its own) with the face kit module of this
// build, and look at the picture it makes. Subtitles are looked at in the engine's output. Without
// their sub-objects the operations give their defaults.
#include <algorithm>
#include <fstream>
#include <memory>

#include "engine/CSorvelStreams.h"
#include "nama/NamaTestControl.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "shadeworks/FaceKitCodes.h"
#include "shadeworks/IShadeworks.h"
#include "tests/engine/engine_test_support.h"
#include "tests/test_preview_support.h"
#include "texelcore/CGLObjectFactory.h"

using namespace preview_test;
using picture_test::Bgr;

// Reaches the engine's processor, and takes the sub-objects the effect operations forward to away
// for as long as a Without lives (put back before the engine is destroyed).
struct EngineEffectsTestAccess {
  static CSorvelStreams* Of(ISorvelStreams* engine) { return dynamic_cast<CSorvelStreams*>(engine); }
  static IShadeworks* Processor(ISorvelStreams* engine) { return Of(engine)->m_processor; }

  class Without {
   public:
    explicit Without(ISorvelStreams* engine) : e_(Of(engine)), saved_(*e_) {
      // The 3D thread reads the arranger manager from the engine's start on: it pauses while the
      // objects are taken away, so that only this thread touches the pointers.
      e_->StopThread(&e_->m_3dThread, &e_->m_3dStop);
      e_->m_processor = nullptr;
      e_->m_colorEffect = nullptr;
      e_->m_namaEffects = nullptr;
      e_->m_geometryEffects = nullptr;
      e_->m_flairtext = nullptr;
      e_->m_virtualScene = nullptr;
      e_->m_sources = nullptr;
      e_->m_arranger = nullptr;
    }
    ~Without() {
      e_->m_processor = saved_.processor;
      e_->m_colorEffect = saved_.colorEffect;
      e_->m_namaEffects = saved_.namaEffects;
      e_->m_geometryEffects = saved_.geometryEffects;
      e_->m_flairtext = saved_.flairtext;
      e_->m_virtualScene = saved_.virtualScene;
      e_->m_sources = saved_.sources;
      e_->m_arranger = saved_.arranger;
      e_->StartThread(&e_->m_3dThread, &e_->m_3dStop, &CSorvelStreams::Output3DThreadProc);
    }

   private:
    struct Saved {
      explicit Saved(const CSorvelStreams& e)
          : processor(e.m_processor),
            colorEffect(e.m_colorEffect),
            namaEffects(e.m_namaEffects),
            geometryEffects(e.m_geometryEffects),
            flairtext(e.m_flairtext),
            virtualScene(e.m_virtualScene),
            sources(e.m_sources),
            arranger(e.m_arranger) {}
      IShadeworks* processor;
      IColorEffect* colorEffect;
      INamaEffects* namaEffects;
      IGeometryEffects* geometryEffects;
      IFlairtextManager* flairtext;
      IVirtualSceneManager* virtualScene;
      CSourceStreamsManager* sources;
      CArrangerManager* arranger;
    };
    CSorvelStreams* e_;
    Saved saved_;
  };
};

namespace {

constexpr int kW = 64, kH = 48;

std::string KitPath() { return Win32ExecutableDir() + "/nama-6-0.so"; }

size_t Stride() { return static_cast<size_t>(FrameStride(kW, 24)); }

// A 24-bit bottom-up frame; pixel (x, y) counted from the bottom row.
std::vector<uint8_t> Frame(const std::function<Bgr(int, int)>& colour) {
  std::vector<uint8_t> frame(Stride() * kH, 0);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Bgr c = colour(x, y);
      uint8_t* p = &frame[y * Stride() + x * 3];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  return frame;
}

// Fine mid-grey detail, which smoothing flattens.
std::vector<uint8_t> Detailed() {
  return Frame([](int x, int y) {
    const uint8_t v = ((x + y) % 2) ? 150 : 90;
    return Bgr{uint8_t(v - 20), uint8_t(v - 10), v};
  });
}

long Detail(const std::vector<uint8_t>& f) {
  long sum = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 1; x < kW; ++x) sum += std::abs(f[y * Stride() + x * 3] - f[y * Stride() + (x - 1) * 3]);
  }
  return sum;
}

double Mean(const std::vector<uint8_t>& f, int channel) {
  double sum = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) sum += f[y * Stride() + x * 3 + channel];
  }
  return sum / (kW * kH);
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = a.size() == b.size() ? 0 : 255;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// Pixels that are magenta, the kit's mark of an item it draws without a picture of its own.
int Magenta(const std::vector<uint8_t>& f) {
  int n = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &f[y * Stride() + x * 3];
      n += p[0] > 200 && p[1] < 60 && p[2] > 200;
    }
  }
  return n;
}

class EngineEffects : public engine_test::EngineFixture {
 protected:
  void TearDown() override {
    if (rc_) {
      EngineEffectsTestAccess::Processor(engine_)->Uninit();
      wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(rc_);
      WglReleaseDC(dc_);
    }
    engine_test::EngineFixture::TearDown();
  }

  // The kit's files through the engine, then the processor set up on a context of this thread.
  void StartProcessor() {
    ASSERT_TRUE(kit_.ok()) << "face kit module not found beside the test program";
    kit_.Reset();
    const std::wstring tracker = File("v3.bundle", "tracker data");
    const std::wstring beauty = File("face_beautification.bundle", "beauty bundle");
    const std::wstring makeup = File("face_makeup.bundle", "makeup bundle");
    engine_->SetFaceKitPaths(tracker.c_str(), Utf8ToWide(KitPath()).c_str(), beauty.c_str(), makeup.c_str());
    dc_ = WglCreateHiddenDC(16, 16);
    rc_ = dc_ ? wglCreateContext(dc_) : nullptr;
    ASSERT_TRUE(rc_ && wglMakeCurrent(dc_, rc_) && WglInitGlew() == 0) << "no GL context";
    EngineEffectsTestAccess::Processor(engine_)->Init(kW, kH);
  }
  std::wstring File(const std::string& name, const std::string& bytes) {
    const std::wstring path = Utf8ToWide(folder_ / name);
    std::ofstream(WideToUtf8(path), std::ios::binary) << bytes;
    return path;
  }

  // One pass of the processor's texture path, as the beauty thread runs it for the main source; the
  // result copied out as the output thread does, read back bottom-up.
  std::vector<uint8_t> Pass(const std::vector<uint8_t>& bgr) {
    IShadeworks* processor = EngineEffectsTestAccess::Processor(engine_);
    GLuint input = CGLObjectFactory::CreateTexture();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, input);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kW, kH, 0, GL_BGR, GL_UNSIGNED_BYTE, bgr.data());
    EXPECT_TRUE(processor->ProcessTexture(input, kW, kH, kW, kH));
    IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
    fbo->Bind(kW, kH);
    GLuint copy = CGLObjectFactory::CreateTexture();
    int w = 0, h = 0;
    EXPECT_TRUE(processor->CopyResultToTexture(copy, &w, &h, fbo));
    fbo->Unbind();
    std::vector<uint8_t> out(Stride() * kH);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, copy);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    CGLObjectFactory::DestroyFBO(fbo);
    glDeleteTextures(1, &copy);
    glDeleteTextures(1, &input);
    return out;
  }

  TempFolder folder_;
  NamaKitControl kit_{KitPath()};
  HDC dc_ = nullptr;
  HGLRC rc_ = nullptr;
};

TEST_F(EngineEffects, ColourEffectsMirrorAndChromaKeyChangeTheRetouchedPicture) {
  ASSERT_NO_FATAL_FAILURE(StartProcessor());
  EXPECT_GE(engine_->GetGLVersion(), 300);
  const std::vector<uint8_t> grey = Frame([](int, int) { return Bgr{110, 110, 110}; });
  ASSERT_LE(MaxDifference(Pass(grey), grey), 2) << "nothing set: the picture passes unchanged";

  engine_->SetLuminance(100);
  EXPECT_GT(Mean(Pass(grey), 1), 110 + 20);
  engine_->SetLuminance(0);
  engine_->SetRed(100);
  std::vector<uint8_t> out = Pass(grey);
  EXPECT_GT(Mean(out, 2), Mean(out, 0) + 20) << "red raised over blue";
  engine_->SetRed(0);
  EXPECT_LE(MaxDifference(Pass(grey), grey), 2);

  // The mirror reaches the geometry stage: left and right change places.
  const std::vector<uint8_t> halves = Frame([](int x, int) {
    return x < kW / 2 ? Bgr{20, 20, 20} : Bgr{220, 220, 220};
  });
  engine_->SetMirror(true, false);
  out = Pass(halves);
  EXPECT_GT(out[10 * Stride() + 2 * 3], 200);
  EXPECT_LT(out[10 * Stride() + (kW - 3) * 3], 40);
  engine_->SetMirror(false, false);
  EXPECT_LE(MaxDifference(Pass(halves), halves), 2);

  // The chroma key puts the background picture where the key colour is.
  const std::wstring red = Utf8ToWide(folder_ / "red.png");
  ASSERT_TRUE(picture_test::WriteSolid(red, 8, 8, Bgr{0, 0, 220}));
  const std::vector<uint8_t> green = Frame([](int, int) { return Bgr{0, 200, 0}; });
  engine_->SetChromaKeyBackground(WideToUtf8(red).c_str());
  engine_->SetChromaKeyColor(0.0f, 1.0f, 0.0f);
  engine_->SetChromaKeyThreshold(0.4f);
  engine_->SetChromaKeySmoothing(0.1f);
  engine_->SetChromaKeyColorMatch(1.0f);
  engine_->EnableChromaKey(true);
  // The picture is decoded beside the passes, which key without it until it is there.
  EXPECT_TRUE(WaitUntil([&] {
    out = Pass(green);
    return Mean(out, 2) > 180 && Mean(out, 1) < 40;
  }));
  engine_->EnableChromaKey(false);
  EXPECT_LE(MaxDifference(Pass(green), green), 2);
}

TEST_F(EngineEffects, BeautyMakeupItemsAndArGiftsReachTheFaceKit) {
  ASSERT_NO_FATAL_FAILURE(StartProcessor());
  kit_.SetTracking(true);
  const std::vector<uint8_t> detailed = Detailed();
  const std::vector<uint8_t> plain = Pass(detailed);
  ASSERT_NE(engine_->GetFaceKitVersion(), nullptr);
  EXPECT_EQ(engine_->GetFaceKitVersion()[0], '6');

  // Smoothing (code 3) flattens the detail; at 0 the picture is as before.
  engine_->SetBeautyParam(3, 100);
  EXPECT_LT(Detail(Pass(detailed)), Detail(plain) / 4);
  engine_->SetBeautyParam(3, 0);
  EXPECT_LE(MaxDifference(Pass(detailed), plain), 2);

  // Lip colour on the tracked face. Makeup alone does not start the kit: a face-shape value (which
  // this kit does not draw) keeps it rendering.
  engine_->SetBeautyParam(9, 50);
  const double lip[4] = {1.0, 0.0, 0.0, 1.0};
  // (The kit settles for a moment after it first finds the face.)
  engine_->SetMakeup(MAKEUP_LIP, 100, lip, L"");  // a text (even empty) sends the colour
  EXPECT_TRUE(WaitUntil([&] { return MaxDifference(Pass(detailed), plain) > 30; }));
  engine_->SetMakeup(MAKEUP_LIP, 0, nullptr, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return MaxDifference(Pass(detailed), plain) <= 2; }));
  engine_->SetBeautyParam(9, 0);

  // A sticker item, then an AR gift's package: each marks the picture while it is active.
  const std::wstring sticker = File("sticker.bundle", "sticker bytes");
  engine_->LoadEffectItem(sticker.c_str(), ITEM_KIND_STICKER, 0);
  EXPECT_GT(Magenta(Pass(detailed)), 10);
  engine_->LoadEffectItem(L"", ITEM_KIND_STICKER, 0);
  EXPECT_EQ(Magenta(Pass(detailed)), 0);
  const std::wstring gift = File("gift.bundle", "gift bytes");
  engine_->AddArItem(gift.c_str(), 60000, 1000);
  EXPECT_TRUE(WaitUntil([&] { return Magenta(Pass(detailed)) > 10; }));
  engine_->StopCurrentAR();
  EXPECT_TRUE(WaitUntil([&] { return Magenta(Pass(detailed)) == 0; }));

  // The face data of the last render: 144 bytes of landmarks.
  std::vector<uint8_t> landmarks(144, 0xEE);
  engine_->GetFaceTrackData(landmarks.data());
  EXPECT_NE(std::count(landmarks.begin(), landmarks.end(), 0xEE), 144);
  engine_->RefreshBeautySettings();
  EXPECT_LE(MaxDifference(Pass(detailed), plain), 2);
}

TEST_F(EngineEffects, WithoutTheirObjectsTheOperationsGiveTheirDefaults) {
  {
    EngineEffectsTestAccess::Without without(engine_);
    EXPECT_EQ(engine_->GetGLVersion(), -1);
    EXPECT_EQ(engine_->GetFaceKitVersion(), nullptr);
    SubtitleItem item{};
    unsigned count = 1;
    EXPECT_FALSE(engine_->GetFlairtextItems(L"Subtitle", &item, &count));
    wchar_t key[260] = {};
    RECT rect{};
    EXPECT_FALSE(engine_->HitTestFlairtext(L"Subtitle", 1, 1, key, &rect));
    EXPECT_FALSE(engine_->SetFlairtextOption(L"title", &rect));
    POINT point{};
    EXPECT_FALSE(engine_->GetFlairtextBasePt(L"title", &point));
    // Every setter does nothing at all.
    engine_->SetMirror(true, true);
    engine_->SetColorEffectFlag(true);
    engine_->SetColorStyle("style", "name");
    engine_->SetSlimLevel(3);
    engine_->SetCameraRotation(90);
    engine_->SetGameSubtitleText(L"text");
    engine_->SetSwapRedBlue(true);
    engine_->SetHue(10);
    engine_->SetBlue(10);
    engine_->SetChromaKeyBackground("back.png");
    engine_->SetChromaKeyColor(0, 1, 0);
    engine_->EnableChromaKey(true);
    engine_->SetChromaKeyTexture(5);
    engine_->PlayVirtualScene(L"scene.swf", 1, 0);
    engine_->StopVirtualScene();
    engine_->RefreshBeautySettings();
    engine_->LoadEffectItem(L"x.bundle", ITEM_KIND_STICKER, 0);
    engine_->SetBeautyParam(3, 50);
    engine_->SetFaceKitPaths(L"a", L"b", L"c", L"d");
    engine_->SetOldBeautyBundlePath(L"e");
    const double rgba[4] = {1, 0, 0, 1};
    engine_->SetMakeup(MAKEUP_LIP, 50, rgba, nullptr);
    unsigned char data[144] = {};
    engine_->GetFaceTrackData(data);
    engine_->AddArItem(L"gift.bundle", 1000, 1);
    engine_->StopCurrentAR();
    engine_->StartFlairtext(L"title", L"Subtitle", nullptr, 0, 0, 0, false, 0);
    engine_->SetFlairtextBasePt(L"title", 1, 1);
    engine_->StopFlairtext(L"title");
    engine_->LimitFlairtexts(L"Subtitle", 1);
    engine_->StopAllFlairtexts();
  }
  // The path flags are the engine's own and always answer.
  engine_->SetAcceleration(false);
  EXPECT_FALSE(engine_->IsAccelerationEnabled());
  engine_->SetAcceleration(true);
  EXPECT_TRUE(engine_->IsAccelerationEnabled());
}

// A subtitle over the output: moved by its base point, gone when stopped.
TEST_F(EngineEffects, SubtitlesMoveAndStopInTheOutput) {
  engine_->SetAcceleration(false);
  engine_->SetLayoutMode(LAYOUT_FULL);
  engine_test::StartWhiteSubtitle(engine_, 170, 100);
  engine_->StartOutputThread();

  auto* getter = dynamic_cast<IVideoDataGetter*>(engine_);
  ASSERT_NE(getter, nullptr);
  std::vector<uint8_t> frame(FrameStride(540, 24) * 960);
  // Whether most of rect is white in the output (rows bottom-up in the frame).
  auto whiteAt = [&](const RECT& r) {
    unsigned w = 540, h = 960, bytes = 0;
    getter->GetVideoData(frame.data(), &bytes, &w, &h);
    int white = 0, total = 0;
    for (int y = r.top + 2; y < r.bottom - 2; ++y) {
      for (int x = r.left + 2; x < r.right - 2; ++x, ++total) {
        const uint8_t* p = &frame[(959 - y) * FrameStride(540, 24) + x * 3];
        white += p[0] > 240 && p[1] > 240 && p[2] > 240;
      }
    }
    return total > 0 && white * 2 > total;
  };
  SubtitleItem item{};
  unsigned count = 1;
  ASSERT_TRUE(WaitUntil([&] {
    count = 1;
    return engine_->GetFlairtextItems(L"Subtitle", &item, &count) && count == 1 && item.bounds.right > item.bounds.left;
  }));
  const RECT first = item.bounds;
  ASSERT_TRUE(WaitUntil([&] { return whiteAt(first); }));

  engine_->SetFlairtextBasePt(L"title", 170, 700);
  POINT base{};
  ASSERT_TRUE(engine_->GetFlairtextBasePt(L"title", &base));
  EXPECT_EQ(base.y, 700);
  ASSERT_TRUE(WaitUntil([&] {
    count = 1;
    return engine_->GetFlairtextItems(L"Subtitle", &item, &count) && count == 1 && item.bounds.top > first.bottom;
  }));
  const RECT moved = item.bounds;
  EXPECT_TRUE(WaitUntil([&] { return whiteAt(moved) && !whiteAt(first); }));

  engine_->StopFlairtext(L"title");
  count = 1;
  EXPECT_TRUE(!engine_->GetFlairtextItems(L"Subtitle", &item, &count) || count == 0);
  EXPECT_TRUE(WaitUntil([&] { return !whiteAt(moved); }));
}

}  // namespace
