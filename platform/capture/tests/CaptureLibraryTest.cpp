// The capture library through its public calls: pictures scaled and blended into bottom-up frames,
// the test-pattern camera, Flash movies with their end report, and the device list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SwfFixture.h"
#include "capture/capture.h"
#include "gdiplus/CImage.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBgr24 = 3;  // FFmpeg's BGR24

struct Frame {
  int width, height, stride;
  std::vector<uint8_t> bytes;
  Frame(int w, int h, uint8_t fill = 0) : width(w), height(h), stride(((24 * w + 31) & ~31) / 8) {
    bytes.assign(size_t(stride) * h + 64, fill);  // 64 guard bytes past the last row
  }
  // y counted from the bottom row.
  uint8_t* At(int x, int y) { return bytes.data() + size_t(y) * stride + x * 3; }
  int64_t Read(cap::Capture* c, int dx, int dy, int dw, int dh, int sx = 0, int sy = 0, int sw = 0, int sh = 0,
               int format = kBgr24) {
    uint8_t* planes[4] = {bytes.data(), nullptr, nullptr, nullptr};
    int lines[4] = {stride, 0, 0, 0};
    return c->ReadFrame(planes, lines, format, width, height, dx, dy, dw, dh, sx, sy, sw, sh, 3);
  }
};

class CaptureTest : public ::testing::Test {
 protected:
  // A 32-bit picture: top row red (opaque) | green (alpha 128); bottom row blue | transparent white.
  std::wstring WriteQuadPicture() {
    CImage image;
    EXPECT_TRUE(image.Create(2, 2, 32));
    auto set = [&](int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
      uint8_t* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      p[0] = b, p[1] = g, p[2] = r, p[3] = a;
    };
    set(0, 0, 0, 0, 255, 255);
    set(1, 0, 0, 200, 0, 128);
    set(0, 1, 255, 0, 0, 255);
    set(1, 1, 255, 255, 255, 0);
    const std::wstring path = (dir_ / "quad.png").wstring();
    EXPECT_TRUE(SUCCEEDED(image.Save(path.c_str())));
    return path;
  }
  TempFolder folder_;
  const fs::path dir_ = folder_.path();
};

TEST_F(CaptureTest, PictureIsDrawnUprightWithAlphaAndOnlyInsideTheFrame) {
  cap::Capture* picture = cap::create_capture_image(WriteQuadPicture().c_str());
  ASSERT_EQ(picture->Open(), 0);
  EXPECT_TRUE(picture->Start());
  EXPECT_EQ(picture->GetWidth(), 2);
  EXPECT_EQ(picture->GetHeight(), 2);

  Frame frame(5, 4, 100);
  ASSERT_GE(frame.Read(picture, 1, 1, 2, 2), 0);
  // The picture's top row lands on the rectangle's upper buffer row (y = 2), its bottom row on y = 1.
  EXPECT_EQ(frame.At(1, 2)[2], 255);                            // red
  EXPECT_EQ(frame.At(2, 2)[1], (200 * 128 + 100 * 127) / 255);  // green blended at alpha 128
  EXPECT_EQ(frame.At(2, 2)[0], (0 * 128 + 100 * 127) / 255);
  EXPECT_EQ(frame.At(1, 1)[0], 255);  // blue
  EXPECT_EQ(frame.At(2, 1)[0], 100);  // transparent: unchanged
  EXPECT_EQ(frame.At(0, 0)[0], 100);  // outside the rectangle

  // A source rectangle counts rows from the picture's top: row 1 is the blue/white row.
  Frame one(2, 1, 0);
  ASSERT_GE(one.Read(picture, 0, 0, 2, 1, 0, 1, 2, 1), 0);
  EXPECT_EQ(one.At(0, 0)[0], 255);
  EXPECT_EQ(one.At(0, 0)[2], 0);

  // Half outside the frame at every edge: only frame pixels change, the guard bytes stay.
  Frame edge(3, 3, 7);
  EXPECT_GE(edge.Read(picture, -1, -1, 6, 6), 0);
  EXPECT_GE(edge.Read(picture, 2, 2, 6, 6), 0);
  for (size_t i = size_t(edge.stride) * 3; i < edge.bytes.size(); ++i) ASSERT_EQ(edge.bytes[i], 7) << i;

  cap::delete_capture(picture);
}

// Unscaled reads of a picture mixing long opaque runs with transparent and part-transparent pixels,
// into frames of random bytes at rectangles clipped on either side: every byte is the blend of the
// pixel over what the frame held, worked out here one pixel at a time.
TEST_F(CaptureTest, UnscaledReadsBlendEveryPixelOverTheFrame) {
  constexpr int kW = 37, kH = 9;
  std::mt19937 random(11);
  CImage image;
  ASSERT_TRUE(image.Create(kW, kH, 32));
  std::vector<uint8_t> source(size_t(kW) * kH * 4);  // top row first
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &source[(size_t(y) * kW + x) * 4];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(random());
      // Rows 0 to 3 opaque; below, a quarter each of transparent and part-transparent pixels.
      const unsigned pick = random() % 4;
      p[3] = y < 4 || pick > 1 ? 255 : pick == 0 ? 0 : static_cast<uint8_t>(1 + random() % 254);
      std::memcpy(image.GetPixelAddress(x, y), p, 4);
    }
  const std::wstring path = (dir_ / "mixed.png").wstring();
  ASSERT_TRUE(SUCCEEDED(image.Save(path.c_str())));
  cap::Capture* picture = cap::create_capture_image(path.c_str());
  ASSERT_EQ(picture->Open(), 0);
  struct Place {
    const char* name;
    int frameWidth, dx;
  };
  const Place places[] = {{"inside", 45, 3}, {"cut on the left", 40, -6}, {"cut on the right", 40, 5}};
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    Frame frame(place.frameWidth, kH + 2);
    for (uint8_t& b : frame.bytes) b = static_cast<uint8_t>(random());
    const std::vector<uint8_t> before = frame.bytes;
    ASSERT_GE(frame.Read(picture, place.dx, 1, kW, kH), 0);
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const size_t at = size_t(y) * frame.stride + size_t(x) * 3;
        const bool inside = x >= place.dx && x < place.dx + kW && y >= 1 && y < 1 + kH;
        for (int c = 0; c < 3; ++c) {
          unsigned want = before[at + c];
          if (inside) {
            // Buffer row y holds picture row kH - y counted from the top.
            const uint8_t* p = &source[(size_t(kH - y) * kW + (x - place.dx)) * 4];
            want = (p[c] * p[3] + want * (255 - p[3])) / 255;
          }
          ASSERT_EQ(frame.bytes[at + c], want) << x << "," << y << " byte " << c;
        }
      }
    for (size_t i = size_t(frame.stride) * frame.height; i < frame.bytes.size(); ++i)
      ASSERT_EQ(frame.bytes[i], before[i]) << "guard byte " << i;
  }
  cap::delete_capture(picture);
}

TEST_F(CaptureTest, BadReadsFailWithoutWriting) {
  cap::Capture* picture = cap::create_capture_image(WriteQuadPicture().c_str());
  ASSERT_EQ(picture->Open(), 0);
  Frame frame(4, 4, 9);
  const std::vector<uint8_t> before = frame.bytes;
  EXPECT_LT(frame.Read(picture, 0, 0, 2, 2, 0, 0, 0, 0, 2 /* RGB24 */), 0);
  EXPECT_LT(frame.Read(picture, 0, 0, 0, 2), 0);              // empty destination
  EXPECT_LT(frame.Read(picture, 0, 0, 2, 2, 1, 1, 2, 2), 0);  // source outside the picture
  EXPECT_EQ(frame.bytes, before);
  cap::delete_capture(picture);

  cap::Capture* missing = cap::create_capture_image((dir_ / "none.png").wstring().c_str());
  EXPECT_NE(missing->Open(), 0);
  EXPECT_FALSE(missing->Start());
  EXPECT_LT(frame.Read(missing, 0, 0, 2, 2), 0);
  cap::delete_capture(missing);
}

TEST_F(CaptureTest, PictureScalesToTheRectangle) {
  CImage image;
  ASSERT_TRUE(image.Create(4, 4, 24));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      p[0] = 10, p[1] = 20, p[2] = 30;
    }
  const std::wstring path = (dir_ / "flat.bmp").wstring();
  ASSERT_TRUE(SUCCEEDED(image.Save(path.c_str())));
  cap::Capture* picture = cap::create_capture_image(path.c_str());
  ASSERT_EQ(picture->Open(), 0);
  Frame frame(20, 10, 0);
  ASSERT_GE(frame.Read(picture, 3, 2, 13, 7), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 3 && x < 16 && y >= 2 && y < 9;
      ASSERT_EQ(frame.At(x, y)[2], inside ? 30 : 0) << x << "," << y;
    }
  cap::delete_capture(picture);
}

TEST_F(CaptureTest, PlainReadFillsTheRectangleWithTheCentredWindow) {
  // 8 x 2: column pairs blue, green, red, white from the left.
  CImage image;
  ASSERT_TRUE(image.Create(8, 2, 24));
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) std::memcpy(image.GetPixelAddress(x, y), colours[x / 2], 3);
  const std::wstring path = (dir_ / "bands.bmp").wstring();
  ASSERT_TRUE(SUCCEEDED(image.Save(path.c_str())));
  cap::Capture* picture = cap::create_capture_image(path.c_str());
  ASSERT_EQ(picture->Open(), 0);
  // A 4 x 2 rectangle (half the picture's aspect) shows the middle columns, unscaled: green, red.
  Frame frame(6, 3, 9);
  ASSERT_GE(picture->ReadFrame(frame.bytes.data(), 1, 6, 3, 1, 1, 4, 2, 0), 0);
  EXPECT_EQ(frame.At(1, 1)[1], 255);
  EXPECT_EQ(frame.At(2, 2)[0], 0);
  EXPECT_EQ(frame.At(3, 1)[2], 255);
  EXPECT_EQ(frame.At(4, 2)[1], 0);
  EXPECT_EQ(frame.At(0, 1)[0], 9) << "outside the rectangle";
  EXPECT_EQ(frame.At(5, 0)[0], 9);
  // The same aspect: the whole picture.
  Frame whole(8, 2, 0);
  ASSERT_GE(picture->ReadFrame(whole.bytes.data(), 1, 8, 2, 0, 0, 8, 2, 0), 0);
  EXPECT_EQ(whole.At(0, 0)[0], 255);
  EXPECT_EQ(whole.At(7, 1)[1], 255);
  EXPECT_LT(picture->ReadFrame(nullptr, 1, 8, 2, 0, 0, 8, 2, 0), 0);
  cap::delete_capture(picture);
}

TEST(CaptureCameraTest, TestPatternCameraIsListedAndDeliversMovingFrames) {
  bool listed = false;
  for (const cap::DeviceInfo& device : cap::DeviceEnumerator(0).get_devices(false))
    listed |= device.name == cap::kTestPatternCameraName;
  EXPECT_TRUE(listed);
  EXPECT_EQ(cap::create_capture_camera(L"No Such Camera", 0, nullptr, 640, 480, 15, nullptr, 0), nullptr);

  cap::Capture* camera = cap::create_capture_camera(cap::kTestPatternCameraName, 0, nullptr, 64, 48, 60, nullptr, 0);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->Open(), 0);
  EXPECT_TRUE(camera->IsOpened());
  ASSERT_TRUE(camera->Start());
  EXPECT_TRUE(camera->IsCapturing());
  EXPECT_EQ(camera->GetWidth(), 64);
  EXPECT_EQ(camera->GetHeight(), 48);
  Frame frame(64, 48);
  const int64_t first = frame.Read(camera, 0, 0, 64, 48);
  ASSERT_GE(first, 0);
  const std::vector<uint8_t> firstPicture = frame.bytes;
  int64_t later = first;
  for (int i = 0; i < 200 && later == first; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    later = camera->GetFrameStamp();
  }
  EXPECT_GT(later, first);
  frame.Read(camera, 0, 0, 64, 48);
  EXPECT_NE(frame.bytes, firstPicture);

  // Stop: no new pictures afterwards; a second Start runs again.
  camera->Stop();
  EXPECT_FALSE(camera->IsCapturing());
  const int64_t stopped = camera->GetFrameStamp();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(camera->GetFrameStamp(), stopped);
  EXPECT_TRUE(camera->Start());
  EXPECT_TRUE(camera->Start());  // again while running
  cap::delete_capture(camera);   // joins the worker while it produces
}

struct EndCounter : cap::ICaptureCallback {
  std::atomic<int> ends{0};
  void OnEnd(int) override { ++ends; }
};

TEST_F(CaptureTest, FlashMoviePlaysItsRoundsThenReportsTheEndOnce) {
  const std::string path = (dir_ / "movie.swf").string();
  // 8 x 4 stage, 60 fps, 3 frames (50 ms a pass), background 0x102030.
  swftest::WriteFile(path, swftest::Movie('F', 8, 4, 60 * 256, 3, 0x102030));
  EndCounter counter;
  cap::Capture* movie = cap::create_capture_flash(fs::path(path).wstring().c_str(), 2);
  movie->SetCallback(&counter);
  ASSERT_EQ(movie->Open(), 0);
  EXPECT_EQ(movie->GetWidth(), 8);
  EXPECT_EQ(movie->GetHeight(), 4);
  EXPECT_TRUE(movie->Start());

  Frame frame(10, 10, 0);
  ASSERT_GE(frame.Read(movie, 1, 2, 8, 4), 0);
  EXPECT_EQ(frame.At(1, 2)[2], 0x10);
  EXPECT_EQ(frame.At(8, 5)[0], 0x30);
  EXPECT_EQ(frame.At(0, 2)[2], 0);  // left of the rectangle
  EXPECT_EQ(frame.At(1, 6)[2], 0);  // above it
  // The lower half of the stage (source rows from the bottom) into a 8 x 2 rectangle.
  Frame half(10, 10, 0);
  ASSERT_GE(half.Read(movie, 0, 0, 8, 2, 0, 0, 8, 2), 0);
  EXPECT_EQ(half.At(0, 0)[2], 0x10);
  EXPECT_EQ(half.At(0, 2)[2], 0);

  for (int i = 0; i < 300 && counter.ends == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(counter.ends, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(counter.ends, 1);
  cap::delete_capture(movie);
}

TEST_F(CaptureTest, DeletingAPlayingMovieEndsItsReports) {
  const std::string path = (dir_ / "loop.swf").string();
  swftest::WriteFile(path, swftest::Movie('F', 4, 4, 120 * 256, 1, 0));
  EndCounter counter;
  cap::Capture* movie = cap::create_capture_flash(fs::path(path).wstring().c_str(), 3);
  movie->SetCallback(&counter);
  ASSERT_EQ(movie->Open(), 0);
  movie->Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(12));
  cap::delete_capture(movie);
  const int after = counter.ends;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(counter.ends, after);

  cap::Capture* missing = cap::create_capture_flash((dir_ / "none.swf").wstring().c_str(), 1);
  EXPECT_NE(missing->Open(), 0);
  cap::delete_capture(missing);
}

}  // namespace
