// The engine's layout and source operations on a live engine (no thread started unless a test says
// so): custom elements and their binds, capture fitting, priority sources, output size and scale, and
// the custom layout composed on both output paths, with guidance outlines kept out of the channel.
#include <filesystem>
#include <memory>

#include "core/base/IVideoDataGetter.h"
#include "core/layouts/CArrangerManager.h"
#include "core/sources/CImagePlayerManager.h"
#include "core/sources/CSourceStreamsManager.h"
#include "engine/CSorvelStreams.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "tests/engine/engine_test_support.h"
#include "tests/plate_reader.h"
#include "tests/test_preview_support.h"

using namespace preview_test;
using picture_test::Bgr;

// Reaches the engine's arranger and source registry.
struct EngineLayoutTestAccess {
  static CSorvelStreams* Of(ISorvelStreams* engine) { return dynamic_cast<CSorvelStreams*>(engine); }
  static CArrangerManager* Arranger(ISorvelStreams* engine) { return Of(engine)->m_arranger; }
  static CSourceStreamsManager* Sources(ISorvelStreams* engine) { return Of(engine)->m_sources; }
};

namespace {

class EngineLayoutOps : public engine_test::EngineFixture {
 protected:
  std::wstring Solid(const std::string& name, Bgr colour) {
    const std::wstring path = Utf8ToWide(folder_ / name);
    EXPECT_TRUE(picture_test::WriteSolid(path, 40, 40, colour));
    return path;
  }

  TempFolder folder_;
};

TEST_F(EngineLayoutOps, DefaultsAndOutputSize) {
  SIZE size{};
  EXPECT_EQ(engine_->GetOutputSize(&size)->cx, 540);
  EXPECT_EQ(size.cy, 960);
  EXPECT_FLOAT_EQ(engine_->GetPreviewScale(), 1.0f);
  EXPECT_EQ(engine_->GetOutputFps(), 15);
  EXPECT_EQ(engine_->GetLayoutMode(), LAYOUT_FULL);
  EXPECT_FALSE(engine_->Is3DOutputActive());
  EXPECT_EQ(engine_->Reserved50(1, 2, 3, 4, 5, 6), 3);
  EXPECT_EQ(engine_->GetRtmpServerPort(), 0xFFFFFFFFu);
  EXPECT_FALSE(engine_->OpenObsInput(engine_->GenItemID()));  // false whatever the input did
}

// A layout change hands the output rate to the sources, whatever rate they were running at: here the
// arranger's rate moved (a 30 fps camera gives 30) while the sources were not told.
TEST_F(EngineLayoutOps, LayoutChangeHandsTheOutputRateToTheSources) {
  CSourceStreamsManager* sources = EngineLayoutTestAccess::Sources(engine_);
  EngineLayoutTestAccess::Arranger(engine_)->SetFpsFromCamera(30);
  ASSERT_EQ(sources->GetFps(), 15);
  engine_->SetLayoutMode(LAYOUT_PIP);
  EXPECT_EQ(sources->GetFps(), 30);
}

TEST_F(EngineLayoutOps, CustomElementsBindFitAndReport) {
  engine_->SetLayoutMode(LAYOUT_CUSTOM);
  const unsigned a = engine_->GenItemID(), b = engine_->GenItemID();
  ASSERT_NE(a, 0u);
  ASSERT_NE(a, b);
  EXPECT_FALSE(engine_->BindImageToRect(0, nullptr, L"x.png"));

  const std::wstring red = Solid("red.png", Bgr{0, 0, 200});
  const RECT ra{10, 20, 110, 120};
  ASSERT_TRUE(engine_->BindImageToRect(a, &ra, red.c_str()));
  const unsigned streamA = engine_->GetRectStreamId(a);
  EXPECT_GT(streamA, 100u);
  EXPECT_EQ(engine_->GetRectType(a), static_cast<int>(StreamTypePicture));
  RECT got{};
  EXPECT_TRUE(engine_->GetStreamRect(a, &got));
  EXPECT_EQ(got.right, 110);
  // The picture loads on its player's thread; its path is known once it plays.
  wchar_t path[kEngineTextCapacity] = {};
  ASSERT_TRUE(WaitUntil([&] { return engine_->GetImageStreamPath(streamA, path) && path[0] != 0; }));
  EXPECT_EQ(std::wstring(path), red);

  // Element b first shows another picture; binding the red picture moves it to a's stream: false.
  const std::wstring blue = Solid("blue.png", Bgr{200, 0, 0});
  ASSERT_TRUE(engine_->BindImageToRect(b, nullptr, blue.c_str()));
  EXPECT_EQ(engine_->GetRect(&got, b)->right, 540);  // the whole layout without a rectangle
  EXPECT_FALSE(engine_->BindImageToRect(b, nullptr, red.c_str()));
  EXPECT_EQ(engine_->GetRectStreamId(b), streamA);

  // A capture element is fitted to the capture's shape.
  const unsigned c = engine_->GenItemID();
  const RECT rc{0, 0, 300, 300};
  EXPECT_TRUE(engine_->BindRegionCaptureToRect(c, &rc, &rc));
  const unsigned streamC = engine_->GetRectStreamId(c);
  ASSERT_NE(streamC, 0u);
  EXPECT_TRUE(engine_->FitCaptureRects(streamC, 1, 1920, 1080));
  engine_->GetRect(&got, c);
  EXPECT_EQ(got.right, 533);
  EXPECT_EQ(got.bottom, 300);
  EXPECT_TRUE(engine_->FitCaptureRects(streamC, 2, 0, 1080));  // sizes below 1: nothing
  EXPECT_EQ(engine_->GetRect(&got, c)->right, 533);
  // Picture elements are never fitted.
  EXPECT_TRUE(engine_->FitCaptureRects(streamA, 1, 1920, 1080));
  EXPECT_EQ(engine_->GetRect(&got, a)->right, 110);

  const unsigned zero = engine_->GenItemID();
  const RECT none{0, 0, 0, 0};
  ASSERT_TRUE(engine_->SetFillRect(zero, &none));
  EXPECT_FALSE(engine_->GetStreamRect(zero, &got));
  EXPECT_FALSE(engine_->SetFillRect(zero, nullptr));

  std::vector<LayoutItem> items;
  engine_->GetAllRects(&items);
  EXPECT_EQ(items.size(), 4u);
  EXPECT_TRUE(engine_->RemoveRect(0));
  engine_->GetAllRects(&items);
  EXPECT_TRUE(items.empty());
}

TEST_F(EngineLayoutOps, PrioritySourceOnlyForTypesTheModeAllows) {
  engine_->SetLayoutMode(LAYOUT_HALF);
  EXPECT_FALSE(engine_->IsPrioritySourceActive());
  ASSERT_TRUE(engine_->OpenImage(Solid("p.png", Bgr{10, 200, 10}).c_str()));
  ASSERT_TRUE(WaitUntil([&] { return engine_->IsSourceActive(StreamTypePicture); }));
  EXPECT_TRUE(engine_->IsPrioritySourceActive());
  engine_->ReleaseStream(StreamTypePicture);
  EXPECT_FALSE(engine_->IsSourceActive(StreamTypePicture));
}

// The custom page on both paths: the picture in its element, black elsewhere, the guidance outline
// and no subtitle in the channel.
TEST_F(EngineLayoutOps, CustomPageComposedOnBothPathsWithoutOutlinesInTheChannel) {
  engine_->SetLayoutMode(LAYOUT_CUSTOM);
  const unsigned element = engine_->GenItemID();
  const RECT where{100, 200, 300, 400};
  ASSERT_TRUE(engine_->BindImageToRect(element, &where, Solid("green.png", Bgr{0, 200, 0}).c_str()));
  const unsigned guide = engine_->GenItemID();
  const RECT guideRect{20, 600, 520, 900};
  ASSERT_TRUE(engine_->SetFillRect(guide, &guideRect));
  ASSERT_TRUE(engine_->SetRectFlag(guide, true));
  auto* getter = dynamic_cast<IVideoDataGetter*>(engine_);
  ASSERT_NE(getter, nullptr);

  for (const bool gpu : {true, false}) {
    SCOPED_TRACE(gpu ? "GPU" : "CPU");
    engine_->SetAcceleration(gpu);
    engine_->StartOutputThread();
    CFrameBuffer frame;
    picture_test::MakeFrame(&frame, 540, 960);
    auto composed = [&] {
      unsigned w = 540, h = 960, bytes = 0;
      getter->GetVideoData(frame.pixels, &bytes, &w, &h);
      return picture_test::Near(picture_test::PixelAt(frame, 200, 300), Bgr{0, 200, 0});
    };
    ASSERT_TRUE(WaitUntil(composed));
    EXPECT_TRUE(picture_test::Near(picture_test::PixelAt(frame, 101, 201), Bgr{0, 200, 0}));
    EXPECT_TRUE(picture_test::Near(picture_test::PixelAt(frame, 298, 398), Bgr{0, 200, 0}));
    for (const auto& p : {std::pair{50, 50}, {99, 300}, {301, 300}, {200, 401}, {20, 600}, {21, 601}, {519, 899}})
      EXPECT_EQ(picture_test::PixelAt(frame, p.first, p.second), (Bgr{0, 0, 0})) << p.first << "," << p.second;
  }
}

// Where no source can be drawn the layout shows its fallback picture, shrunk or cropped to the place:
// in the whole picture before the camera opens, each of the split and picture-in-picture places, the
// portrait half band and the game layout's camera place, on both output paths, its words read as they
// are shown, whichever default picture the run holds. The pictures are kept under
// screenshots/fallback beside the test program.
TEST_F(EngineLayoutOps, TheEmptyPlacesOfTheLayoutsSayNoSourceReadably) {
  struct Case {
    const char* name;
    int width, height, mode;
    std::vector<RECT> places;
    const wchar_t* held;  // the default picture the run holds by then
  };
  // A run that starts portrait holds the landscape default picture (a portrait place keeps its
  // middle columns) until its output first turns; after a landscape output it holds the portrait one.
  // The smallest output of each orientation has the smallest places.
  const std::vector<Case> cases = {
      {"portrait-first-whole", 540, 960, LAYOUT_FULL, {{0, 0, 540, 960}}, L"Default.png"},
      {"portrait-first-split", 540, 960, LAYOUT_SPLIT, {{0, 104, 270, 584}, {270, 104, 540, 584}}, L"Default.png"},
      {"portrait-first-pip", 540, 960, LAYOUT_PIP, {{372, 399, 540, 699}}, L"Default.png"},
      {"portrait-first-half", 540, 960, LAYOUT_HALF, {{0, 104, 540, 584}}, L"Default.png"},
      {"small-portrait-first-whole", 360, 640, LAYOUT_FULL, {{0, 0, 360, 640}}, L"Default.png"},
      {"small-portrait-first-pip", 360, 640, LAYOUT_PIP, {{248, 342, 360, 542}}, L"Default.png"},
      {"landscape-split", 640, 480, LAYOUT_SPLIT, {{0, 0, 320, 480}, {320, 0, 640, 480}}, L"Default.png"},
      {"landscape-pip", 640, 480, LAYOUT_PIP, {{440, 330, 640, 480}}, L"Default.png"},
      {"portrait-split", 540, 960, LAYOUT_SPLIT, {{0, 104, 270, 584}, {270, 104, 540, 584}}, L"VDefault.png"},
      {"portrait-pip", 540, 960, LAYOUT_PIP, {{372, 399, 540, 699}}, L"VDefault.png"},
      {"portrait-half", 540, 960, LAYOUT_HALF, {{0, 104, 540, 584}}, L"VDefault.png"},
      {"small-portrait-pip", 360, 640, LAYOUT_PIP, {{248, 342, 360, 542}}, L"VDefault.png"},
      {"game-camera", 540, 960, LAYOUT_GAME_CAMERA, {{432, 425, 540, 505}}, L"VDefault.png"},
  };
  auto* getter = dynamic_cast<IVideoDataGetter*>(engine_);
  ASSERT_NE(getter, nullptr);
  const std::filesystem::path shots = std::filesystem::path(Win32ExecutableDir()) / "screenshots" / "fallback";
  std::filesystem::create_directories(shots);
  engine_->StartOutputThread();
  engine_test::ChannelWatch watch(engine_test::kOutputChannel);
  ASSERT_TRUE(watch.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_->SetLayoutMode(c.mode);
    engine_->ApplyCameraConfig(L"", c.width, c.height, 15);
    wchar_t held[kEngineTextCapacity] = {};
    ASSERT_TRUE(WaitUntil([&] {
      return engine_->GetImageStreamPath(kPictureDefault, held) &&
             std::wstring(held).ends_with(std::wstring(L"/Skin/img/") + c.held);
    })) << "the run holds "
        << WideToUtf8(held);
    for (const bool gpu : {true, false}) {
      SCOPED_TRACE(gpu ? "GPU" : "CPU");
      engine_->SetAcceleration(gpu);
      // A pass that began before the change may still write; the one after it composes this case.
      ASSERT_TRUE(watch.WaitWrites(2));
      CFrameBuffer frame;
      picture_test::MakeFrame(&frame, c.width, c.height);
      std::vector<plate_test::Reading> readings;
      const bool read = WaitUntil([&] {
        unsigned w = unsigned(c.width), h = unsigned(c.height), bytes = 0;
        getter->GetVideoData(frame.pixels, &bytes, &w, &h);
        readings.clear();
        bool all = true;
        for (const RECT& place : c.places) {
          // Inside the place's edge, where the picture-in-picture outline lies.
          const RECT in{place.left + 4, place.top + 4, place.right - 4, place.bottom - 4};
          readings.push_back(plate_test::ReadWords(in.right - in.left, in.bottom - in.top, [&](int x, int y) {
            const Bgr p = picture_test::PixelAt(frame, int(in.left) + x, int(in.top) + y);
            return std::min({int(p.r), int(p.g), int(p.b)});
          }));
          all = all && readings.back().text == "NO SOURCE";
        }
        return all;
      });
      picture_test::WritePicture((shots / (std::string(c.name) + (gpu ? "-gpu.png" : "-cpu.png"))).wstring(), c.width,
                                 c.height, 24, [&](int x, int y) { return picture_test::PixelAt(frame, x, y); });
      for (size_t i = 0; i < readings.size(); ++i) {
        EXPECT_TRUE(read) << "place " << i << " reads \"" << readings[i].text << "\"";
        // Capitals of at least 12 pixels a line, as the smallest interface text.
        EXPECT_GE(readings[i].lineCell * plate::kGlyphHeight, 12.0) << "place " << i;
      }
    }
  }
}

}  // namespace
