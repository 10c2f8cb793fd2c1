// The desktop application started as a user starts it: what its window shows, when, and at which
// size; the picture other programs read from its frame channel; which face kit its engine loads.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "AppProcess.h"
#include "ShmFrameHeader.h"
#include "edition.h"
#include "win32/file_limits.h"

namespace {

const char kChannel[] = "SHM_PARTNER_LENSFEED_DATA_" EDITION_WORD_UPPER;

// The second of two frames the program wrote into its channel, as a camera device reads it.
struct ChannelFrame {
  ShmFrameHeader header{};
  std::vector<uint8_t> pixels;
  uint32_t At(int x, int y) const {
    const size_t stride = ShmFrameStride(header.width, 24);
    const uint8_t* p = pixels.data() + (header.height - 1 - y) * stride + x * 3;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
};

bool ReadChannelInOtherProcess(DWORD producer, const std::string& folder, ChannelFrame* out) {
  const std::string file = folder + "/frame.bin";
  HANDLE reader = Win32SpawnProcess(Win32ExecutableDir() + "/engine_channel_reader",
                                    {"engine_channel_reader", kChannel, std::to_string(producer), file}, -1, 2);
  if (!reader) return false;
  DWORD code = 1;
  const bool ended = WaitForSingleObject(reader, 60000) == WAIT_OBJECT_0 && Win32ChildExitCode(reader, &code);
  if (!ended) Win32KillChild(reader);
  CloseHandle(reader);
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ended || code != 0 || bytes.size() < sizeof(ShmFrameHeader)) return false;
  std::memcpy(&out->header, bytes.data(), sizeof(ShmFrameHeader));
  out->pixels.assign(bytes.begin() + sizeof(ShmFrameHeader), bytes.end());
  return out->pixels.size() == ShmFrameStride(out->header.width, 24) * out->header.height;
}

// Mean colour of one cell of a cols x rows grid laid over a picture of width x height.
template <class Pixel>
uint32_t CellMean(const Pixel& at, int width, int height, int cols, int rows, int col, int row) {
  const int x0 = width * col / cols, x1 = width * (col + 1) / cols;
  const int y0 = height * row / rows, y1 = height * (row + 1) / rows;
  uint64_t sum[3] = {0, 0, 0}, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) {
      const uint32_t c = at(x, y);
      sum[0] += (c >> 16) & 0xFF;
      sum[1] += (c >> 8) & 0xFF;
      sum[2] += c & 0xFF;
    }
  if (n == 0) return 0;
  return static_cast<uint32_t>((sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n));
}

// The cells where the preview does not show the channel's picture (the same light and dark areas),
// each as a line that says what it shows and what the channel holds.
std::vector<std::string> CellsThatDiffer(const ScreenPicture& preview, const ChannelFrame& frame) {
  constexpr int kCols = 4, kRows = 8;
  std::vector<std::string> differ;
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kCols; ++col) {
      const uint32_t shown = CellMean([&](int x, int y) { return preview.At(x, y); }, preview.width, preview.height,
                                      kCols, kRows, col, row);
      const uint32_t written = CellMean([&](int x, int y) { return frame.At(x, y); }, frame.header.width,
                                        frame.header.height, kCols, kRows, col, row);
      if (ColourDistance(shown, written) > 36) {
        std::ostringstream line;
        line << "cell " << col << "," << row << std::hex << " shows " << shown << ", the channel holds " << written;
        differ.push_back(line.str());
      }
    }
  return differ;
}

struct StartCase {
  const char* name;
  const char* cameraJson;  // null: none (a first start)
  int clientWidth;
  SIZE output;
  RECT preview;  // x, y, width, height in the window
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class AppStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(AppStart, WindowStaysTinyUntilTheFirstFrameThenShowsTheEnginePicture) {
  const StartCase& c = GetParam();
  AppInstall app;
  if (c.cameraJson) app.WriteDataFile("camera.json", c.cameraJson);
  DWORD pid = 0;
  ASSERT_TRUE(app.Start(&pid));

  // Until the window has its full size it is unmapped or at most 10 x 10, and once it has its full
  // size the engine has written its first frame into the channel.
  bool tinyWhileStarting = true;
  XWindowState shown;
  ASSERT_TRUE(WaitFor(
      [&] {
        const XWindowState s = FindMainWindow(pid);
        if (s.found && s.mapped && s.width == c.clientWidth && s.height == 660) {
          shown = s;
          return true;
        }
        if (s.found && s.mapped && (s.width > 10 || s.height > 10)) tinyWhileStarting = false;
        return false;
      },
      120000))
      << c.name << ": the window never showed at " << c.clientWidth << " x 660";
  EXPECT_TRUE(tinyWhileStarting);

  ChannelFrame frame;
  ASSERT_TRUE(ReadChannelInOtherProcess(pid, app.Folder(), &frame));
  // The channel's picture has the output's orientation (the engine picks its size).
  EXPECT_EQ(frame.header.width > frame.header.height, c.output.cx > c.output.cy)
      << frame.header.width << " x " << frame.header.height;
  EXPECT_EQ(frame.header.contentFlag, 1);

  XWindowState preview;
  ASSERT_TRUE(WaitFor([&] {
    preview = FindChildWindow(shown.window);
    return preview.found && preview.mapped && preview.x == c.preview.left && preview.y == c.preview.top &&
           preview.width == c.preview.right && preview.height == c.preview.bottom;
  })) << "preview at "
      << preview.x << "," << preview.y << " " << preview.width << " x " << preview.height;

  // The preview is drawn by a timer and may still show an earlier picture of the engine's start for a
  // moment; wait until every cell shows the channel's picture.
  ScreenPicture picture;
  std::vector<std::string> differ{"nothing grabbed"};
  EXPECT_TRUE(WaitFor([&] {
    if (!GrabScreen(shown.x + preview.x, shown.y + preview.y, preview.width, preview.height, &picture)) return false;
    differ = CellsThatDiffer(picture, frame);
    return differ.empty();
  })) << ::testing::PrintToString(differ);

  // The start keeps the stored output size.
  Json::Value camera;
  std::istringstream(app.ReadDataFile("camera.json")) >> camera;
  EXPECT_EQ(camera["camera"]["width"].asInt(), c.output.cx);
  EXPECT_EQ(camera["camera"]["height"].asInt(), c.output.cy);
}

INSTANTIATE_TEST_SUITE_P(Orientations, AppStart,
                         ::testing::Values(StartCase{"first start", nullptr, 753, {540, 960}, {100, 80, 328, 580}},
                                           StartCase{"landscape",
                                                     R"({"camera": {"width": 1280, "height": 720, "fps": 15}})",
                                                     965,
                                                     {1280, 720},
                                                     {0, 80, 640, 480}}),
                         [](const auto& info) {
                           return info.param.clientWidth == 753 ? std::string("Portrait") : std::string("Landscape");
                         });

// A camera.json larger than a settings file may be is refused wherever the program reads it, and
// the start takes the first size; its log says so once.
TEST(AppStartLog, ACameraFileTooLargeIsLoggedOnceAStart) {
  AppInstall app;
  app.WriteDataFile("camera.json", R"({"camera": {"width": 1280, "height": 720, "fps": 15}})");
  std::filesystem::resize_file(app.DataDir() + "/camera.json", file_limits::kSettingsFileBytes + 1);
  const std::string logs = app.Folder() + "/log";
  std::filesystem::create_directories(logs);
  DWORD pid = 0;
  ASSERT_TRUE(app.Start(&pid));
  ASSERT_TRUE(WaitFor(
      [&] {
        const XWindowState s = FindMainWindow(pid);
        return s.found && s.mapped && s.width == 753 && s.height == 660;
      },
      120000))
      << "the window never showed at the first size";
  app.StopAll();

  std::string text;
  int lines = 0;
  for (const auto& file : std::filesystem::directory_iterator(logs)) {
    std::ifstream in(file.path());
    for (std::string line; std::getline(in, line);) {
      text += line + "\n";
      if (line.find("camera.json") != std::string::npos && line.find("larger than") != std::string::npos) ++lines;
    }
  }
  EXPECT_EQ(lines, 1) << text;
}

// Which of the two face kits the process maps, by the settings' kit generation.
TEST(AppFaceKit, TheSettingsChooseTheKitTheEngineLoads) {
  struct Case {
    int namaVersion;
    const char* assets;
    const char* loaded;
    const char* notLoaded;
  };
  for (const Case& c : {Case{5, "Effects/Assets", "/nama.so", "/nama-6-0.so"},
                        Case{6, "Effects/Assets-6-0", "/nama-6-0.so", "/nama.so"}}) {
    SCOPED_TRACE(c.namaVersion);
    AppInstall app;
    for (const char* bundle : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"})
      app.WriteDataFile(std::string(c.assets) + "/" + bundle, "bundle bytes");
    app.WriteDataFile(EDITION_PROGRAM_NAME ".json",
                      "{\"general\": {\"namaVersion\": " + std::to_string(c.namaVersion) + "}}");
    DWORD pid = 0;
    ASSERT_TRUE(app.Start(&pid));
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    auto mapped = [&](const char* module) {
      std::ifstream in(maps);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return text.find(app.Folder() + module) != std::string::npos;
    };
    ASSERT_TRUE(WaitFor([&] { return mapped(c.loaded); }, 120000)) << c.loaded << " never loaded";
    EXPECT_FALSE(mapped(c.notLoaded));
  }
}

}  // namespace
