// Play sources with the real capture library: pictures and Flash movies placed, moved, clipped,
// counted down, replaced and removed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SwfFixture.h"
#include "core/CFlashPlay.h"
#include "core/CImagePlay.h"
#include "core/PlaySourceList.h"
#include "gdiplus/CImage.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A 24-bit blue, green, red picture buffer with each row padded to a multiple of 4 bytes: 540
// pixels take 1620 bytes. Rows run bottom up, so row 959 of a 960-row frame is the top one.
struct Frame {
  int width, height, stride;
  std::vector<uint8_t> bytes;
  Frame(int w, int h) : width(w), height(h), stride(((w * 24 + 31) / 32) * 4), bytes(size_t(stride) * h, 0) {}
  // y counted from the bottom row.
  const uint8_t* At(int x, int y) const { return bytes.data() + size_t(y) * stride + x * 3; }
  // Counts pixels whose red byte is exactly 200. The blue top row of a test picture is not
  // counted, so a fully visible w x h picture gives w * (h - 1).
  int CountRed() const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += At(x, y)[2] == 200;
    return n;
  }
};

// Gives each test its own temporary folder for the media files and helpers that build the pictures
// and the records handed to PlaySourceList.
class PlaySourceTest : public ::testing::Test {
 protected:
  // An opaque picture: red 200, with its top row blue 200 so the drawn orientation shows.
  std::string WritePicture(int w, int h) {
    CImage image;
    EXPECT_TRUE(image.Create(w, h, 24));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
        p[0] = y == 0 ? 200 : 0, p[1] = 0, p[2] = y == 0 ? 0 : 200;
      }
    // The name depends only on the size, so a second picture of the same size overwrites the first
    // with the same pixels.
    const std::string path = (dir_ / ("pic" + std::to_string(w) + "x" + std::to_string(h) + ".png")).string();
    EXPECT_TRUE(SUCCEEDED(image.Save(Utf8ToWide(path).c_str())));
    return path;
  }
  // Fields not set here keep the record's own defaults; tests set position, step or play count
  // afterwards. The key is cut to its field less one byte and the path to 127 units.
  static FlashOperationRecord Record(const std::string& path, const char* key, int fileType) {
    FlashOperationRecord r;
    std::strncpy(r.key, key, sizeof(r.key) - 1);
    const std::wstring wide = Utf8ToWide(path);
    for (size_t i = 0; i < wide.size() && i < 127; ++i) r.local_path[i] = char16_t(wide[i]);
    r.file_type = fileType;
    return r;
  }
  // Must stay declared before dir_, which is initialised from it.
  TempFolder folder_;
  const fs::path dir_ = folder_.path();
};

TEST_F(PlaySourceTest, PortraitPictureSitsAtTheTopAndIsDrawnUpright) {
  const int32_t fps = 15;
  // The list takes the address of the rate, so the variable is declared first and outlives the
  // list.
  PlaySourceList list(&fps);
  FlashOperationRecord r = Record(WritePicture(20, 100), "a", 0);
  r.start_x = 10;
  // Add takes the frame height before the width, while Draw takes the width first.
  list.Add(r, 960, 540);
  CPlayDataBase* source = list.Find("a");
  ASSERT_NE(source, nullptr);
  EXPECT_FLOAT_EQ(source->y, 860.0f);  // top edge on the frame's top

  Frame frame(540, 960);
  list.Draw(frame.bytes.data(), 540, 960, false, 15);
  // The picture covers rows 860 to 959 and columns from 10 on; the points just below and just left
  // of it must stay black.
  EXPECT_EQ(frame.At(10, 959)[0], 200);  // the picture's top row on the frame's top row
  EXPECT_EQ(frame.At(10, 860)[2], 200);
  EXPECT_EQ(frame.At(10, 859)[2], 0);
  EXPECT_EQ(frame.At(9, 900)[2], 0);
  // 100 rows less the blue one, 20 pixels each: 1980.
  EXPECT_EQ(frame.CountRed(), 20 * 99);

  // Only sources whose view_to_other matches are drawn.
  Frame others(540, 960);
  list.Draw(others.bytes.data(), 540, 960, true, 15);
  EXPECT_EQ(others.CountRed(), 0);
}

// Records are laid out for a 540 x 960 frame, so a 1280 x 720 one scales by 4/3: x 96 becomes 128
// and the step 45 becomes 60. The offset from the top, 30, becomes 40, but the picture keeps its
// 60 rows, which puts its bottom edge at 720 - 40 - 60 = 620.
TEST_F(PlaySourceTest, LandscapeScalingOfPositionAndStep) {
  const int32_t fps = 15;
  PlaySourceList list(&fps);
  FlashOperationRecord r = Record(WritePicture(30, 60), "k", 0);
  r.start_x = 96;
  r.start_y = 30;
  r.move_step = 45;
  list.Add(r, 720, 1280);
  CPlayDataBase* source = list.Find("k");
  ASSERT_NE(source, nullptr);
  EXPECT_FLOAT_EQ(source->x, 128.0f);
  EXPECT_EQ(source->move_step, 60);
  EXPECT_FLOAT_EQ(source->y, 720.0f - 40.0f - 60.0f);
}

TEST_F(PlaySourceTest, MovingSourceWrapsAndIsClippedAtTheLeftEdge) {
  const int32_t fps = 15;
  PlaySourceList list(&fps);
  FlashOperationRecord r = Record(WritePicture(54, 54), "m", 0);
  r.start_x = 530;
  r.move_step = 30;  // 2 pixels a frame at 15 fps
  list.Add(r, 960, 540);
  CPlayDataBase* source = list.Find("m");
  Frame frame(540, 960);
  list.Draw(frame.bytes.data(), 540, 960, false, 15);
  EXPECT_FLOAT_EQ(source->x, 532.0f);
  // These five draws go 534, 536, 538, 540 and then -54: x may equal the frame width for one draw
  // before it wraps by the picture's width.
  for (int i = 0; i < 5; ++i) list.Draw(frame.bytes.data(), 540, 960, false, 15);
  EXPECT_FLOAT_EQ(source->x, -54.0f);  // beyond the right edge: restarts fully outside the left
  list.Draw(frame.bytes.data(), 540, 960, false, 15);
  EXPECT_FLOAT_EQ(source->x, -52.0f);
  // At x = -52 only the last 2 of 54 columns are inside the frame, so the source starts at column
  // 52 and the destination at 0.
  EXPECT_EQ(source->dst_x, 0);
  EXPECT_EQ(source->dst_w, 2);
  EXPECT_EQ(source->src_x, 52);
  EXPECT_EQ(source->src_w, 2);
}

// One play of a still picture lasts one second of drawn frames: a count of 2 gives 30 frames at 15
// fps. The loops run past that point, 40 and 80 draws, so the stop itself is seen.
TEST_F(PlaySourceTest, PicturePlaysItsCountThenStopsAndFollowsTheFrameRate) {
  const int32_t fps = 15;
  PlaySourceList list(&fps);
  const std::string path = WritePicture(10, 10);
  FlashOperationRecord twice = Record(path, "twice", 0);
  twice.play_count = 2;
  list.Add(twice, 960, 540);
  FlashOperationRecord forever = Record(path, "forever", 0);
  forever.start_x = 100;
  list.Add(forever, 960, 540);

  Frame frame(540, 960);
  int drawnFrames = 0;
  for (int i = 0; i < 40; ++i) {
    // Draw only lays sources over the buffer; without clearing, red from an earlier pass would be
    // counted after the picture has stopped.
    std::fill(frame.bytes.begin(), frame.bytes.end(), 0);
    list.Draw(frame.bytes.data(), 540, 960, false, 15);
    // Row 955 lies inside the 10-row picture but below its blue top row.
    drawnFrames += frame.At(0, 955)[2] == 200;
    EXPECT_EQ(frame.At(100, 955)[2], 200);  // play_count 0: drawn every time
  }
  EXPECT_EQ(drawnFrames, 30);

  // Drawn at 30 fps, the same count lasts the same time: 60 frames.
  PlaySourceList fast(&fps);
  // This list has the same 15 fps variable; only the rate passed to Draw differs.
  fast.Add(twice, 960, 540);
  int fastFrames = 0;
  for (int i = 0; i < 80; ++i) {
    std::fill(frame.bytes.begin(), frame.bytes.end(), 0);
    fast.Draw(frame.bytes.data(), 540, 960, false, 30);
    fastFrames += frame.At(0, 955)[2] == 200;
  }
  EXPECT_EQ(fastFrames, 60);
}

TEST_F(PlaySourceTest, KeysReplaceAndUnknownInputChangesNothing) {
  const int32_t fps = 15;
  PlaySourceList list(&fps);
  const std::string path = WritePicture(10, 10);
  list.Add(Record(path, "", 0), 960, 540);
  list.Add(Record(path, "", 0), 960, 540);
  EXPECT_EQ(list.Count(), 2u);  // two made-up keys
  list.Add(Record(path, "same", 0), 960, 540);
  CPlayDataBase* first = list.Find("same");
  // Adding under a key already in use replaces that source, so the count stays at 3.
  list.Add(Record(path, "same", 0), 960, 540);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_NE(list.Find("same"), nullptr);
  (void)first;
  list.Add(Record(path, "bad", 7), 960, 540);  // unknown file type: refused
  EXPECT_EQ(list.Find("bad"), nullptr);
  int32_t value = 1;
  // Unknown and null keys are ignored by both SetOption and Remove.
  list.SetOption("nobody", &value, 4);
  list.SetOption(nullptr, &value, 4);
  list.Remove("nobody");
  list.Remove(nullptr);
  EXPECT_EQ(list.Count(), 3u);
  list.Remove("same");
  EXPECT_EQ(list.Count(), 2u);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(PlaySourceTest, FrameSizeChangeRescalesThePosition) {
  const int32_t fps = 15;
  PlaySourceList list(&fps);
  FlashOperationRecord r = Record(WritePicture(10, 10), "s", 0);
  r.start_x = 30;
  list.Add(r, 960, 540);
  CPlayDataBase* source = list.Find("s");
  Frame small(540, 960), large(720, 1280);
  list.Draw(small.bytes.data(), 540, 960, false, 15);
  // The position itself is rescaled, not worked out again from the record: y goes from 950 to
  // about 1266.7 and x from 30 to 40.
  const float y = source->y;
  list.Draw(large.bytes.data(), 720, 1280, false, 15);
  EXPECT_FLOAT_EQ(source->x, 40.0f);
  EXPECT_FLOAT_EQ(source->y, y * 4.0f / 3.0f);
}

// The rate is in SWF's 8.8 fixed point, so 60 * 256 means 60 frames a second. The source is marked
// view_to_other, so each Draw here passes true to have it shown.
TEST_F(PlaySourceTest, FlashMovieDrawsUntilItsRoundsEndThenStops) {
  const int32_t fps = 15;
  PlaySourceList list(&fps);
  const std::string path = (dir_ / "banner.swf").string();
  // Red 200, 120 frames at 60 a second: two seconds a pass, long enough to be seen on a busy machine.
  swftest::WriteFile(path, swftest::Movie('F', 54, 27, 60 * 256, 120, 0xC80000));
  FlashOperationRecord r = Record(path, "f", 1);
  r.play_count = 1;
  r.start_x = 100;
  r.view_to_other = 1;
  list.Add(r, 960, 540);
  auto* flash = dynamic_cast<CFlashPlay*>(list.Find("f"));
  ASSERT_NE(flash, nullptr);

  // The movie's first picture comes from the library's own thread.
  Frame frame(540, 960);
  // Polls for up to about a minute, with a fresh frame each time, and gives up early if the movie
  // finishes unseen.
  for (int i = 0; i < 12000 && !flash->finished; ++i) {
    frame = Frame(540, 960);
    list.Draw(frame.bytes.data(), 540, 960, true, 15);
    if (frame.CountRed() > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(frame.CountRed(), 54 * 27);
  EXPECT_EQ(frame.At(100, 959)[2], 200);

  // No Draw is called while waiting: the movie reaches its end without being drawn.
  for (int i = 0; i < 12000 && !flash->finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(flash->finished);
  Frame after(540, 960);
  list.Draw(after.bytes.data(), 540, 960, true, 15);
  EXPECT_EQ(after.CountRed(), 0);
  // The source belongs to the list, so its state is read before Remove; the flash pointer is not
  // used after that.
  EXPECT_FALSE(flash->capture->IsCapturing());
  list.Remove("f");  // capture object deleted once, callback thread joined
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
