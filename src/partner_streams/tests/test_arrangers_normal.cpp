// The normal arranger: its rectangles for every mode at every table size, the fallback size, the
// CPU and GPU overlays, and the shared centring helper.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "core/layouts/CNormalArranger.h"
#include "tests/test_arrangers_support.h"
#include "win32/base.h"

using namespace arrangers_test;

namespace {

std::vector<RECT> LayOut(int width, int height, int mode, CNormalArranger* arranger = nullptr) {
  CNormalArranger local;
  CNormalArranger* a = arranger ? arranger : &local;
  a->SetSize(width, height);
  RectMap map;
  a->AddRect(&map, mode);
  return map.count(mode) ? map[mode] : std::vector<RECT>{};
}

bool Inside(int x, int y, const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

// The rectangles the layout tables and worked examples give, written out.
TEST(NormalArranger, RectanglesOfTheWorkedExamples) {
  struct Case {
    int w, h, mode;
    std::vector<RECT> rects;
  };
  const std::vector<Case> cases = {
      {540, 960, 1, {{0, 0, 540, 960}}},
      {540, 960, 2, {{0, 104, 540, 584}, {0, 0, 540, 104}, {0, 584, 540, 960}}},
      {540, 960, 3, {{0, 104, 540, 688}, {0, 0, 540, 104}, {0, 688, 540, 960}}},
      {540, 960, 4, {{0, 104, 540, 868}, {0, 0, 540, 104}, {0, 868, 540, 960}}},
      {540, 960, 5, {{0, 104, 270, 584}, {270, 104, 540, 584}, {0, 0, 540, 104}, {0, 584, 540, 960}}},
      {540, 960, 6, {{0, 0, 540, 960}, {372, 399, 540, 699}}},
      {540, 960, 7, {{0, 0, 540, 960}, {372, 399, 540, 699}}},
      {1080, 1920, 1, {{0, 0, 1080, 1920}}},
      {1080, 1920, 3, {{0, 208, 1080, 1376}, {0, 0, 1080, 208}, {0, 1376, 1080, 1920}}},
      {360, 640, 4, {{0, 69, 360, 579}, {0, 0, 360, 69}, {0, 579, 360, 640}}},
      {360, 640, 5, {{0, 69, 180, 389}, {180, 69, 360, 389}, {0, 0, 360, 69}, {0, 389, 360, 640}}},
      {720, 1280, 6, {{0, 0, 720, 1280}, {496, 684, 720, 1084}}},
      {640, 480, 6, {{0, 0, 640, 480}, {440, 330, 640, 480}}},
      {640, 480, 5, {{0, 0, 320, 480}, {320, 0, 640, 480}, {0, 0, 640, 0}, {0, 480, 640, 480}}},
      {640, 480, 2, {{0, 0, 0, 0}, {0, 0, 640, 0}, {0, 0, 640, 480}}},
      {960, 720, 4, {{0, 0, 0, 0}, {0, 0, 960, 0}, {0, 0, 960, 720}}},
      {1280, 960, 5, {{0, 0, 640, 960}, {640, 0, 1280, 960}, {0, 0, 1280, 0}, {0, 960, 1280, 960}}},
      {1920, 1440, 7, {{0, 0, 1920, 1440}, {1320, 990, 1920, 1440}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode);
    EXPECT_EQ(LayOut(c.w, c.h, c.mode), c.rects);
  }
}

// Every mode at every size of the table, against the table as the layout describes it.
TEST(NormalArranger, EveryModeAtEveryTableSize) {
  // size, split (top, width, height), inset (left, top, width, height), half, half70, half80
  const int table[8][18] = {
      {640, 480, 0, 320, 480, 440, 330, 200, 150, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {960, 720, 0, 480, 720, 660, 495, 300, 225, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1280, 960, 0, 640, 960, 880, 660, 400, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1920, 1440, 0, 960, 1440, 1320, 990, 600, 450, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {360, 640, 69, 180, 320, 248, 342, 112, 200, 69, 360, 320, 69, 360, 390, 69, 360, 510},
      {540, 960, 104, 270, 480, 372, 399, 168, 300, 104, 540, 480, 104, 540, 584, 104, 540, 764},
      {720, 1280, 139, 360, 640, 496, 684, 224, 400, 139, 720, 640, 139, 720, 778, 139, 720, 1018},
      {1080, 1920, 208, 540, 960, 774, 1026, 336, 600, 208, 1080, 960, 208, 1080, 1168, 208, 1080, 1528},
  };
  for (int row = 0; row < 8; ++row) {
    const int* r = table[row];
    const LONG W = r[0], H = r[1];
    CNormalArranger arranger;
    for (int mode = 1; mode <= 7; ++mode) {
      SCOPED_TRACE(testing::Message() << W << "x" << H << " mode " << mode);
      std::vector<RECT> want;
      if (mode == 1) want = {{0, 0, W, H}};
      if (mode >= 2 && mode <= 4) {
        const int* b = r + 9 + 3 * (mode - 2);
        want = {{0, b[0], b[1], b[0] + b[2]}, {0, 0, W, b[0]}, {0, b[0] + b[2], W, H}};
      }
      if (mode == 5) {
        want = {
            {0, r[2], r[3], r[2] + r[4]}, {W - r[3], r[2], W, r[2] + r[4]}, {0, 0, W, r[2]}, {0, r[2] + r[4], W, H}};
      }
      if (mode >= 6) want = {{0, 0, W, H}, {r[5], r[6], r[5] + r[7], r[6] + r[8]}};
      EXPECT_EQ(LayOut(W, H, mode, &arranger), want);
      EXPECT_EQ(arranger.GetConfigIndex(), row);
      EXPECT_EQ(arranger.GetSize()->width, W);
      EXPECT_EQ(arranger.GetSize()->height, H);
    }
  }
}

TEST(NormalArranger, SizeOutsideTheTableIsLaidOutAs640x480) {
  std::string debug;
  Win32SetDebugSink([](const char* text, void* ctx) { *static_cast<std::string*>(ctx) += text; }, &debug);

  CNormalArranger arranger;
  arranger.SetSize(540, 960);
  RectMap map;
  arranger.AddRect(&map, 1);
  EXPECT_EQ(arranger.GetConfigIndex(), 5);
  EXPECT_EQ(debug, "CNormalArranger AddRect ConfirmConfigIndex error\n");  // row 0 -> 5

  debug.clear();
  map.clear();
  arranger.SetSize(800, 600);
  arranger.AddRect(&map, 6);
  EXPECT_EQ(arranger.GetConfigIndex(), 0);
  EXPECT_EQ(arranger.GetSize()->width, 640);
  EXPECT_EQ(arranger.GetSize()->height, 480);
  EXPECT_EQ(map[6], (std::vector<RECT>{{0, 0, 640, 480}, {440, 330, 640, 480}}));
  EXPECT_EQ(debug, "CNormalArranger AddRect ConfirmConfigIndex error\n");

  // A width from the table with another height is no table size either; the row stays 0.
  debug.clear();
  arranger.SetSize(1080, 1000);
  arranger.AddRect(&map, 1);
  EXPECT_EQ(arranger.GetSize()->width, 640);
  EXPECT_EQ(debug, "");

  // An existing entry is left alone, and modes outside 1 to 7 add nothing.
  map.clear();
  map[1] = {{1, 2, 3, 4}};
  arranger.SetSize(540, 960);
  for (int mode : {1, 0, 8, 12, -1}) arranger.AddRect(&map, mode);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map[1], (std::vector<RECT>{{1, 2, 3, 4}}));
  Win32SetDebugSink(nullptr, nullptr);
}

// Modes 2 to 5 paint their two trailing strips black and leave everything else alone.
TEST(NormalArranger, CpuOverlayPaintsTheStripsBlack) {
  struct Case {
    int w, h, mode;
    std::vector<RECT> black;
  };
  const std::vector<Case> cases = {
      {540, 960, 2, {{0, 0, 540, 104}, {0, 584, 540, 960}}},
      {540, 960, 4, {{0, 0, 540, 104}, {0, 868, 540, 960}}},
      {360, 640, 5, {{0, 0, 360, 69}, {0, 389, 360, 640}}},
      {640, 480, 5, {}},                  // both strips have no height
      {640, 480, 2, {{0, 0, 640, 480}}},  // landscape half mode: the bottom strip is the picture
      {540, 960, 1, {}},
      {540, 960, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode);
    const std::vector<RECT> rects = LayOut(c.w, c.h, c.mode);
    GuardedFrame g(c.w, c.h);
    CNormalArranger arranger;
    arranger.DrawOverlay(&g.frame, &rects, 1, c.mode);
    int wrong = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        bool black = false;
        for (const RECT& r : c.black) black |= Inside(x, y, r);
        const uint8_t want = black ? 0 : GuardedFrame::kUntouched;
        const uint8_t* p = g.Px(x, y);
        wrong += p[0] != want || p[1] != want || p[2] != want;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(g.GuardsIntact());
  }
}

// Rectangles that reach outside the frame, and frames the overlay must not write.
TEST(NormalArranger, CpuOverlayNeverWritesOutsideTheFrame) {
  StandInCollaborators collab;
  CNormalArranger arranger(&collab);
  const std::vector<RECT> half = LayOut(540, 960, 2);
  const std::vector<RECT> wild = {{-500, -500, 5000, 5000}, {-100, 900, 20000, 40000}, {300, -70000, 100000, 30}};

  GuardedFrame small(200, 100);
  arranger.DrawOverlay(&small.frame, &half, 1, 2);
  arranger.DrawOverlay(&small.frame, &wild, 1, 3);
  EXPECT_TRUE(small.GuardsIntact());

  // Frames that do not hold a whole 24-bit picture of their size are left alone.
  GuardedFrame deep(64, 64, 32);
  arranger.DrawOverlay(&deep.frame, &wild, 1, 2);
  EXPECT_TRUE(deep.PicturesBytesUntouched());
  GuardedFrame shortBlock(64, 64);
  shortBlock.frame.capacity -= 1;
  arranger.DrawOverlay(&shortBlock.frame, &wild, 1, 2);
  EXPECT_TRUE(shortBlock.PicturesBytesUntouched());
  arranger.DrawOverlay(nullptr, &wild, 1, 2);
  arranger.DrawOverlay(&small.frame, nullptr, 1, 2);

  // The inset outline gets a rectangle inside the frame, or is not drawn at all.
  const std::vector<RECT> pip = LayOut(640, 480, 6);
  GuardedFrame cut(500, 400);
  arranger.DrawOverlay(&cut.frame, &pip, 2, 6);
  ASSERT_NE(collab.lastFilter, nullptr);
  ASSERT_EQ(collab.lastFilter->calls.back().kind, FilterCall::kDrawToBuffer);
  EXPECT_EQ(collab.lastFilter->calls.back().rect, (RECT{440, 330, 500, 400}));
  const size_t before = collab.lastFilter->calls.size();
  GuardedFrame tiny(320, 240);
  arranger.DrawOverlay(&tiny.frame, &pip, 2, 6);
  EXPECT_EQ(collab.lastFilter->calls.size(), before);
}

TEST(NormalArranger, PictureInPictureOutline) {
  const std::vector<RECT> pip = LayOut(640, 480, 6);
  {
    StandInCollaborators collab;
    {
      CNormalArranger arranger(&collab);
      GuardedFrame g(640, 480);
      arranger.DrawOverlay(&g.frame, &pip, 2, 7);  // mode 7: no outline, no filter
      arranger.DrawOverlayTexture(&pip, 640, 480, 7, nullptr);
      EXPECT_EQ(collab.filtersMade, 0);

      arranger.DrawOverlay(&g.frame, &pip, 2, 6);
      arranger.DrawOverlay(&g.frame, &pip, 2, 6);
      ASSERT_EQ(collab.filtersMade, 1);
      RecordingRectFilter* f = collab.lastFilter;
      ASSERT_EQ(f->calls.size(), 5u);
      EXPECT_EQ(f->calls[0].kind, FilterCall::kInit);
      EXPECT_EQ(f->calls[1].kind, FilterCall::kSetColor);
      EXPECT_EQ(f->calls[1].colour, 0xFFFFFF);
      EXPECT_EQ(f->calls[2].kind, FilterCall::kDrawToBuffer);
      EXPECT_EQ(f->calls[2].pixels, g.frame.pixels);
      EXPECT_EQ(f->calls[2].rect, (RECT{440, 330, 640, 480}));
      EXPECT_EQ(f->calls[2].width, 640);
      EXPECT_EQ(f->calls[2].height, 480);
      EXPECT_TRUE(g.PicturesBytesUntouched());  // the outline is the filter's; nothing else drawn

      // The GPU path sets the rectangle and draws, leaving the colour to the filter.
      f->calls.clear();
      const std::vector<RECT> pip540 = LayOut(540, 960, 6);
      arranger.DrawOverlayTexture(&pip540, 540, 960, 6, nullptr);
      ASSERT_EQ(f->calls.size(), 2u);
      EXPECT_EQ(f->calls[0].kind, FilterCall::kSetRect);
      EXPECT_EQ(f->calls[0].rect, (RECT{372, 399, 540, 699}));
      EXPECT_EQ(f->calls[0].width, 540);
      EXPECT_EQ(f->calls[0].height, 960);
      EXPECT_EQ(f->calls[1].kind, FilterCall::kDraw);

      // Fewer than two rectangles: nothing.
      f->calls.clear();
      const std::vector<RECT> one = {{0, 0, 640, 480}};
      arranger.DrawOverlay(&g.frame, &one, 1, 6);
      arranger.DrawOverlayTexture(&one, 640, 480, 6, nullptr);
      EXPECT_TRUE(f->calls.empty());

      arranger.ReleaseResources();
      ASSERT_EQ(f->calls.size(), 1u);
      EXPECT_EQ(f->calls[0].kind, FilterCall::kUninit);
    }
    // When the arranger is gone, so is its filter.
    EXPECT_EQ(collab.filtersDestroyed, 1);
  }
  // Without the GPU library's filter the outline is skipped.
  CNormalArranger bare;
  GuardedFrame g(640, 480);
  bare.DrawOverlay(&g.frame, &pip, 2, 6);
  bare.DrawOverlayTexture(&pip, 640, 480, 6, nullptr);
  bare.ReleaseResources();
  EXPECT_TRUE(g.PicturesBytesUntouched());
}

TEST(NormalArranger, CenterRectIn) {
  const RECT box{0, 0, 301, 101};
  RECT out{};
  CenterRectIn(&out, &box, 100, 50);
  EXPECT_EQ(out, (RECT{100, 25, 200, 75}));
  CenterRectIn(&out, &box, 400, 50);
  EXPECT_EQ(out, box);
  CenterRectIn(&out, &box, 100, 102);
  EXPECT_EQ(out, box);
  const RECT shifted{10, 20, 110, 70};
  CenterRectIn(&out, &shifted, 100, 50);
  EXPECT_EQ(out, shifted);
}
