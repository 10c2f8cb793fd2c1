// The engine's queue messages between two real processes: the assistant's side is played by the
// queue library's command-line sender and dump programs; this process is the desktop application
// with the engine's receive thread on its own queue. What arrives becomes window messages on the
// main window's thread, camera configuration changes and engine state; short and malformed messages
// change nothing; the engine's own reports reach the other process.
//
// The engine never names its queue: it receives on the process's own one, which the desktop
// application's executable gives the application's name. Here the own queue gets a name of this
// process, so parallel test runs and the assistant's tests (which own the application's queue
// name while they run) never meet these messages.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "edition.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/StreamsMessages.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"
#include "tests/engine/engine_test_support.h"
#include "tests/test_preview_support.h"

using namespace preview_test;
using engine_test::WaitLong;

namespace {

const std::string kOwnQueue = EDITION_PROGRAM_NAME "-test-" + std::to_string(getpid());

std::string Hex(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = static_cast<const uint8_t*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

template <typename T>
std::string Hex(const T& value) {
  return Hex(&value, sizeof(value));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One message sent to the desktop application's queue from a process of its own, as the assistant
// sends it.
void SendFromOtherProcess(int id, const std::string& hexPayload = {}) {
  std::vector<std::string> args = {"quorel_send", kOwnQueue, std::to_string(id)};
  if (!hexPayload.empty()) args.push_back(hexPayload);
  HANDLE child = Win32SpawnProcess(Win32ExecutableDir() + "/quorel_send", args, -1, -1);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(WaitForSingleObject(child, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  Win32ChildExitCode(child, &code);
  CloseHandle(child);
  ASSERT_EQ(code, 0u) << "sending " << id;
}

struct Posted {
  UINT id;
  WPARAM wParam;
  LPARAM lParam;
};

class EngineQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    // The AR gift manager keeps its folders and its day log under the user's data folder.
    const char* previous = std::getenv("XDG_DATA_HOME");
    if (previous) previousDataHome_ = previous;
    hadDataHome_ = previous != nullptr;
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);

    windows_ = std::make_unique<PreviewWindows>(270, 480);
    ASSERT_NE(Win32GetXWindow(windows_->preview()), 0u) << "no X display (run under xvfb-run)";
    ASSERT_TRUE(QuorelOpen(Utf8ToWide(kOwnQueue).c_str()));
    engine_ = CSorvelStreamsFactory::Create(windows_->main(), windows_->preview());
    ASSERT_NE(engine_, nullptr);
    engine_->ApplyCameraConfig(L"", 540, 960, 15);
    engine_->StartQueueReceiveThread();
    Take();
  }
  void TearDown() override {
    CSorvelStreamsFactory::Destroy(engine_);
    QuorelClose();
    windows_.reset();
    if (hadDataHome_)
      setenv("XDG_DATA_HOME", previousDataHome_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  // The engine's messages waiting for the main window on this (its owner's) thread, in order.
  std::vector<Posted> Take() {
    std::vector<Posted> out;
    MSG msg;
    while (PeekMessageW(&msg, windows_->main(), UWM_STREAMS_MEETING_JOINED, UWM_STREAMS_AR_STATE, PM_REMOVE) > 0) {
      if (msg.message <= UWM_STREAMS_GAME_END || msg.message >= UWM_STREAMS_ORIENTATION_CHANGED)
        out.push_back({msg.message, msg.wParam, msg.lParam});
    }
    return out;
  }
  // Collects the engine's messages until one of id arrived (10 s at most); returns all of them.
  std::vector<Posted> TakeUntil(UINT id) {
    std::vector<Posted> all;
    const bool arrived = WaitLong([&] {
      for (const Posted& p : Take()) all.push_back(p);
      return !all.empty() && all.back().id == id;
    });
    EXPECT_TRUE(arrived) << "no message " << std::hex << id;
    return all;
  }
  // A message whose only effect is a known window message: everything sent before it has been
  // handled once it arrives (one queue, one receiver, in order).
  std::vector<Posted> Sync() {
    SendFromOtherProcess(MSG_GUIDANCE_ALL_LAYOUT);
    std::vector<Posted> all = TakeUntil(UWM_STREAMS_GUIDANCE_ALL_LAYOUT);
    if (!all.empty()) all.pop_back();
    return all;
  }
  std::string ArLog() const {
    std::string text;
    const std::string folder = dataHome_ + "/" EDITION_WORD "/" EDITION_PROGRAM_NAME "/PARTNER_AR_LOG";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) text += ReadText(entry.path().string());
    return text;
  }
  SIZE OutputSize() {
    SIZE size{};
    engine_->GetOutputSize(&size);
    return size;
  }

  TempFolder dataFolder_;
  const std::string dataHome_ = dataFolder_.path();
  std::string previousDataHome_;
  bool hadDataHome_ = false;
  std::unique_ptr<PreviewWindows> windows_;
  ISorvelStreams* engine_ = nullptr;
};

TEST_F(EngineQueue, AssistantMessagesBecomeWindowMessagesInOrder) {
  const RECT region{0, 0, 64, 48};
  const int32_t playing = 1, stopped = 2;
  SendFromOtherProcess(MSG_MEETING_JOIN);
  SendFromOtherProcess(4009);  // an id of the assistant's side that the engine leaves alone
  SendFromOtherProcess(MSG_GAME_REBROADCAST_START, Hex(region));
  SendFromOtherProcess(MSG_GAME_REBROADCAST_STOP);
  SendFromOtherProcess(MSG_ASSISTANT_AR, Hex(playing));
  SendFromOtherProcess(MSG_ASSISTANT_AR, Hex(stopped));  // only 1 means playing
  SendFromOtherProcess(MSG_ASSISTANT_COCOS_START);
  SendFromOtherProcess(UWM_STREAMS_ASSISTANT_END);
  const std::vector<Posted> got = Sync();
  const std::vector<Posted> expected = {{UWM_STREAMS_MEETING_JOINED, 0, 0},   {UWM_STREAMS_REBROADCAST_START, 0, 0},
                                        {UWM_STREAMS_REBROADCAST_STOP, 0, 0}, {UWM_STREAMS_AR_STATE, 1, 0},
                                        {UWM_STREAMS_AR_STATE, 0, 0},         {UWM_STREAMS_GAME_START, 0, 0},
                                        {UWM_STREAMS_GAME_END, 0, 0}};
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, expected[i].id) << i;
    EXPECT_EQ(got[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(got[i].lParam, expected[i].lParam) << i;
  }
  // The game's region is captured as the desktop-region source; a second rectangle retargets it.
  RECT captured{};
  EXPECT_TRUE(engine_->IsSourceActive(StreamTypeDesktopRegion));
  EXPECT_TRUE(engine_->GetRegionCaptureRect(StreamTypeDesktopRegion, &captured));
  EXPECT_EQ(captured.right, 64);
  SendFromOtherProcess(MSG_GAME_REBROADCAST_START, Hex(RECT{32, 16, 0, 0}));  // corners in any order
  EXPECT_EQ(TakeUntil(UWM_STREAMS_REBROADCAST_START).size(), 1u);
  EXPECT_TRUE(engine_->GetRegionCaptureRect(StreamTypeDesktopRegion, &captured));
  EXPECT_EQ(captured.right, 32);
  EXPECT_EQ(captured.bottom, 16);
  // The AR state reached the AR gift manager's day log.
  const std::string log = ArLog();
  EXPECT_NE(log.find("收到 MSG_ASSISTANT_AR 消息 true"), std::string::npos) << log;
  EXPECT_NE(log.find("收到 MSG_ASSISTANT_AR 消息 false"), std::string::npos);
}

TEST_F(EngineQueue, CameraConfigurationSwitchesOrientationSizeAndRate) {
  EXPECT_EQ(OutputSize().cx, 540);
  // Sizes the camera devices offer, so the layout keeps them as the output size.
  CameraConfigRecord config;
  config.width = 960;
  config.height = 720;
  config.fps = 30;
  SendFromOtherProcess(MSG_ASSISTANT_CAMERA_CONFIG, Hex(config));
  SendFromOtherProcess(MSG_ASSISTANT_CAMERA_CONFIG, Hex(config));  // the same again does nothing
  std::vector<Posted> got = Sync();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, UWM_STREAMS_ORIENTATION_CHANGED);
  EXPECT_EQ(got[0].wParam, 0u);
  EXPECT_EQ(got[0].lParam, 1);  // landscape
  EXPECT_EQ(OutputSize().cx, 960);
  EXPECT_EQ(OutputSize().cy, 720);
  EXPECT_EQ(engine_->GetOutputFps(), 30);

  // A square counts as portrait; a low camera rate gives 15 fps.
  config.width = config.height = 720;
  config.fps = 20;
  SendFromOtherProcess(MSG_ASSISTANT_CAMERA_CONFIG, Hex(config));
  got = Sync();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].lParam, 0);
  EXPECT_EQ(engine_->GetOutputFps(), 15);

  // The application's own path runs the same update.
  engine_->ApplyCameraConfig(L"front camera", 1280, 960, 25);
  got = Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].lParam, 1);
  EXPECT_EQ(OutputSize().cx, 1280);
  EXPECT_EQ(engine_->GetOutputFps(), 30);
  engine_->ApplyCameraConfig(L"front camera", 0, 960, 25);  // ignored
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(OutputSize().cx, 1280);

  // In the landscape game modes the size changes without the orientation message.
  engine_->SetLayoutMode(LAYOUT_GAME);
  Take();
  config.width = 960;
  config.height = 720;
  config.fps = 30;
  SendFromOtherProcess(MSG_ASSISTANT_CAMERA_CONFIG, Hex(config));
  EXPECT_TRUE(Sync().empty());
}

// The application makes one engine per process; a test program makes many, and a later engine
// must not take a configuration as already applied because an earlier one applied it.
TEST_F(EngineQueue, ALaterEngineAppliesWhatAnEarlierOneLastApplied) {
  engine_->ApplyCameraConfig(L"", 960, 720, 30);
  ASSERT_EQ(OutputSize().cx, 960);
  CSorvelStreamsFactory::Destroy(engine_);
  engine_ = CSorvelStreamsFactory::Create(windows_->main(), windows_->preview());
  ASSERT_NE(engine_, nullptr);
  EXPECT_EQ(OutputSize().cx, 540);
  engine_->ApplyCameraConfig(L"", 960, 720, 30);
  EXPECT_EQ(OutputSize().cx, 960);
  EXPECT_EQ(OutputSize().cy, 720);
  EXPECT_EQ(engine_->GetOutputFps(), 30);
}

TEST_F(EngineQueue, ShortAndMalformedMessagesChangeNothing) {
  engine_->Set3DOutput(true);
  const int32_t zero = 0;
  SendFromOtherProcess(MSG_ASSISTANT_3D_STREAM, Hex(zero));
  Sync();
  ASSERT_FALSE(engine_->Is3DOutputActive());

  // Payloads shorter than their records: read with zeros after them they would look valid.
  SendFromOtherProcess(MSG_ASSISTANT_3D_STREAM, "01");
  SendFromOtherProcess(MSG_ASSISTANT_AR, "01");
  SendFromOtherProcess(MSG_GAME_REBROADCAST_START, Hex(RECT{0, 0, 64, 48}).substr(0, 16));
  CameraConfigRecord config;
  config.width = 1280;
  config.height = 720;
  config.fps = 30;
  SendFromOtherProcess(MSG_ASSISTANT_CAMERA_CONFIG, Hex(config).substr(0, 2 * 524));
  // Fields out of range: a size beyond the frame channel, a rectangle off the desktop.
  config.width = 10000;
  config.height = 10000;
  SendFromOtherProcess(MSG_ASSISTANT_CAMERA_CONFIG, Hex(config));
  SendFromOtherProcess(MSG_GAME_REBROADCAST_START, Hex(RECT{-5000, -5000, -4000, -4000}));
  // An AR gift whose URL has no end inside its field.
  std::vector<uint8_t> gift(264, 'a');
  std::memset(gift.data() + 256, 0, 8);
  gift[256] = 1;
  SendFromOtherProcess(MSG_ASSISTANT_AR_GIFT, Hex(gift.data(), gift.size()));
  SendFromOtherProcess(MSG_ASSISTANT_AR_GIFT, "6874");  // "ht"

  EXPECT_TRUE(Sync().empty());
  EXPECT_FALSE(engine_->Is3DOutputActive());
  EXPECT_FALSE(engine_->IsSourceActive(StreamTypeDesktopRegion));
  EXPECT_EQ(OutputSize().cx, 540);
  EXPECT_EQ(OutputSize().cy, 960);
  EXPECT_EQ(ArLog().find("AppendARData"), std::string::npos);

  // The same messages whole do act: the assistant's 3D stream, and an AR gift request (count 0
  // stops the running effect) that reaches the AR gift manager.
  const int32_t one = 1;
  SendFromOtherProcess(MSG_ASSISTANT_3D_STREAM, Hex(one));
  std::vector<uint8_t> stop(264, 0);
  std::memcpy(stop.data(), "https://127.0.0.1/gift.zip", 26);
  SendFromOtherProcess(MSG_ASSISTANT_AR_GIFT, Hex(stop.data(), stop.size()));
  Sync();
  EXPECT_TRUE(engine_->Is3DOutputActive());
  const std::string log = ArLog();
  EXPECT_NE(log.find("收到 MSG_ASSISTANT_AR_GIFT 消息"), std::string::npos) << log;
  EXPECT_NE(log.find("AppendARData   url=https://127.0.0.1/gift.zip,\tnum=0"), std::string::npos) << log;
  // Only 1 sets the flag.
  const int32_t two = 2;
  SendFromOtherProcess(MSG_ASSISTANT_3D_STREAM, Hex(two));
  Sync();
  EXPECT_FALSE(engine_->Is3DOutputActive());
}

TEST_F(EngineQueue, ReportsReachTheAssistantsProcessAndDestroyStopsReceiving) {
  // The assistant's queue played by the dump program under a name of this test's own.
  const std::string queue = "engine-report-" + std::to_string(getpid());
  const std::string out = dataHome_ + "/dump.txt";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  HANDLE dump = Win32SpawnProcess(Win32ExecutableDir() + "/quorel_dump",
                                  {"quorel_dump", "--count", "2", "--timeout-ms", "20000", queue}, fd, -1);
  close(fd);
  ASSERT_NE(dump, nullptr);
  ASSERT_TRUE(WaitLong([&] { return ReadText(out).find("ready") != std::string::npos; }));

  const std::wstring name = Utf8ToWide(queue);
  const uint8_t report[4] = {1, 2, 3, 4};
  EXPECT_EQ(engine_->SendQueueMessage(name.c_str(), 5004, 0, report, 4), 0);
  EXPECT_EQ(engine_->SendQueueMessage(name.c_str(), 5003, 0, nullptr, 0), 0);
  // Nobody receives on this name: the send fails at once, without blocking.
  EXPECT_NE(engine_->SendQueueMessage(L"engine-nobody-listens", 5004, 0, report, 4), 0);
  EXPECT_NE(engine_->SendQueueMessage(name.c_str(), 5004, 0, report, kQueuePayloadMax + 1), 0);
  ASSERT_EQ(WaitForSingleObject(dump, 30000), WAIT_OBJECT_0);
  CloseHandle(dump);
  EXPECT_EQ(ReadText(out), "ready " + queue + "\n5004 4 01020304\n5003 0 \n");

  // When Destroy returns the receive thread has ended: a message sent now stays in the queue.
  CSorvelStreamsFactory::Destroy(engine_);
  engine_ = nullptr;
  SendFromOtherProcess(MSG_GUIDANCE_ALL_LAYOUT);
  QueueMessage message;
  ASSERT_EQ(QuorelReceive(&message, 5000, 0), 0);
  EXPECT_EQ(message.id, MSG_GUIDANCE_ALL_LAYOUT);
  EXPECT_TRUE(Take().empty());
}

}  // namespace
