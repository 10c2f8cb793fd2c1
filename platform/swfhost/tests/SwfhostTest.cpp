/*
 * Checks the reading of movie headers and the playing host against small movies built in memory by
 * the swftest fixture. Header tests mostly hand the bytes straight to the parser; host tests write
 * them to a temporary folder, play the file, then poll for events or fetch the drawn frame. Pixels
 * come back through a sink that copies the texture upload, and the helpers FirstFrame and
 * HeldFrame turn that into 0xAARRGGBB values to compare with a function of x and y. An event
 * handler is declared before the host that uses it and outlives it, as the host may call it until
 * it is deleted.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "SwfFixture.h"
#include "pipe_in_place.h"
#include "swfhost/ISwfhost.h"
#include "swfhost/SwfHeader.h"
#include "temp_folder.h"
#include "win32/base.h"

namespace {

// Counts the host's events. The counters are atomic because the test polls them while the host
// plays.
struct Events : CSwfhostEventHandler {
  std::atomic<int> starts{0}, plays{0}, finishes{0};
  std::atomic<uint64_t> lastPlayTick{0};
  void OnStart(ENUM_FILE_TYPE) override { ++starts; }
  void OnPlayedOnce(ENUM_FILE_TYPE) override {
    // The time is stored before the count goes up, so whoever sees the new count also sees a time
    // at least as recent as that play.
    lastPlayTick = GetTickCount64();
    ++plays;
  }
  void OnFinish(ENUM_FILE_TYPE) override { ++finishes; }
};

// Polls about every 5 ms, so 3000 ms means 600 tries, and looks once more after the last sleep.
// The limit is approximate, as a sleep may take longer than asked.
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
    // 0xRRGGBB, or -1 for a movie that sets no background.
    int64_t background;
  };
  std::vector<Case> cases = {{'F', 0x336699}, {'C', -1}, {'C', 0x010203}};
#ifdef SWFHOST_HAVE_LZMA
  cases.push_back({'Z', 0xABCDEF});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The rate is in 256ths of a frame per second: 24 * 256 + 128 is 24.5.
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
  // A valid packed movie. Its first 8 bytes, signature and declared length, serve as the front of
  // the broken zlib cases, so those get past the header checks and fail in the decompressor.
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
  // This must come before anything else is appended, as it means the plain movie. One body byte
  // stays, 0xFF, whose top five bits announce fields of 31 bits: a RECT of (5 + 124 + 7) / 8 = 17
  // bytes that is not there.
  cases.back().second.resize(9);
  std::vector<uint8_t> garbage(good.begin(), good.begin() + 8);
  // The bytes begin 0, 37, which is no valid zlib header.
  for (int i = 0; i < 64; ++i) garbage.push_back(uint8_t(i * 37));
  cases.push_back({"garbage zlib", garbage});
#ifndef SWFHOST_HAVE_LZMA
  // The declared length of 40 is acceptable, so what refuses this movie is its signature.
  cases.push_back({"lzma unsupported", {'Z', 'W', 'S', 10, 40, 0, 0, 0, 1, 0, 0, 0, 0x5D, 0, 0, 1, 0, 0}});
#else
  std::vector<uint8_t> lz = swftest::Movie('Z', 100, 50, 30 * 256, 10);
  // Byte 17 is where the raw LZMA data starts; signature, lengths and properties stay as they
  // were, so the failure comes from the data itself.
  for (size_t i = 17; i < lz.size(); ++i) lz[i] ^= 0x5A;
  cases.push_back({"corrupt lzma", lz});
#endif
  for (const auto& [name, bytes] : cases) {
    // Fresh for each case, so that a message left by the case before cannot satisfy the check for
    // one.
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
  // The pipe offers a complete, valid movie: were it read, the call would succeed, so a failure
  // shows that the pipe itself was refused.
  const std::vector<uint8_t> movie = swftest::Movie('F', 100, 50, 30 * 256, 10);
  PipeInPlaceOfFile pipe(dir / "scene.swf", std::string(movie.begin(), movie.end()));
  ASSERT_TRUE(pipe.made());
  // Emptied so that the last check sees the message of this call and not the one about the missing
  // file.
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
  // Taken before Play, so time spent loading can only lengthen the measured span and cannot make a
  // movie that ends too early look right.
  const uint64_t started = GetTickCount64();
  ASSERT_TRUE(host->Play(Utf8ToWide(path).c_str(), 1, 0));
  EXPECT_TRUE(host->IsPlaying());
  int w = 0, h = 0;
  EXPECT_TRUE(host->GetFrameSize(&w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  // Waits for the finish and not for the play: the checks below expect both events to have
  // arrived, the play being reported first.
  ASSERT_TRUE(WaitFor([&] { return events.finishes.load() == 1; }, 3000));
  // 5 ms less than the movie's 200 ms, to allow for the coarse steps of the tick count.
  EXPECT_GE(events.lastPlayTick.load() - started, 195u);
  EXPECT_EQ(events.starts.load(), 1);
  EXPECT_EQ(events.plays.load(), 1);
  // A finished movie no longer plays but stays loaded, which is what lets Restart work without
  // another Play.
  EXPECT_FALSE(host->IsPlaying());
  EXPECT_TRUE(host->IsReady());
  // Restart plays the finished movie again from its first frame.
  host->Restart();
  EXPECT_TRUE(host->IsPlaying());
  // Holds as long as this line is reached within the first frame's 33 ms.
  EXPECT_EQ(host->GetCurrentFrame(), 0);
  // The counter runs on across the restart, so the second finish makes it 2.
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
  // Three rounds of 100 ms. More than one play shows the loop, and the check below that a looping
  // movie reports no finish between rounds.
  ASSERT_TRUE(WaitFor([&] { return events.plays.load() >= 3; }, 3000));
  EXPECT_TRUE(host->IsPlaying());
  EXPECT_EQ(events.finishes.load(), 0);
  host->Pause();
  EXPECT_FALSE(host->IsPlaying());
  const int frame = host->GetCurrentFrame();
  // Three frame times of 20 ms. That is less than the five frames of a round, so a timeline still
  // running would stand on another frame and not be back on the same one.
  Sleep(60);
  EXPECT_EQ(host->GetCurrentFrame(), frame);
  host->Stop();
  const int plays = events.plays.load();
  // Longer than two rounds of 100 ms, so a timeline still running after Stop would raise the
  // count.
  Sleep(250);
  EXPECT_EQ(events.plays.load(), plays);
  // A stopped host plays another file.
  const std::string other = dir.Write("other.swf", swftest::Movie('F', 8, 4, 50 * 256, 5));
  ASSERT_TRUE(host->Play(Utf8ToWide(other).c_str(), 0, 1));
  int w = 0, h = 0;
  host->GetFrameSize(&w, &h);
  // The first movie is 16 wide, so 8 shows that the size is that of the new one.
  EXPECT_EQ(w, 8);
  DeleteSwfhost(host);
}

TEST(SwfhostTest, MissingOrMalformedFileDoesNotDisturbThePlayingMovie) {
  TempFolder dir;
  // 100 frames at 10 per second last 10 seconds, so the movie cannot end by itself while the test
  // expects it to play.
  const std::string good = dir.Write("good.swf", swftest::Movie('F', 16, 16, 10 * 256, 100));
  // Six bytes, fewer than the 8 of signature, version and length.
  const std::string bad = dir.Write("bad.swf", std::vector<uint8_t>{'F', 'W', 'S', 1, 2, 3});
  ISwfhost* host = CreateSwfhost();
  EXPECT_FALSE(host->Play(L"/nonexistent/none.swf", 0, 0));
  EXPECT_FALSE(host->IsReady());
  EXPECT_FALSE(host->IsPlaying());
  EXPECT_FALSE(host->Play(nullptr, 0, 0));
  ASSERT_TRUE(host->Play(Utf8ToWide(good).c_str(), 0, 0));
  // The file has to be decoded before the playing movie is given up; the checks below expect the
  // good movie to go on with its own size.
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
  // Where the top left corner of the 4 x 2 stage goes in the output: it covers columns 2 to 5 and
  // rows 1 to 2 before clipping.
  const POINT at{2, 1};
  // Left, top, right, bottom, with right and bottom outside the area. The bottom of 8 lies beyond
  // the frame's 4 rows, so the clip has to be held to the frame as well.
  const RECT clip{0, 0, 5, 8};
  ASSERT_TRUE(host->Play(Utf8ToWide(clear).c_str(), 0, 0));
  host->RenderToBuffer(frame.data(), 8, 4, &clip, &at, 1.0f);
  // A movie without a stage colour leaves the output untouched, which also lets the next movie
  // draw into the same buffer.
  EXPECT_EQ(frame, std::vector<uint8_t>(24 * 4, 0xEE));
  ASSERT_TRUE(host->Play(Utf8ToWide(filled).c_str(), 0, 0));
  host->RenderToBuffer(frame.data(), 8, 4, &clip, &at, 1.0f);
  // Top-down rows 1 and 2, columns 2 to 4 (the clip cuts column 5): memory rows 2 and 1.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Row 0 of the picture is the last in memory: y = 1 is found at row 2, byte 48.
      const uint8_t* p = &frame[size_t(3 - y) * 24 + x * 3];
      const bool inside = y >= 1 && y <= 2 && x >= 2 && x <= 4;
      // The bytes of a pixel are blue, green, red, so 0x102030 is stored as 30 20 10.
      EXPECT_EQ(p[0], inside ? 0x30 : 0xEE) << x << "," << y;
      EXPECT_EQ(p[2], inside ? 0x10 : 0xEE) << x << "," << y;
    }
  }
  DeleteSwfhost(host);
}

// Keeps what the host hands over for a texture, or refuses it.
struct KeptFrame : ISwfPixelSink {
  // What Upload returns. The pixels are kept even when it refuses, so a test can tell a refusal
  // from a call that did not happen.
  bool accept = true;
  unsigned texture = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool Upload(unsigned tex, const uint8_t* p, int w, int h) override {
    texture = tex;
    width = w;
    height = h;
    // Copied so that the test can look at them after the call. The rows follow each other without
    // padding, 4 bytes a pixel.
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
  // Texture 0 and a missing sink are refused even while a movie plays.
  EXPECT_FALSE(host->RenderToTexture(0, &w, &h, &sink));
  EXPECT_FALSE(host->RenderToTexture(7, &w, &h, nullptr));
  ASSERT_TRUE(host->RenderToTexture(7, &w, &h, &sink));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(sink.texture, 7u);
  ASSERT_EQ(sink.width, 3);
  ASSERT_EQ(sink.height, 2);
  // Blue, green, red, then an alpha of 255: the stage colour fills the frame and is opaque.
  for (size_t i = 0; i < sink.pixels.size(); i += 4) {
    EXPECT_EQ(sink.pixels[i], 0x30);
    EXPECT_EQ(sink.pixels[i + 1], 0x20);
    EXPECT_EQ(sink.pixels[i + 2], 0x10);
    EXPECT_EQ(sink.pixels[i + 3], 255);
  }
  sink.accept = false;
  // A sink that refuses the pixels makes the whole call fail.
  EXPECT_FALSE(host->RenderToTexture(7, &w, &h, &sink));

  sink.accept = true;
  ASSERT_TRUE(host->Play(Utf8ToWide(clear).c_str(), 0, 0));
  ASSERT_TRUE(host->RenderToTexture(7, &w, &h, &sink));
  EXPECT_EQ(sink.pixels, std::vector<uint8_t>(2 * 2 * 4, 0));  // transparent
  DeleteSwfhost(host);
}

// The frame the host hands over now, as 0xAARRGGBB a pixel, rows top-down; empty when it hands
// over none.
std::vector<uint32_t> Rendered(ISwfhost* host, int* width = nullptr, int* height = nullptr) {
  KeptFrame sink;
  int w = 0, h = 0;
  std::vector<uint32_t> out;
  // The sink creates no texture, so any number but 0 will do; 0 is refused by the host.
  if (host->RenderToTexture(1, &w, &h, &sink)) {
    for (size_t i = 0; i + 3 < sink.pixels.size(); i += 4) {
      // Puts the bytes in the order of the constants below: 30 20 10 FF becomes 0xFF102030.
      out.push_back(uint32_t(sink.pixels[i + 3]) << 24 | uint32_t(sink.pixels[i + 2]) << 16 |
                    uint32_t(sink.pixels[i + 1]) << 8 | sink.pixels[i]);
    }
  }
  if (width) *width = w;
  if (height) *height = h;
  return out;
}

// The first frame a movie hands over; empty when the host plays nothing.
std::vector<uint32_t> FirstFrame(const std::vector<uint8_t>& movie, int* width = nullptr, int* height = nullptr) {
  TempFolder dir;
  const std::string path = dir.Write("still.swf", movie);
  ISwfhost* host = CreateSwfhost();
  std::vector<uint32_t> out;
  // Drawn straight after Play, so the timeline still stands on frame 0 as long as this takes less
  // than one frame time, 100 ms for the movies used here. When Play fails, width and height keep
  // the caller's values.
  if (host->Play(Utf8ToWide(path).c_str(), 0, 0)) out = Rendered(host, width, height);
  DeleteSwfhost(host);
  return out;
}

// Frame n of the movie the host plays, held there: played from the start and paused as soon as the
// timeline reaches n (again, should it have passed n by then). Empty when it never stands on n.
std::vector<uint32_t> HeldFrame(ISwfhost* host, int n) {
  // A busy machine may sleep past frame n, so up to 20 rounds are tried before giving up.
  for (int round = 0; round < 20; ++round) {
    // Also sets a movie going again that the call before left paused.
    host->Restart();
    while (host->IsPlaying() && host->GetCurrentFrame() < n) Sleep(1);
    host->Pause();
    // The frame is looked at again after the pause, as the timeline may have moved between the
    // last poll and Pause.
    if (host->GetCurrentFrame() == n) return Rendered(host);
  }
  return {};
}

// Colours with alpha are stored multiplied by it: a step of rounding is allowed.
bool Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8) {
    // Compares alpha, red, green and blue separately, each allowed to be off by 2: 0x7F and 0x80
    // match, 0x7D and 0x80 do not. The values are taken as int so that the difference may be
    // negative.
    if (std::abs(int(got >> shift & 255) - int(want >> shift & 255)) > 2) return false;
  }
  return true;
}

constexpr uint32_t kRed = 0xFFFF0000, kHalfGreen = 0x8000FF00, kBlue = 0xFF0000FF, kClear = 0;

// Red, half-transparent green and clear on the top row, blue, clear and red below.
swftest::Bitmap Sample() { return swftest::Bitmap{3, 2, {kRed, kHalfGreen, kClear, kBlue, kClear, kRed}}; }

TEST(SwfhostStillTest, PlacedBitmapsShowWithTheirAlphaWhereTheMovieSetsThem) {
  struct Case {
    const char* name;
    std::vector<uint8_t> movie;
    // Gives the wanted colour of each stage pixel, so one loop below can check all the cases.
    std::function<uint32_t(int x, int y)> expected;  // of an 8 x 6 stage
  };
  using swftest::MovieBuilder;
  // The sample at (2, 1), its pixels one stage pixel each, over the stage.
  auto sampleAt = [](uint32_t stage, bool alpha) {
    // Captures by value, since stage and alpha are gone by the time the returned function is
    // called.
    return [=](int x, int y) -> uint32_t {
      const int bx = x - 2, by = y - 1;
      if (bx < 0 || by < 0 || bx > 2 || by > 1) return stage;
      // Three pixels a row: stage pixel (4, 2) is (2, 1) in the bitmap, index 1 * 3 + 2 = 5, red.
      uint32_t p = Sample().argb[size_t(by * 3 + bx)];
      // Half green becomes full green, 0xFF00FF00, and the clear pixels become black, not
      // transparent.
      if (!alpha) return 0xFF000000 | p;  // the colours of a bitmap without alpha are opaque
      if (p == kClear) return stage;
      // Half of each: red 0x10 / 2 = 0x08, green (0xFF + 0x20) / 2 = 0x90, blue 0x30 / 2 = 0x18.
      // The stage below is opaque, so the result is too.
      if (p == kHalfGreen && stage == 0xFF102030) return 0xFF089018;  // half over the stage colour
      // Over a clear stage the half-transparent pixel keeps its own alpha and its unmultiplied
      // colour.
      return p;
    };
  };
  // The cases vary how the same picture is stored (with or without alpha, 32-bit, 15-bit or
  // through a colour table), the version of the shape and place tags, and the packing of the file.
  // The later ones vary scale, fill and depth.
  const std::vector<Case> cases = {
      {"32-bit with alpha, shape, place 2, clear stage",
       MovieBuilder(8, 6, 10 * 256, 10)
           .Background(kSwfClearStageColour)
           .DefineBitmap(1, Sample())
           .DefineBitmapShape(2, 1, 3, 2)
           .PlaceAt(1, 2, 2, 1)
           .Bytes('F'),
       sampleAt(kClear, true)},
      {"packed movie, colour table with alpha, shape 3, place 1, stage colour",
       MovieBuilder(8, 6, 10 * 256, 10)
           .Background(0x102030)
           .DefineBitmap(7, Sample(), true, 3)
           .DefineBitmapShape(9, 7, 3, 2, 3)
           .PlaceAt(4, 9, 2, 1, 1)
           .Bytes('C'),
       sampleAt(0xFF102030, true)},
      {"32-bit without alpha, shape 2",
       MovieBuilder(8, 6, 10 * 256, 10)
           .DefineBitmap(1, Sample(), false)
           .DefineBitmapShape(2, 1, 3, 2, 2)
           .PlaceAt(1, 2, 2, 1)
           .Bytes('F'),
       sampleAt(kClear, false)},
      {"colour table without alpha",
       MovieBuilder(8, 6, 10 * 256, 10)
           .DefineBitmap(1, Sample(), false, 3)
           .DefineBitmapShape(2, 1, 3, 2)
           .PlaceAt(1, 2, 2, 1)
           .Bytes('F'),
       sampleAt(kClear, false)},
      {"15-bit pixels",
       MovieBuilder(8, 6, 10 * 256, 10)
           .DefineBitmap(1, Sample(), false, 4)
           .DefineBitmapShape(2, 1, 3, 2)
           .PlaceAt(1, 2, 2, 1)
           .Bytes('F'),
       sampleAt(kClear, false)},
      {"placed twice as large",
       MovieBuilder(8, 6, 10 * 256, 10)
           .DefineBitmap(1, Sample())
           .DefineBitmapShape(2, 1, 3, 2)
           .Place(1, 2, swftest::Matrix{2, 0, 0, 2, 20, 0})
           .Bytes('F'),
       [](int x, int y) -> uint32_t {
         // The matrix doubles the 3 x 2 sample and moves it right by 20 twentieths, one pixel, so
         // it covers columns 1 to 6 and rows 0 to 3.
         if (x < 1 || x >= 7 || y >= 4) return kClear;
         // Undoes the matrix: stage pixel (5, 3) comes from ((5 - 1) / 2, 3 / 2) = (2, 1).
         return Sample().argb[size_t((y / 2) * 3 + (x - 1) / 2)];
       }},
      // A shape wider than its bitmap: a repeating fill tiles it, a clipped fill leaves the rest clear.
      {"repeating fill",
       MovieBuilder(8, 6, 10 * 256, 10)
           .DefineBitmap(1, Sample())
           .DefineBitmapShape(2, 1, 7, 2, 1, 0x40)
           .PlaceAt(1, 2, 0, 0)
           .Bytes('F'),
       [](int x, int y) -> uint32_t { return x < 7 && y < 2 ? Sample().argb[size_t(y * 3 + x % 3)] : kClear; }},
      {"clipped fill",
       MovieBuilder(8, 6, 10 * 256, 10)
           .DefineBitmap(1, Sample())
           .DefineBitmapShape(2, 1, 7, 2, 1, 0x41)
           .PlaceAt(1, 2, 0, 0)
           .Bytes('F'),
       [](int x, int y) -> uint32_t { return x < 3 && y < 2 ? Sample().argb[size_t(y * 3 + x)] : kClear; }},
      // The deeper placement is drawn over the shallower, whatever the order of the tags.
      {"depth order",
       MovieBuilder(8, 6, 10 * 256, 10)
           .DefineBitmap(1, swftest::Bitmap{2, 2, {kBlue, kBlue, kBlue, kBlue}})
           .DefineBitmap(2, swftest::Bitmap{2, 2, {kRed, kRed, kRed, kRed}})
           .DefineBitmapShape(3, 1, 2, 2)
           .DefineBitmapShape(4, 2, 2, 2)
           .PlaceAt(5, 3, 0, 0)
           .PlaceAt(2, 4, 1, 1)
           .Bytes('F'),
       [](int x, int y) -> uint32_t {
         // Blue stands at depth 5 and red at depth 2. They overlap at (1, 1) alone, and blue has
         // to win there although its place tag comes first, so it is tested first.
         if (x < 2 && y < 2) return kBlue;
         return x >= 1 && y >= 1 && x < 3 && y < 3 ? kRed : kClear;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int w = 0, h = 0;
    const std::vector<uint32_t> frame = FirstFrame(c.movie, &w, &h);
    // A movie that does not play leaves both sizes 0 and is stopped here, before the loop reads
    // from an empty frame.
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 6);
    ASSERT_EQ(frame.size(), 48u);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        const uint32_t got = frame[size_t(y * 8 + x)], want = c.expected(x, y);
        EXPECT_TRUE(Near(got, want)) << std::hex << got << " for " << want << " at " << std::dec << x << "," << y;
      }
    }
  }
}

TEST(SwfhostStillTest, TheFrameIsBlendedAndScaledIntoTheOutput) {
  // A 4 x 2 clear stage; at (1, 0) an opaque blue and a half-transparent white pixel.
  TempFolder dir;
  const std::string path = dir.Write("b.swf", swftest::MovieBuilder(4, 2, 10 * 256, 10)
                                                  .Background(kSwfClearStageColour)
                                                  .DefineBitmap(1, swftest::Bitmap{2, 1, {kBlue, 0x80FFFFFF}})
                                                  .DefineBitmapShape(2, 1, 2, 1)
                                                  .PlaceAt(1, 2, 1, 0)
                                                  .Bytes('C'));
  ISwfhost* host = CreateSwfhost();
  ASSERT_TRUE(host->Play(Utf8ToWide(path).c_str(), 0, 0));
  // An 8 x 4 frame, 24-bit bottom-up, stride 24, at twice the stage's size.
  std::vector<uint8_t> frame(24 * 4, 0x40);
  const POINT at{0, 0};
  // No clip rectangle: at scale 2 the 4 x 2 stage fills the 8 x 4 output exactly.
  host->RenderToBuffer(frame.data(), 8, 4, nullptr, &at, 2.0f);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t* p = &frame[size_t(3 - y) * 24 + x * 3];
      std::array<int, 3> want = {0x40, 0x40, 0x40};
      // Blue, green, red. The stage pixel (1, 0) becomes a 2 x 2 block at columns 2 and 3, rows 0
      // and 1.
      if (y < 2 && (x == 2 || x == 3)) want = {255, 0, 0};
      // White at alpha 0x80 over 0x40: 64 + (255 - 64) * 128 / 255 is about 160 in each byte.
      if (y < 2 && (x == 4 || x == 5)) want = {160, 160, 160};
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], want[size_t(i)], 1) << x << "," << y << " byte " << i;
    }
  }
  DeleteSwfhost(host);
}

// What the host cannot draw leaves the stage as it is; the movie plays all the same.
TEST(SwfhostStillTest, BitmapsAndPlacesItCannotUseAreLeftOut) {
  using swftest::MovieBuilder;
  // Builds the body of a bitmap tag by hand: id, format, width and height, the two-byte values low
  // byte first, then the packed pixels as given. This allows declared values that do not match the
  // data.
  auto lossless = [](uint16_t id, int format, int w, int h, std::vector<uint8_t> packed) {
    std::vector<uint8_t> tag = {uint8_t(id),     uint8_t(id >> 8), uint8_t(format), uint8_t(w),
                                uint8_t(w >> 8), uint8_t(h),       uint8_t(h >> 8)};
    tag.insert(tag.end(), packed.begin(), packed.end());
    return tag;
  };
  // 16 bytes are four 32-bit pixels, the right amount for a 2 x 2 picture.
  std::vector<uint8_t> fourPixels(16, 0xFF);
  // Starts as the worst-case size of the buffer; compress then sets it to the length used, to
  // which the data is cut.
  uLongf size = compressBound(fourPixels.size());
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, fourPixels.data(), fourPixels.size());
  packed.resize(size);
  std::vector<uint8_t> short2x2 = packed;  // the pixels of a 2 x 2 picture, where one of 4 x 4 is declared
  std::vector<uint8_t> corrupt = packed;
  // The two bytes of the zlib header stay intact, so unpacking starts and then meets bad data.
  for (size_t i = 2; i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
  const std::vector<std::pair<const char*, MovieBuilder>> cases = {
      {"corrupt pixels", MovieBuilder(4, 4, 10 * 256, 10).Tag(36, lossless(1, 5, 2, 2, corrupt))},
      {"too few pixels", MovieBuilder(4, 4, 10 * 256, 10).Tag(36, lossless(1, 5, 4, 4, short2x2))},
      {"too large", MovieBuilder(4, 4, 10 * 256, 10).Tag(36, lossless(1, 5, 5000, 1, packed))},
      {"15-bit with alpha", MovieBuilder(4, 4, 10 * 256, 10).Tag(36, lossless(1, 4, 2, 2, packed))},
      {"unknown format", MovieBuilder(4, 4, 10 * 256, 10).Tag(36, lossless(1, 7, 2, 2, packed))},
      {"cut short", MovieBuilder(4, 4, 10 * 256, 10).Tag(36, {1, 0, 5})},
  };
  for (const auto& [name, start] : cases) {
    SCOPED_TRACE(name);
    // A copy, as the case is const and adding tags changes the builder.
    MovieBuilder movie = start;
    // The shape is sound and names bitmap 1, the one that could not be used; nothing of it may
    // show.
    movie.DefineBitmapShape(2, 1, 2, 2).PlaceAt(1, 2, 0, 0);
    const std::vector<uint32_t> frame = FirstFrame(movie.Background(0x102030).Bytes('F'));
    // The frame has to be there at its full 4 x 4 size: a bad bitmap must not make the movie
    // itself fail.
    ASSERT_EQ(frame.size(), 16u) << "the movie does not play";
    EXPECT_EQ(frame, std::vector<uint32_t>(16, 0xFF102030));
  }
  // A shape without its bitmap, a place of nothing, a shape of another fill.
  const std::vector<uint8_t> gradient = {3, 0, 0x00, 1, 0x10};  // id 3, empty bounds, a linear gradient
  // Shape 2 names bitmap 9 and the second placement names character 5, neither of which is
  // defined; shape 3 is defined but has a gradient fill.
  const std::vector<uint32_t> frame = FirstFrame(MovieBuilder(4, 4, 10 * 256, 10)
                                                     .DefineBitmapShape(2, 9, 2, 2)
                                                     .PlaceAt(1, 2, 0, 0)
                                                     .PlaceAt(2, 5, 0, 0)
                                                     .Tag(2, gradient)
                                                     .PlaceAt(3, 3, 0, 0)
                                                     .Bytes('F'));
  EXPECT_EQ(frame, std::vector<uint32_t>(16, kClear));
  // The clear colour is still the movie's stage colour to a reader of its header.
  const std::vector<uint8_t> clear = MovieBuilder(4, 4, 10 * 256, 10).Background(kSwfClearStageColour).Bytes('F');
  SwfMovieInfo info;
  std::string error;
  ASSERT_TRUE(ParseSwfMovie(clear.data(), clear.size(), &info, &error)) << error;
  EXPECT_TRUE(info.hasBackground);
  // The same colour that is drawn as transparent is reported unchanged by the header, so a reader
  // of the header can still recognise it.
  EXPECT_EQ(info.background, kSwfClearStageColour);
  EXPECT_EQ(FirstFrame(clear), std::vector<uint32_t>(16, kClear));
}

// Each frame changes the display list the frame before left: placements move, grow, fade, take
// another colour and go, and a frame shown again after a later one is the same.
TEST(SwfhostFramesTest, EachFrameMovesGrowsFadesAndRemovesItsPlacements) {
  using swftest::Matrix;
  const swftest::Tint half = swftest::Fade(0.5);
  swftest::Tint green;  // red becomes green
  // Index 0 is red and index 1 green: red is multiplied away and 255 added to green, so (255, 0,
  // 0) becomes (0, 255, 0).
  green.multiply[0] = 0;
  green.add[1] = 255;
  TempFolder dir;
  // Offsets in a matrix are twentieths of a pixel, hence the factors of 20. Depth 1 holds the red
  // square, doubled in frame 1 and gone in frame 2; depth 2 the blue pixel, faded in frame 1 and
  // left alone in frame 2; depth 3 the tinted square of frame 2. The last frame removes what is
  // left.
  const std::string path = dir.Write("frames.swf", swftest::MovieBuilder(10, 6, 10 * 256, 4)
                                                       .Background(kSwfClearStageColour)
                                                       .DefineBitmap(1, swftest::Bitmap{2, 2, {kRed, kRed, kRed, kRed}})
                                                       .DefineBitmapShape(2, 1, 2, 2)
                                                       .DefineBitmap(3, swftest::Bitmap{1, 1, {kBlue}})
                                                       .DefineBitmapShape(4, 3, 1, 1)
                                                       .PlaceAt(1, 2, 0, 0)
                                                       .PlaceAt(2, 4, 8, 0)
                                                       .ShowFrame()
                                                       .Move(1, Matrix{2, 0, 0, 2, 3 * 20, 2 * 20})
                                                       .Move(2, Matrix{1, 0, 0, 1, 8 * 20, 0}, &half)
                                                       .ShowFrame()
                                                       .Remove(1)
                                                       .Place(3, 2, Matrix{1, 0, 0, 1, 0, 4 * 20}, green)
                                                       .ShowFrame()
                                                       .Remove(2)
                                                       .Remove(3)
                                                       .Bytes('C'));
  // Half of 255 is 127.5, so the alpha may come out as 0x7F or 0x80; Near accepts both.
  const uint32_t kHalfBlue = 0x7F0000FF, kGreen = 0xFF00FF00;
  // Indexed by frame number. Frame 2 still expects the faded blue pixel although it has no tag for
  // it, as a placement lasts until it is changed or removed.
  const std::function<uint32_t(int, int)> frames[4] = {
      [](int x, int y) { return x < 2 && y < 2     ? kRed
                                : x == 8 && y == 0 ? kBlue
                                                   : kClear; },
      [&](int x, int y) { return x >= 3 && x < 7 && y >= 2 ? kRed
                                 : x == 8 && y == 0        ? kHalfBlue
                                                           : kClear; },
      [&](int x, int y) { return x < 2 && y >= 4    ? kGreen
                                 : x == 8 && y == 0 ? kHalfBlue
                                                    : kClear; },
      [](int, int) { return kClear; },
  };
  ISwfhost* host = CreateSwfhost();
  ASSERT_TRUE(host->Play(Utf8ToWide(path).c_str(), 0, 0));
  // First forward through the four frames, then back from 3 to 1 and from 1 to 0. The frames shown
  // again must match the same expectations, so nothing of a later frame may linger.
  for (const int n : {0, 1, 2, 3, 1, 0}) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const std::vector<uint32_t> frame = HeldFrame(host, n);
    ASSERT_EQ(frame.size(), 60u);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 10; ++x) {
        const uint32_t got = frame[size_t(y * 10 + x)], want = frames[n](x, y);
        EXPECT_TRUE(Near(got, want)) << std::hex << got << " for " << want << " at " << std::dec << x << "," << y;
      }
    }
  }
  DeleteSwfhost(host);
}

// A frame's tag the host cannot use (cut short, of a character never defined, about a depth where
// nothing stands) changes nothing, and the frames after it play; a movie cut anywhere plays what it
// holds.
TEST(SwfhostFramesTest, CutOrWrongTagsChangeNothingAndTheRestPlays) {
  using swftest::MovieBuilder;
  // Three frames: a red square at (0, 0), then the tags under test, then a move of that square to
  // (4, 2). The last move shows that depth 1 still holds the square and that reading went on at
  // the right place after a bad tag.
  auto movie = [](const std::function<void(MovieBuilder&)>& frame1) {
    MovieBuilder m(8, 4, 10 * 256, 3);
    m.Background(kSwfClearStageColour)
        .DefineBitmap(1, swftest::Bitmap{2, 2, {kRed, kRed, kRed, kRed}})
        .DefineBitmapShape(2, 1, 2, 2)
        .PlaceAt(1, 2, 0, 0)
        .ShowFrame();
    frame1(m);
    m.ShowFrame().Move(1, swftest::Matrix{1, 0, 0, 1, 4 * 20, 2 * 20});
    return m.Bytes('F');
  };
  auto redAt = [](int left, int top) {
    return [=](int x, int y) { return x >= left && x < left + 2 && y >= top && y < top + 2 ? kRed : kClear; };
  };
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"a character never defined", movie([](MovieBuilder& m) { m.PlaceAt(5, 99, 4, 0); })},
      {"a move where nothing stands", movie([](MovieBuilder& m) { m.Move(7, swftest::Matrix{}); })},
      {"a removal where nothing stands", movie([](MovieBuilder& m) { m.Remove(9); })},
      // Flags: a character and a matrix, whose 31-bit scale runs past the tag.
      {"a place cut in its matrix", movie([](MovieBuilder& m) {
         // 0xFC is 111111 00 in bits: a scale is present and its fields are 31 bits wide, with two
         // bits left to read. The depth is 1, where the red square stands, and a half-read place
         // must not replace it.
         m.Tag(26, {0x06, 1, 0, 2, 0, 0xFC});
       })},
      // Flags: a move with a matrix (empty) and a colour transform of 15-bit fields, cut.
      {"a move cut in its colour transform", movie([](MovieBuilder& m) {
         // 0x00 is a matrix without scale, rotation or offset. 0xFC then announces both added and
         // multiplied terms of 15 bits each, and the tag ends two bits later.
         m.Tag(26, {0x0D, 1, 0, 0x00, 0xFC});
       })},
      {"a removal cut short", movie([](MovieBuilder& m) { m.Tag(28, {1}); })},
  };
  ISwfhost* host = CreateSwfhost();
  TempFolder dir;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // The same host plays all the cases, so each Play also has to replace the movie and display
    // list of the one before.
    ASSERT_TRUE(host->Play(Utf8ToWide(dir.Write("bad.swf", bytes)).c_str(), 0, 0));
    // Frame 1 must look like frame 0, as its tag changes nothing; frame 2 shows the square moved.
    for (const auto& [n, expected] : {std::pair{0, redAt(0, 0)}, {1, redAt(0, 0)}, {2, redAt(4, 2)}}) {
      const std::vector<uint32_t> frame = HeldFrame(host, n);
      ASSERT_EQ(frame.size(), 32u) << "frame " << n;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(frame[size_t(y * 8 + x)], expected(x, y)) << n << ": " << x << "," << y;
    }
  }
  // Cut in the second frame's move: the frames after the cut keep the list the first one left.
  const std::vector<uint8_t> whole = movie([](MovieBuilder&) {});
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 6);  // End, ShowFrame and the move's last bytes
  ASSERT_TRUE(host->Play(Utf8ToWide(dir.Write("cut.swf", cut)).c_str(), 0, 0));
  // The header still declares three frames, so the timeline reaches frame 2 although the tags end
  // in frame 1. The square has to be where frame 0 put it.
  EXPECT_EQ(HeldFrame(host, 2), HeldFrame(host, 0));
  // Cut anywhere, the movie plays what it holds or is refused; nothing is read past its end.
  for (size_t length = 8; length < whole.size(); ++length) {
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(length));
    if (host->Play(Utf8ToWide(dir.Write("part.swf", part)).c_str(), 0, 0)) {
      // Refusing a part is fine, but one that plays has to give the full 8 x 4 stage.
      EXPECT_EQ(Rendered(host).size(), 32u) << length;
    }
  }
  DeleteSwfhost(host);
}

// A shape that a movie's matrix stretches far past any int still shows where it covers the stage:
// its edges are held to the stage before they are counted in pixels.
TEST(SwfhostFramesTest, AShapeStretchedFarPastAnyIntDrawsWhatTheStageShows) {
  // The shape's 50,000,000 pixels are 1,000,000,000 twentieths, which still fits a 32-bit int.
  // Stretched 16000 times it is 16,000,000,000,000, far beyond the 2,147,483,647 an int can hold.
  const std::vector<uint32_t> frame = FirstFrame(swftest::MovieBuilder(4, 4, 10 * 256, 10)
                                                     .Background(kSwfClearStageColour)
                                                     .DefineBitmap(1, swftest::Bitmap{2, 2, {kRed, kRed, kRed, kRed}})
                                                     .DefineBitmapShape(2, 1, 50000000, 50000000)
                                                     .Place(1, 2, swftest::Matrix{16000, 0, 0, 16000, 0, 0})
                                                     .Bytes('F'));
  // The bitmap is red all over, so whichever of its pixels is picked the result is red; what is
  // checked is that the whole stage is covered.
  EXPECT_EQ(frame, std::vector<uint32_t>(16, kRed));
}

TEST(SwfhostTest, DeleteWaitsForTheTimerAndNoEventFollows) {
  TempFolder dir;
  const std::string path = dir.Write("fast.swf", swftest::Movie('F', 4, 4, 100 * 256, 1));  // 10 ms
  // Whether the deletion meets a running event depends on timing, so it is tried five times, each
  // with its own host and handler.
  for (int round = 0; round < 5; ++round) {
    Events events;
    ISwfhost* host = CreateSwfhost();
    host->SetEventHandler(&events);
    ASSERT_TRUE(host->Play(Utf8ToWide(path).c_str(), 0, 0));
    // Past the movie's 10 ms, so the host has had time to report the play before it is deleted.
    Sleep(25);
    DeleteSwfhost(host);
    // Read after the deletion has returned: an event delivered while it waited is allowed, a later
    // one is not.
    const int plays = events.plays.load();
    // Three times the movie's length, enough for a timer left running to show itself. The handler
    // is still alive here, so a late event would be counted.
    Sleep(30);
    EXPECT_EQ(events.plays.load(), plays);
  }
  // Deleting no host is allowed and does nothing that the test could trip over.
  DeleteSwfhost(nullptr);
}

}  // namespace
