// The game source: the blend rules, and the real stand-in game program started by name, its
// picture blended from the game's frame channel, and dropped once the program has died.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/CGame.h"
#include "core/GameBlend.h"
#include "preview_windows.h"

namespace {

size_t Stride(int w, int bits) { return ((size_t(w) * bits + 31) / 32) * 4; }

TEST(GameBlendTest, AlphaRulesAndDepths) {
  struct Case {
    uint8_t alpha;
    uint8_t expected;       // red of the destination (starts at 0; source red 255)
    uint8_t expectedAlpha;  // 32-bit destinations
  };
  for (const Case c : {Case{0, 0, 77}, Case{255, 255, 255}, Case{128, 128, 128}, Case{1, 1, 1}}) {
    for (int dstBits : {24, 32}) {
      std::vector<uint8_t> dst(Stride(3, dstBits) * 2, 0);
      if (dstBits == 32) {
        for (size_t i = 3; i < dst.size(); i += 4) dst[i] = 77;
      }
      std::vector<uint8_t> src(Stride(3, 32) * 2);
      for (size_t i = 0; i < src.size(); i += 4) src[i] = 0, src[i + 1] = 0, src[i + 2] = 255, src[i + 3] = c.alpha;
      const RECT d{0, 0, 3, 2}, s{0, 0, 3, 2};
      BlendFrame(dst.data(), 3, 2, dstBits, &d, src.data(), 3, 2, 32, &s);
      EXPECT_EQ(dst[2], c.expected) << int(c.alpha) << "@" << dstBits;
      if (dstBits == 32) {
        EXPECT_EQ(dst[3], c.expectedAlpha);
      }
    }
  }
  // A 24-bit source is copied and leaves a 32-bit destination's fourth byte as it was.
  std::vector<uint8_t> dst(Stride(1, 32), 9), src(Stride(1, 24), 200);
  const RECT r{0, 0, 1, 1};
  BlendFrame(dst.data(), 1, 1, 32, &r, src.data(), 1, 1, 24, &r);
  EXPECT_EQ(dst[0], 200);
  EXPECT_EQ(dst[3], 9);
  BlendFrame(dst.data(), 1, 1, 16, &r, src.data(), 1, 1, 24, &r);  // unsupported depth: nothing
}

TEST(GameBlendTest, RowsFromTheTopAndNothingOutsideTheDestination) {
  // A 4 x 2 opaque source laid from row 1 (from the top) of a 6 x 4 frame, starting at column 4:
  // only the two columns that fit are written.
  const int W = 6, H = 4;
  std::vector<uint8_t> dst(Stride(W, 24) * H + 16, 0);
  std::vector<uint8_t> src(Stride(4, 32) * 2, 255);
  const RECT d{4, 1, 8, 3}, s{0, 0, 4, 2};
  BlendFrame(dst.data(), W, H, 24, &d, src.data(), 4, 2, 32, &s);
  auto at = [&](int x, int rowFromTop) { return dst[(H - 1 - rowFromTop) * Stride(W, 24) + x * 3]; };
  EXPECT_EQ(at(4, 1), 255);
  EXPECT_EQ(at(5, 2), 255);
  EXPECT_EQ(at(3, 1), 0);
  EXPECT_EQ(at(4, 0), 0);
  EXPECT_EQ(at(4, 3), 0);
  for (size_t i = Stride(W, 24) * H; i < dst.size(); ++i) EXPECT_EQ(dst[i], 0);

  RECT clamp{-5, 20, 7, -3};
  ClampRect(&clamp, 6, 10);
  EXPECT_EQ(clamp.left, 0);
  EXPECT_EQ(clamp.top, 10);
  EXPECT_EQ(clamp.right, 6);
  EXPECT_EQ(clamp.bottom, 0);
  RECT negative{-5, 3, 2, -1};
  ClampRect(&negative, -4, 5);
  EXPECT_EQ(negative.left, -4);
  EXPECT_EQ(negative.right, 0);
}

int RedRowsFromTop(const std::vector<uint8_t>& frame, int W, int H, int x, int* first) {
  int count = 0;
  *first = -1;
  for (int row = 0; row < H; ++row)
    if (frame[(H - 1 - row) * Stride(W, 24) + x * 3 + 2] == 200) {
      if (*first < 0) *first = row;
      ++count;
    }
  return count;
}

TEST(GameSourceTest, StartsTheGameBlendsItsPictureAndDropsItWhenTheGameDies) {
  CGame* game = CGame::GetInstance();
  game->KillGameProcess();  // a leftover of an earlier run
  const int W = 540, H = 960;
  std::vector<uint8_t> frame(Stride(W, 24) * H, 0);

  // Off: frames pass unchanged.
  game->DrawGameFrame(frame.data(), W, H);
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0; }));

  game->SetCameraFormat(540, 960, 15);
  game->StartGameProcess();
  PROCESSENTRY32W first{};
  ASSERT_TRUE(game->FindGameProcess(&first));
  game->StartGameProcess();  // already running: no second copy
  PROCESSENTRY32W again{};
  ASSERT_TRUE(game->FindGameProcess(&again));
  EXPECT_EQ(again.th32ProcessID, first.th32ProcessID);

  game->SetRunning(true);
  int firstRow = -1, rows = 0;
  for (int i = 0; i < 200 && rows == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    game->DrawGameFrame(frame.data(), W, H);
    rows = RedRowsFromTop(frame, W, H, 10, &firstRow);
  }
  // The game band: 480 rows from row 104; its transparent right half leaves the frame as it was.
  EXPECT_EQ(rows, 480);
  EXPECT_EQ(firstRow, 104);
  EXPECT_EQ(frame[(H - 1 - 300) * Stride(W, 24) + 400 * 3 + 2], 0);

  // A landscape camera restarts the game (orientation changed); the new copy is found again.
  game->SetCameraFormat(960, 540, 15);
  game->StartGameProcess();
  // The old copy may still be going on a busy machine; the new one is found once it has.
  PROCESSENTRY32W restarted{};
  EXPECT_TRUE(preview_test::WaitUntil(
      [&] { return game->FindGameProcess(&restarted) && restarted.th32ProcessID != first.th32ProcessID; }));

  // The game dies: its last picture is no longer laid over the output.
  ASSERT_TRUE(game->KillGameProcess());
  ASSERT_TRUE(preview_test::WaitUntil([&] { return !game->FindGameProcess(nullptr); }));
  std::fill(frame.begin(), frame.end(), 0);
  game->DrawGameFrame(frame.data(), W, H);
  EXPECT_EQ(RedRowsFromTop(frame, W, H, 10, &firstRow), 0);

  // Switched off: nothing drawn either.
  game->SetRunning(false);
  game->DrawGameFrame(frame.data(), W, H);
  EXPECT_EQ(RedRowsFromTop(frame, W, H, 10, &firstRow), 0);
}

TEST(GameSourceTest, LargeOutputSizesNeverOverrunTheBuffer) {
  CGame* game = CGame::GetInstance();
  game->SetRunning(true);
  for (const auto& [w, h] : {std::pair{1920, 1440}, std::pair{1080, 1920}, std::pair{960, 540}}) {
    std::vector<uint8_t> frame(Stride(w, 24) * h, 0);
    game->DrawGameFrame(frame.data(), w, h);
  }
  game->SetRunning(false);
}

}  // namespace
