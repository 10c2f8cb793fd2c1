// Frame channel over real shared memory, with real second processes (shmchannel_test_peer).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "CShmVideoChannel.h"
#include "ShmFrameHeader.h"
#include "gdiplus/CImage.h"
#include "temp_folder.h"
#include "win32/base.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::wstring UniqueName(const char* what) {
  static int counter = 0;
  return Utf8ToWide("ShmChannelTest_" + std::to_string(getpid()) + "_" + what + "_" + std::to_string(++counter));
}

size_t Stride(int width) { return static_cast<size_t>(ShmFrameStride(width, 24)); }

// The channel as another process sees it: header and pixels, without the class or its mutex.
class RawChannel {
 public:
  explicit RawChannel(const std::wstring& name) {
    mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (mapping_) view_ = MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  }
  ~RawChannel() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  bool ok() const { return view_ != nullptr; }
  ShmFrameHeader& header() { return *static_cast<ShmFrameHeader*>(view_); }
  uint8_t* pixels() { return static_cast<uint8_t*>(view_) + sizeof(ShmFrameHeader); }
  std::vector<uint8_t> Snapshot() const {
    const auto* bytes = static_cast<const uint8_t*>(view_);
    return std::vector<uint8_t>(bytes, bytes + kShmMappingBytes);
  }
  int32_t Flag() { return std::atomic_ref<int32_t>(header().contentFlag).load(); }
  uint64_t Tick() { return std::atomic_ref<uint64_t>(header().tick).load(); }
  uint64_t Pid() { return std::atomic_ref<uint64_t>(header().producerPid).load(); }
  void SetTick(uint64_t tick) { std::atomic_ref<uint64_t>(header().tick).store(tick); }
  void SetPid(uint64_t pid) { std::atomic_ref<uint64_t>(header().producerPid).store(pid); }

 private:
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
};

// A picture file and the bottom-up rows the channel should hold for it. Quadrants of distinct
// colours with a little per-pixel texture, so flips, stride mistakes and shifts all show.
struct Picture {
  int width = 0;
  int height = 0;
  std::wstring path;
  std::vector<uint8_t> rows;  // bottom-up, padded stride
};

const uint8_t kQuadrant[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 60}};  // B, G, R

const uint8_t* QuadrantOf(int x, int y, int width, int height) {
  return kQuadrant[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
}

Picture MakePicture(const fs::path& dir, int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rows.assign(Stride(width) * height, 0);
  CImage image;
  EXPECT_TRUE(image.Create(width, height, 24));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* colour = QuadrantOf(x, y, width, height);
      auto* out = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      uint8_t* expected = &picture.rows[(height - 1 - y) * Stride(width) + 3 * x];
      for (int c = 0; c < 3; ++c) out[c] = expected[c] = static_cast<uint8_t>(colour[c] + (x + 2 * y + c) % 5);
    }
  }
  const fs::path file = dir / ("picture_" + std::to_string(width) + "x" + std::to_string(height) + ".png");
  picture.path = file.wstring();
  EXPECT_EQ(S_OK, image.Save(picture.path.c_str()));
  return picture;
}

// Pixel bytes only: row padding is not part of the picture.
bool SamePixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height) {
  for (int row = 0; row < height; ++row)
    if (std::memcmp(&a[row * Stride(width)], &b[row * Stride(width)], 3 * width) != 0) return false;
  return true;
}

bool Uniform(const std::vector<uint8_t>& frame) {
  return std::all_of(frame.begin(), frame.end(), [&](uint8_t v) { return v == frame[0]; });
}

// A second process running shmchannel_test_peer, with a pipe to its stdin and one from its stdout.
class Peer {
 public:
  explicit Peer(const std::vector<std::string>& args) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string program = Win32ExecutableDir() + "/shmchannel_test_peer";
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~Peer() {
    Kill();
    CloseInput();
    if (fromChild_ >= 0) close(fromChild_);
  }
  bool started() const { return pid_ > 0; }

  // The next protocol word ("peer:<word>"), or "" when the peer closed its output or said nothing
  // for 20 s (a hang guard, generous for sanitizer builds).
  std::string NextWord() {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.rfind("peer:", 0) == 0) return line.substr(5);
        continue;
      }
      pollfd p{fromChild_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return "";
      char chunk[256];
      const ssize_t n = read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  void Send(const void* data, size_t size) { EXPECT_EQ(static_cast<ssize_t>(size), write(toChild_, data, size)); }
  void CloseInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
  }
  // SIGKILL and reap: afterwards the process id names no process.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffer_;
};

class ShmChannelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = new TempFolder; }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static fs::path dir() { return folder_->path(); }

  // Polls Read until the channel shows `picture`, up to 10 s. Checks that the producer had been
  // silent for more than `minSilenceMs` when the picture came back.
  static bool WaitForDefault(CShmVideoChannel& reader, RawChannel& raw, const Picture& picture, uint64_t minSilenceMs) {
    std::vector<uint8_t> dst(Stride(picture.width) * picture.height);
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (GetTickCount64() < deadline) {
      const uint64_t lastWrite = raw.Tick();
      EXPECT_EQ(1, reader.Read(dst.data(), picture.width, picture.height, 24));
      if (SamePixels(dst, picture.rows, picture.width, picture.height)) {
        EXPECT_GT(GetTickCount64() - lastWrite, minSilenceMs);
        return true;
      }
      Sleep(20);
    }
    return false;
  }

  static TempFolder* folder_;
};

TempFolder* ShmChannelTest::folder_ = nullptr;

TEST_F(ShmChannelTest, ReaderFirstCreatesTheChannelWithItsDefaultPicture) {
  // 50 pixels wide: rows carry 2 bytes of padding.
  const Picture picture = MakePicture(dir(), 50, 30);
  const std::wstring name = UniqueName("reader_first");
  CShmVideoChannel reader;
  ASSERT_EQ(1, reader.Open(name.c_str(), picture.path.c_str(), 540, 960));

  RawChannel raw(name);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(50, raw.header().width);
  EXPECT_EQ(30, raw.header().height);
  EXPECT_EQ(15, raw.header().frameRate);
  EXPECT_EQ(0, raw.Flag());
  EXPECT_EQ(0u, raw.Pid());

  std::vector<uint8_t> same(picture.rows.size(), 0xCD);
  EXPECT_EQ(1, reader.Read(same.data(), 50, 30, 24));
  EXPECT_TRUE(SamePixels(same, picture.rows, 50, 30));

  // Twice the size, same aspect: no crop, each quadrant keeps its colour.
  const int w = 100, h = 60;
  std::vector<uint8_t> scaled(Stride(w) * h, 0);
  EXPECT_EQ(1, reader.Read(scaled.data(), w, h, 24));
  for (int q = 0; q < 4; ++q) {
    const int x = (q % 2) ? 3 * w / 4 : w / 4;
    const int yFromTop = (q / 2) ? 3 * h / 4 : h / 4;
    const uint8_t* got = &scaled[(h - 1 - yFromTop) * Stride(w) + 3 * x];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(kQuadrant[q][c] + 2, got[c], 6) << "quadrant " << q << " byte " << c;
  }
}

TEST_F(ShmChannelTest, UndecodableDefaultPictureLeavesTheOpenSizeAndBlack) {
  const std::wstring name = UniqueName("no_picture");
  CShmVideoChannel reader;
  ASSERT_EQ(1, reader.Open(name.c_str(), (dir() / "missing.png").wstring().c_str(), 64, 48));
  RawChannel raw(name);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(64, raw.header().width);
  EXPECT_EQ(48, raw.header().height);
  EXPECT_TRUE(std::all_of(raw.pixels(), raw.pixels() + Stride(64) * 48, [](uint8_t v) { return v == 0; }));
}

TEST_F(ShmChannelTest, ProducerOpeningAnExistingChannelChangesNothingUntilItWrites) {
  const Picture picture = MakePicture(dir(), 50, 30);
  const std::wstring name = UniqueName("producer_second");
  CShmVideoChannel reader;
  ASSERT_EQ(1, reader.Open(name.c_str(), picture.path.c_str(), 540, 960));
  RawChannel raw(name);
  ASSERT_TRUE(raw.ok());
  const std::vector<uint8_t> before = raw.Snapshot();

  CShmVideoChannel producer;
  ASSERT_EQ(1, producer.Open(name.c_str(), L"", 640, 480));
  EXPECT_TRUE(raw.Snapshot() == before);

  std::vector<uint8_t> frame(Stride(64) * 32, 0x42);
  producer.Write(frame.data(), 64, 32);
  EXPECT_EQ(64, raw.header().width);
  EXPECT_EQ(32, raw.header().height);
  EXPECT_EQ(1, raw.Flag());
  EXPECT_EQ(GetCurrentProcessId(), raw.Pid());
  std::vector<uint8_t> dst(frame.size(), 0);
  reader.Read(dst.data(), 64, 32, 24);
  EXPECT_EQ(frame, dst);
}

TEST_F(ShmChannelTest, SameSizeReadCopiesTheWrittenFrame) {
  struct Size {
    int width, height;
  };
  // 302 has padded rows; 1920 x 1456 is the largest frame of that width that fits.
  for (const Size size : {Size{1280, 720}, Size{302, 200}, Size{1920, 1456}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::wstring name = UniqueName("same_size");
    CShmVideoChannel producer, reader;
    ASSERT_EQ(1, producer.Open(name.c_str(), L"", 540, 960));
    ASSERT_EQ(1, reader.Open(name.c_str(), L"", 540, 960));
    std::vector<uint8_t> frame(Stride(size.width) * size.height);
    std::mt19937 random(size.width);
    for (auto& byte : frame) byte = static_cast<uint8_t>(random());
    const ULONGLONG before = GetTickCount64();
    producer.Write(frame.data(), size.width, size.height);

    RawChannel raw(name);
    EXPECT_GE(raw.Tick(), before);
    std::vector<uint8_t> dst(frame.size(), 0);
    EXPECT_EQ(1, reader.Read(dst.data(), size.width, size.height, 24));
    EXPECT_TRUE(dst == frame);
  }
}

TEST_F(ShmChannelTest, PortraitToLandscapeScalesTheCentredCrop) {
  // 540 x 960 read at 1280 x 720: crop height 303, margin 656, so rows 328 to 631 (in memory order)
  // are scaled. Blue rises 4 per row from row 320 and green from row 600, so the first and last
  // target rows show where the region starts and ends; red rises across the columns.
  const int sw = 540, sh = 960, dw = 1280, dh = 720;
  std::vector<uint8_t> frame(Stride(sw) * sh);
  for (int r = 0; r < sh; ++r)
    for (int x = 0; x < sw; ++x) {
      uint8_t* p = &frame[r * Stride(sw) + 3 * x];
      p[0] = static_cast<uint8_t>(std::clamp(4 * (r - 320), 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(4 * (r - 600), 0, 255));
      p[2] = static_cast<uint8_t>(x * 255 / (sw - 1));
    }
  const std::wstring name = UniqueName("crop");
  CShmVideoChannel channel;
  ASSERT_EQ(1, channel.Open(name.c_str(), L"", sw, sh));
  channel.Write(frame.data(), sw, sh);
  std::vector<uint8_t> dst(Stride(dw) * dh, 0);
  EXPECT_EQ(1, channel.Read(dst.data(), dw, dh, 24));

  const uint8_t* firstRow = &dst[0];
  const uint8_t* lastRow = &dst[(dh - 1) * Stride(dw)];
  const uint8_t* middle = &dst[(dh / 2) * Stride(dw) + 3 * (dw / 2)];
  EXPECT_NEAR(32, firstRow[3 * (dw / 2)], 2);       // row 328: 4 x (328 - 320)
  EXPECT_NEAR(124, lastRow[3 * (dw / 2) + 1], 2);   // row 631: 4 x (631 - 600)
  EXPECT_NEAR(0, firstRow[2], 2);                   // full width: left edge ...
  EXPECT_NEAR(255, firstRow[3 * (dw - 1) + 2], 2);  // ... to right edge
  EXPECT_NEAR(127, middle[2], 3);
}

TEST_F(ShmChannelTest, StaleProducerRules) {
  const Picture picture = MakePicture(dir(), 64, 48);
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const uint32_t own = GetCurrentProcessId();

  struct Case {
    const char* what;
    uint32_t pid;
    int64_t silentMs;  // negative: a tick ahead of now
    bool showsDefault;
  };
  const Case cases[] = {
      {"running producer, silent for long", own, 60000, false},
      {"ended producer, within 500 ms", static_cast<uint32_t>(ended), 200, false},
      {"ended producer, after 500 ms", static_cast<uint32_t>(ended), 600, true},
      {"no process recorded, within 3000 ms", 0, 2500, false},
      {"no process recorded, after 3000 ms", 0, 3100, true},
      {"tick ahead of now", static_cast<uint32_t>(ended), -5000, false},
  };
  const std::wstring name = UniqueName("stale");
  CShmVideoChannel reader, producer;
  ASSERT_EQ(1, reader.Open(name.c_str(), picture.path.c_str(), 64, 48));
  ASSERT_EQ(1, producer.Open(name.c_str(), L"", 64, 48));
  RawChannel raw(name);
  ASSERT_TRUE(raw.ok());
  const std::vector<uint8_t> frame(picture.rows.size(), 0x99);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    producer.Write(frame.data(), 64, 48);
    raw.SetPid(c.pid);
    raw.SetTick(GetTickCount64() - c.silentMs);
    std::vector<uint8_t> dst(frame.size(), 0);
    reader.Read(dst.data(), 64, 48, 24);
    if (c.showsDefault) {
      EXPECT_TRUE(SamePixels(dst, picture.rows, 64, 48));
      EXPECT_EQ(0, raw.Flag());
      EXPECT_EQ(0u, raw.Pid());
    } else {
      EXPECT_TRUE(dst == frame);
      EXPECT_EQ(1, raw.Flag());
      EXPECT_EQ(c.pid, raw.Pid());
    }
  }
}

TEST_F(ShmChannelTest, ProcessesCreatingAtOnceInitialiseItOnce) {
  // Each racer opens with its own width; the one whose width the header shows initialised it.
  const std::string name = WideToUtf8(UniqueName("race"));
  std::vector<std::unique_ptr<Peer>> racers;
  for (int i = 0; i < 6; ++i) {
    racers.push_back(std::make_unique<Peer>(std::vector<std::string>{"race", name, std::to_string(16 + 8 * i)}));
    ASSERT_TRUE(racers.back()->started());
    ASSERT_EQ("waiting", racers.back()->NextWord());
  }
  // Holding the channel's mutex makes every racer that missed the mapping queue up to create it:
  // the window in which a second initialisation could happen.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, Utf8ToWide(name + "_MUTEX").c_str());
  ASSERT_NE(nullptr, mutex);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, INFINITE));
  const uint64_t startTick = GetTickCount64() + 50;
  for (auto& racer : racers) racer->Send(&startTick, sizeof startTick);
  Sleep(250);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  int initialised = 0;
  for (auto& racer : racers) {
    const std::string word = racer->NextWord();
    ASSERT_TRUE(word == "init" || word == "open") << word;
    initialised += word == "init";
  }
  EXPECT_EQ(1, initialised);
  for (auto& racer : racers) racer->CloseInput();
  for (auto& racer : racers) EXPECT_EQ(0, racer->Wait());
}

TEST_F(ShmChannelTest, ReadsThatCannotBeServedLeaveDstAsItIs) {
  const std::wstring name = UniqueName("unservable");
  CShmVideoChannel producer, reader;
  ASSERT_EQ(1, producer.Open(name.c_str(), L"", 540, 960));
  ASSERT_EQ(1, reader.Open(name.c_str(), L"", 540, 960));
  std::vector<uint8_t> frame(Stride(540) * 960, 0x10);
  producer.Write(frame.data(), 540, 960);

  const std::vector<uint8_t> untouched(64 * 48 * 4, 0x5A);
  struct Request {
    unsigned width, height;
    int bits;
  };
  for (const Request r : {Request{0, 0, 24}, Request{0, 720, 24}, Request{1280, 0, 24}, Request{64, 48, 8}}) {
    SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height) + "@" + std::to_string(r.bits));
    std::vector<uint8_t> dst = untouched;
    EXPECT_EQ(1, reader.Read(dst.data(), r.width, r.height, r.bits));
    EXPECT_TRUE(dst == untouched);
  }

  // Headers that other software could leave behind: no picture to read.
  RawChannel raw(name);
  ASSERT_TRUE(raw.ok());
  std::atomic_ref<int32_t>(raw.header().contentFlag).store(0);
  struct Header {
    int32_t width, height;
  };
  for (const Header h : {Header{0, 0}, Header{4000, 4000}, Header{-1, 5}, Header{5, -1}, Header{INT32_MAX, 1},
                         Header{1, INT32_MAX}, Header{1920, 1457}}) {
    SCOPED_TRACE(std::to_string(h.width) + "x" + std::to_string(h.height));
    raw.header().width = h.width;
    raw.header().height = h.height;
    std::vector<uint8_t> dst = untouched;
    EXPECT_EQ(1, reader.Read(dst.data(), 64, 48, 24));
    EXPECT_TRUE(dst == untouched);
  }
  // The same-size path would copy 48 MB out of an 8 MiB mapping.
  raw.header().width = 4000;
  raw.header().height = 4000;
  std::vector<uint8_t> large(Stride(4000) * 4000, 0x5A);
  EXPECT_EQ(1, reader.Read(large.data(), 4000, 4000, 24));
  EXPECT_TRUE(std::all_of(large.begin(), large.end(), [](uint8_t v) { return v == 0x5A; }));
}

// Lines of the frame channel's log (through the debugger output) and error messages of the
// scaler, counted while the object lives.
class LogCount {
 public:
  LogCount() {
    scalerErrors_ = 0;
    av_log_set_callback(&LogCount::Scaler);
    Win32SetDebugSink(&LogCount::Sink, this);
  }
  ~LogCount() {
    Win32SetDebugSink(nullptr, nullptr);
    av_log_set_callback(av_log_default_callback);
  }
  int Lines(const std::string& text) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  static int ScalerErrors() { return scalerErrors_; }

 private:
  static void Sink(const char* text, void* context) { static_cast<LogCount*>(context)->lines_.emplace_back(text); }
  static void Scaler(void*, int level, const char*, va_list) {
    if (level <= AV_LOG_ERROR) ++scalerErrors_;
  }
  std::vector<std::string> lines_;
  static inline std::atomic<int> scalerErrors_{0};
};

// Legal sizes whose centred crop keeps no row or no column (a picture 1 x 8 read at 8 x 1): nothing
// to copy, dst stays as it is, and the reader says so once instead of the scaler failing on every
// read. A crop of a few rows still scales.
TEST_F(ShmChannelTest, ReadWhoseCropIsEmptyCopiesNothingAndSaysSoOnce) {
  const std::wstring name = UniqueName("empty_crop");
  CShmVideoChannel producer, reader;
  ASSERT_EQ(1, producer.Open(name.c_str(), L"", 64, 48));
  ASSERT_EQ(1, reader.Open(name.c_str(), L"", 64, 48));
  struct Case {
    unsigned srcWidth, srcHeight, width, height;
    int bits;
    bool copies;
  };
  LogCount log;
  for (const Case c : {Case{1, 8, 8, 1, 24, false}, Case{8, 1, 1, 8, 24, false}, Case{1920, 8, 1, 1080, 24, false},
                       Case{16, 1, 1, 16, 32, false}, Case{1, 15, 15, 1, 24, true}}) {
    SCOPED_TRACE(std::to_string(c.srcWidth) + "x" + std::to_string(c.srcHeight) + " read at " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::vector<uint8_t> frame(ShmFrameStride(c.srcWidth, c.bits) * c.srcHeight, 0x80);
    producer.Write(frame.data(), c.srcWidth, c.srcHeight, c.bits);
    const std::vector<uint8_t> untouched(ShmFrameStride(c.width, c.bits) * c.height, 0x5A);
    for (int read = 0; read < 3; ++read) {
      std::vector<uint8_t> dst = untouched;
      EXPECT_EQ(1, reader.Read(dst.data(), c.width, c.height, c.bits));
      EXPECT_EQ(dst != untouched, c.copies);
    }
  }
  EXPECT_EQ(0, LogCount::ScalerErrors());
  EXPECT_EQ(1, log.Lines("empty crop"));
}

TEST_F(ShmChannelTest, WriteRefusesFramesThatDoNotFit) {
  const Picture picture = MakePicture(dir(), 50, 30);
  const std::wstring name = UniqueName("refused");
  CShmVideoChannel producer;
  ASSERT_EQ(1, producer.Open(name.c_str(), picture.path.c_str(), 540, 960));
  RawChannel raw(name);
  ASSERT_TRUE(raw.ok());
  const std::vector<uint8_t> before = raw.Snapshot();
  std::vector<uint8_t> small(Stride(64) * 48, 0x33);
  producer.Write(small.data(), 0, 0);
  producer.Write(small.data(), 64, 0);
  producer.Write(small.data(), 0, 48);
  producer.Write(small.data(), 4000, 4000);  // would copy 48 MB into the 8 MiB area
  producer.Write(small.data(), 1920, 1457);  // one row over
  producer.Write(nullptr, 64, 48);
  EXPECT_TRUE(raw.Snapshot() == before);
}

TEST_F(ShmChannelTest, OpenRefusesWhatItCannotServe) {
  const std::wstring longName(254, L'n');  // with "_MUTEX", one character over 259
  const std::wstring name = UniqueName("refused_open");
  struct Case {
    const wchar_t* name;
    int width, height;
  };
  for (const Case c :
       {Case{nullptr, 64, 48}, Case{name.c_str(), 0, 48}, Case{name.c_str(), 64, 0}, Case{longName.c_str(), 64, 48}}) {
    CShmVideoChannel channel;
    EXPECT_EQ(0, channel.Open(c.name, L"", c.width, c.height));
  }
  EXPECT_FALSE(RawChannel(name).ok());
}

TEST_F(ShmChannelTest, CloseReleasesTheChannel) {
  const std::wstring name = UniqueName("close");
  {
    CShmVideoChannel channel;
    ASSERT_EQ(1, channel.Open(name.c_str(), L"", 100, 50));
    EXPECT_EQ(1, channel.Open(name.c_str(), L"", 300, 300));  // already open: nothing changes
    {
      RawChannel raw(name);
      ASSERT_TRUE(raw.ok());
      EXPECT_EQ(100, raw.header().width);
    }
    channel.Close();
    channel.Close();
    // The last holder has closed: the channel is gone, and the next opener creates it afresh.
    EXPECT_FALSE(RawChannel(name).ok());
    ASSERT_EQ(1, channel.Open(name.c_str(), L"", 200, 80));
    RawChannel raw(name);
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(200, raw.header().width);
    EXPECT_EQ(80, raw.header().height);
  }
  // The destructor closed it too.
  EXPECT_FALSE(RawChannel(name).ok());
}

TEST_F(ShmChannelTest, KilledProducerGivesWayToTheDefaultPicture) {
  const Picture picture = MakePicture(dir(), 640, 360);
  const std::wstring name = UniqueName("killed");
  CShmVideoChannel reader;
  ASSERT_EQ(1, reader.Open(name.c_str(), picture.path.c_str(), 540, 960));
  RawChannel raw(name);
  ASSERT_TRUE(raw.ok());

  Peer producer({"produce", WideToUtf8(name), "640", "360"});
  ASSERT_TRUE(producer.started());
  ASSERT_EQ("ready", producer.NextWord());

  // While it writes, every read is one whole frame of the producer's.
  std::vector<uint8_t> dst(Stride(640) * 360);
  std::vector<uint8_t> seen;
  for (int i = 0; i < 60; ++i) {
    reader.Read(dst.data(), 640, 360, 24);
    ASSERT_TRUE(Uniform(dst)) << "torn or foreign frame at read " << i;
    ASSERT_GE(dst[0], 20);
    if (std::find(seen.begin(), seen.end(), dst[0]) == seen.end()) seen.push_back(dst[0]);
    Sleep(3);
  }
  EXPECT_GT(seen.size(), 1u);

  producer.Kill();
  ASSERT_TRUE(WaitForDefault(reader, raw, picture, 500));
  EXPECT_EQ(0, raw.Flag());
  EXPECT_EQ(0u, raw.Pid());
}

TEST_F(ShmChannelTest, ReaderWaitingOnADeadHoldersLockGoesOn) {
  const Picture picture = MakePicture(dir(), 640, 360);
  const std::wstring name = UniqueName("held");
  CShmVideoChannel reader;
  ASSERT_EQ(1, reader.Open(name.c_str(), picture.path.c_str(), 540, 960));
  RawChannel raw(name);
  ASSERT_TRUE(raw.ok());

  Peer holder({"hold", WideToUtf8(name), "640", "360"});
  ASSERT_TRUE(holder.started());
  ASSERT_EQ("holding", holder.NextWord());

  std::vector<uint8_t> dst(Stride(640) * 360, 0);
  std::atomic<bool> returned{false};
  std::thread blocked([&] {
    reader.Read(dst.data(), 640, 360, 24);
    returned = true;
  });
  Sleep(200);
  EXPECT_FALSE(returned.load()) << "Read did not wait for the lock";
  holder.Kill();
  blocked.join();  // hangs (and the test times out) if the dead holder's lock is never handed on
  EXPECT_TRUE(Uniform(dst));
  EXPECT_EQ(77, dst[0]);

  ASSERT_TRUE(WaitForDefault(reader, raw, picture, 500));
}

}  // namespace
