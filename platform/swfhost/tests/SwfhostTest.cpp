#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "SwfFixture.h"
#include "pipe_in_place.h"
#include "swfhost/ISwfhost.h"
#include "swfhost/SwfHeader.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace {

struct Events : CSwfhostEventHandler {
  std::atomic<int> starts{0}, plays{0}, finishes{0};
  std::atomic<uint64_t> lastPlayTick{0};
  void OnStart(ENUM_FILE_TYPE) override { ++starts; }
  void OnPlayedOnce(ENUM_FILE_TYPE) override {
    lastPlayTick = GetTickCount64();
    ++plays;
  }
  void OnFinish(ENUM_FILE_TYPE) override { ++finishes; }
};

template <class F>
bool WaitFor(F done, int ms) {
  for (int i = 0; i < ms / 5; ++i) {
    if (done()) return true;
    Sleep(5);
  }
  return done();
}

TEST(SwfHeaderTest, ReadsEveryCompressionAndTheBackground) {
  struct Case {
    char kind;
    int64_t background;
  };
  std::vector<Case> cases = {{'F', 0x336699}, {'C', -1}, {'C', 0x010203}};
#ifdef SWFHOST_HAVE_LZMA
  cases.push_back({'Z', 0xABCDEF});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::vector<uint8_t> bytes = swftest::Movie(c.kind, 320, 240, 24 * 256 + 128, 49, c.background);
    SwfMovieInfo info;
    std::string error;
    ASSERT_TRUE(ParseSwfMovie(bytes.data(), bytes.size(), &info, &error)) << error;
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_DOUBLE_EQ(info.frameRate, 24.5);
    EXPECT_EQ(info.frameCount, 49);
    EXPECT_EQ(info.hasBackground, c.background >= 0);
    if (c.background >= 0) {
      EXPECT_EQ(info.background, uint32_t(c.background));
    }
  }
}

TEST(SwfHeaderTest, MalformedMoviesAreClearFailures) {
  std::vector<uint8_t> good = swftest::Movie('C', 100, 50, 30 * 256, 10);
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"short", {'F', 'W', 'S'}},
      {"signature", {'X', 'W', 'S', 10, 40, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
      {"zero rate", swftest::Movie('F', 100, 50, 0, 10)},
      {"no frames", swftest::Movie('F', 100, 50, 30 * 256, 0)},
      {"zero size", swftest::Movie('F', 0, 50, 30 * 256, 10)},
      {"corrupt zlib", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"truncated plain", std::vector<uint8_t>{'F', 'W', 'S', 10, 200, 0, 0, 0, 0xFF}},
  };
  cases.back().second.resize(9);
  std::vector<uint8_t> garbage(good.begin(), good.begin() + 8);
  for (int i = 0; i < 64; ++i) garbage.push_back(uint8_t(i * 37));
  cases.push_back({"garbage zlib", garbage});
#ifndef SWFHOST_HAVE_LZMA
  cases.push_back({"lzma unsupported", {'Z', 'W', 'S', 10, 40, 0, 0, 0, 1, 0, 0, 0, 0x5D, 0, 0, 1, 0, 0}});
#else
  std::vector<uint8_t> lz = swftest::Movie('Z', 100, 50, 30 * 256, 10);
  for (size_t i = 17; i < lz.size(); ++i) lz[i] ^= 0x5A;
  cases.push_back({"corrupt lzma", lz});
#endif
  for (const auto& [name, bytes] : cases) {
    SwfMovieInfo info;
    std::string error;
    EXPECT_FALSE(ParseSwfMovie(bytes.data(), bytes.size(), &info, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  SwfMovieInfo info;
  std::string error;
  EXPECT_FALSE(ReadSwfMovie("/nonexistent/dir/movie.swf", &info, &error));
  EXPECT_FALSE(error.empty());
  // A pipe in a movie's place is not read, whatever a writer would send.
  TempFolder dir;
  const std::vector<uint8_t> movie = swftest::Movie('F', 100, 50, 30 * 256, 10);
  PipeInPlaceOfFile pipe(dir / "scene.swf", std::string(movie.begin(), movie.end()));
  ASSERT_TRUE(pipe.made());
  error.clear();
  const bool waited = pipe.ReaderWaited([&] { EXPECT_FALSE(ReadSwfMovie(dir / "scene.swf", &info, &error)); });
  EXPECT_FALSE(waited) << "the reader waited for a writer of the pipe";
  EXPECT_FALSE(error.empty());
}

TEST(SwfhostTest, FinishFiresAfterFrameCountOverFrameRate) {
  TempFolder dir;
  // 6 frames at 30 per second: 200 ms.
  const std::string path = dir.Write("once.swf", swftest::Movie('C', 64, 32, 30 * 256, 6));
  Events events;
  ISwfhost* host = CreateSwfhost();
  ASSERT_NE(host, nullptr);
  host->SetEventHandler(&events);
  const uint64_t started = GetTickCount64();
  ASSERT_TRUE(host->Play(Utf8ToWide(path).c_str(), 1, 0));
  EXPECT_TRUE(host->IsPlaying());
  int w = 0, h = 0;
  EXPECT_TRUE(host->GetFrameSize(&w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  ASSERT_TRUE(WaitFor([&] { return events.finishes.load() == 1; }, 3000));
  EXPECT_GE(events.lastPlayTick.load() - started, 195u);
  EXPECT_EQ(events.starts.load(), 1);
  EXPECT_EQ(events.plays.load(), 1);
  EXPECT_FALSE(host->IsPlaying());
  EXPECT_TRUE(host->IsReady());
  // Restart plays the finished movie again from its first frame.
  host->Restart();
  EXPECT_TRUE(host->IsPlaying());
  EXPECT_EQ(host->GetCurrentFrame(), 0);
  ASSERT_TRUE(WaitFor([&] { return events.finishes.load() == 2; }, 3000));
  DeleteSwfhost(host);
}

TEST(SwfhostTest, LoopingMovieKeepsPlayingUntilStopped) {
  TempFolder dir;
  const std::string path = dir.Write("loop.swf", swftest::Movie('F', 16, 16, 50 * 256, 5));  // 100 ms
  Events events;
  ISwfhost* host = CreateSwfhost();
  host->SetEventHandler(&events);
  ASSERT_TRUE(host->Play(Utf8ToWide(path).c_str(), 0, 1));
  ASSERT_TRUE(WaitFor([&] { return events.plays.load() >= 3; }, 3000));
  EXPECT_TRUE(host->IsPlaying());
  EXPECT_EQ(events.finishes.load(), 0);
  host->Pause();
  EXPECT_FALSE(host->IsPlaying());
  const int frame = host->GetCurrentFrame();
  Sleep(60);
  EXPECT_EQ(host->GetCurrentFrame(), frame);
  host->Stop();
  const int plays = events.plays.load();
  Sleep(250);
  EXPECT_EQ(events.plays.load(), plays);
  // A stopped host plays another file.
  const std::string other = dir.Write("other.swf", swftest::Movie('F', 8, 4, 50 * 256, 5));
  ASSERT_TRUE(host->Play(Utf8ToWide(other).c_str(), 0, 1));
  int w = 0, h = 0;
  host->GetFrameSize(&w, &h);
  EXPECT_EQ(w, 8);
  DeleteSwfhost(host);
}

TEST(SwfhostTest, MissingOrMalformedFileDoesNotDisturbThePlayingMovie) {
  TempFolder dir;
  const std::string good = dir.Write("good.swf", swftest::Movie('F', 16, 16, 10 * 256, 100));
  const std::string bad = dir.Write("bad.swf", std::vector<uint8_t>{'F', 'W', 'S', 1, 2, 3});
  ISwfhost* host = CreateSwfhost();
  EXPECT_FALSE(host->Play(L"/nonexistent/none.swf", 0, 0));
  EXPECT_FALSE(host->IsReady());
  EXPECT_FALSE(host->IsPlaying());
  EXPECT_FALSE(host->Play(nullptr, 0, 0));
  ASSERT_TRUE(host->Play(Utf8ToWide(good).c_str(), 0, 0));
  EXPECT_FALSE(host->Play(Utf8ToWide(bad).c_str(), 0, 0));
  EXPECT_TRUE(host->IsPlaying());
  int w = 0, h = 0;
  EXPECT_TRUE(host->GetFrameSize(&w, &h));
  EXPECT_EQ(w, 16);
  DeleteSwfhost(host);
}

TEST(SwfhostTest, FramesAreFilledWithTheBackgroundOrTransparent) {
  TempFolder dir;
  const std::string filled = dir.Write("bg.swf", swftest::Movie('F', 4, 2, 10 * 256, 10, 0x102030));
  const std::string clear = dir.Write("clear.swf", swftest::Movie('F', 4, 2, 10 * 256, 10));
  ISwfhost* host = CreateSwfhost();
  // An 8 x 4 frame, 24-bit bottom-up, stride 24.
  std::vector<uint8_t> frame(24 * 4, 0xEE);
  const POINT at{2, 1};
  const RECT clip{0, 0, 5, 8};
  ASSERT_TRUE(host->Play(Utf8ToWide(clear).c_str(), 0, 0));
  host->RenderToBuffer(frame.data(), 8, 4, &clip, &at, 1.0f);
  EXPECT_EQ(frame, std::vector<uint8_t>(24 * 4, 0xEE));
  ASSERT_TRUE(host->Play(Utf8ToWide(filled).c_str(), 0, 0));
  host->RenderToBuffer(frame.data(), 8, 4, &clip, &at, 1.0f);
  // Top-down rows 1 and 2, columns 2 to 4 (the clip cuts column 5): memory rows 2 and 1.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = &frame[size_t(3 - y) * 24 + x * 3];
      const bool inside = y >= 1 && y <= 2 && x >= 2 && x <= 4;
      EXPECT_EQ(p[0], inside ? 0x30 : 0xEE) << x << "," << y;
      EXPECT_EQ(p[2], inside ? 0x10 : 0xEE) << x << "," << y;
    }
  }
  DeleteSwfhost(host);
}

// Keeps what the host hands over for a texture, or refuses it.
struct KeptFrame : ISwfPixelSink {
  bool accept = true;
  unsigned texture = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool Upload(unsigned tex, const uint8_t* p, int w, int h) override {
    texture = tex;
    width = w;
    height = h;
    pixels.assign(p, p + size_t(w) * size_t(h) * 4);
    return accept;
  }
};

TEST(SwfhostTest, TextureFramesGoToTheSinkAsStraightBgraOfTheStageSize) {
  TempFolder dir;
  const std::string filled = dir.Write("bg.swf", swftest::Movie('F', 3, 2, 10 * 256, 10, 0x102030));
  const std::string clear = dir.Write("clear.swf", swftest::Movie('F', 2, 2, 10 * 256, 10));
  ISwfhost* host = CreateSwfhost();
  KeptFrame sink;
  int w = -1, h = -1;
  EXPECT_FALSE(host->RenderToTexture(7, &w, &h, &sink));  // no movie yet
  EXPECT_TRUE(sink.pixels.empty());

  ASSERT_TRUE(host->Play(Utf8ToWide(filled).c_str(), 0, 0));
  EXPECT_FALSE(host->RenderToTexture(0, &w, &h, &sink));
  EXPECT_FALSE(host->RenderToTexture(7, &w, &h, nullptr));
  ASSERT_TRUE(host->RenderToTexture(7, &w, &h, &sink));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(sink.texture, 7u);
  ASSERT_EQ(sink.width, 3);
  ASSERT_EQ(sink.height, 2);
  for (size_t i = 0; i < sink.pixels.size(); i += 4) {
    EXPECT_EQ(sink.pixels[i], 0x30);
    EXPECT_EQ(sink.pixels[i + 1], 0x20);
    EXPECT_EQ(sink.pixels[i + 2], 0x10);
    EXPECT_EQ(sink.pixels[i + 3], 255);
  }
  sink.accept = false;
  EXPECT_FALSE(host->RenderToTexture(7, &w, &h, &sink));

  sink.accept = true;
  ASSERT_TRUE(host->Play(Utf8ToWide(clear).c_str(), 0, 0));
  ASSERT_TRUE(host->RenderToTexture(7, &w, &h, &sink));
  EXPECT_EQ(sink.pixels, std::vector<uint8_t>(2 * 2 * 4, 0));  // transparent
  DeleteSwfhost(host);
}

TEST(SwfhostTest, DeleteWaitsForTheTimerAndNoEventFollows) {
  TempFolder dir;
  const std::string path = dir.Write("fast.swf", swftest::Movie('F', 4, 4, 100 * 256, 1));  // 10 ms
  for (int round = 0; round < 5; ++round) {
    Events events;
    ISwfhost* host = CreateSwfhost();
    host->SetEventHandler(&events);
    ASSERT_TRUE(host->Play(Utf8ToWide(path).c_str(), 0, 0));
    Sleep(25);
    DeleteSwfhost(host);
    const int plays = events.plays.load();
    Sleep(30);
    EXPECT_EQ(events.plays.load(), plays);
  }
  DeleteSwfhost(nullptr);
}

}  // namespace
