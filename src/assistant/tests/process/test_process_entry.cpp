// The assistant as a real process, started from a private program folder with the guard and
// updater stubs beside it: it checks for an update, starts the guard with the heartbeat URL, is
// driven over HTTP on its configured port (answers and the messages its control thread receives),
// stays a single instance, ends in order on a termination signal and writes a dump when it crashes.
#include <gtest/gtest.h>
#include <signal.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "edition.h"
#include "tests/AssistantTestEnv.h"
#include "tests/RestClient.h"
#include "win32/base.h"
#include "win32/messages.h"

namespace {

constexpr char kAllowedOrigin[] = "https://live.example.com";

class ProcessEntryTest : public AssistantTestEnv {
 protected:
  void SetUp() override {
    AssistantTestEnv::SetUp();
    // The copy finds its libraries in the build's folder.
    env_.push_back(std::make_unique<ScopedEnv>("LD_LIBRARY_PATH", Win32ExecutableDir()));
    program_ = ProgramFolder() + "/CastHelper";
    std::filesystem::copy_file(Win32ExecutableDir() + "/CastHelper", program_);
    PlaceStub(EDITION_GUARD_NAME);
    port_ = FreeLocalPort();
    ASSERT_GT(port_, 0);
    Win32CreateDirectories(DataFolder());
    WriteFile(DataFolder() + "/assist.json", "{\"rest\": {\"port\": " + std::to_string(port_) +
                                                 ", \"allowedOrigins\": [\"" + kAllowedOrigin + "\"]}}");
  }

  void TearDown() override {
    for (auto& [handle, pid] : children_) {
      Win32KillChild(handle);
      WaitForSingleObject(handle, 10000);
      CloseHandle(handle);
    }
    children_.clear();
    AssistantTestEnv::TearDown();
  }

  // Starts an instance whose console output goes to `log`.
  HANDLE Start(const std::string& log, DWORD* pid = nullptr) {
    const int fd = open(Path(log).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    DWORD id = 0;
    HANDLE child = Win32SpawnProcess(program_, {"CastHelper"}, fd, fd, &id);
    close(fd);
    if (child) children_[child] = id;
    if (pid) *pid = id;
    return child;
  }

  // Starts the first instance and waits until its REST API answers.
  HANDLE StartServing(DWORD* pid = nullptr) {
    HANDLE child = Start("assistant.log", pid);
    EXPECT_NE(child, nullptr);
    EXPECT_TRUE(WaitFor([&] { return RestConnection(port_).connected(); }, 60000)) << Log();
    return child;
  }

  std::string Log(const std::string& name = "assistant.log") const { return ReadFile(Path(name)); }
  int LogCount(const std::string& text) const {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  static DWORD WaitExit(HANDLE child) {
    EXPECT_EQ(WaitForSingleObject(child, 60000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    Win32ChildExitCode(child, &code);
    return code;
  }

  std::string program_;
  int port_ = 0;
  std::map<HANDLE, DWORD> children_;
};

TEST_F(ProcessEntryTest, StartChecksForAnUpdateAndGivesTheGuardAHeartbeatUrlThatAnswers) {
  HttpTestServer updates(false);
  ASSERT_TRUE(updates.ok());
  WriteFile(ProgramFolder() + "/" EDITION_PROGRAM_NAME ".dat", UpdateRecordBytes(EDITION_WORD, 3, updates.Url("/up")));
  updates.Route("/up/" EDITION_PROGRAM_NAME ".dat",
                HttpRoute(200, UpdateRecordBytes(EDITION_WORD, 4, updates.Url("/up"))));
  PlaceStub("updater");

  StartServing();
  ASSERT_TRUE(WaitFor([&] { return StubRuns("updater").size() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return StubRuns(EDITION_GUARD_NAME).size() == 1; }));
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/" EDITION_WORD_LOWER "/assist/heartbeat";
  EXPECT_EQ(StubRuns(EDITION_GUARD_NAME)[0], std::string(EDITION_GUARD_NAME) + "\t" + program_ + "\t" + url);

  RawResponse answer =
      RestRequest(port_, "PUT", "/" EDITION_WORD_LOWER "/assist/heartbeat", R"({"web_state": "stopped"})");
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
  EXPECT_NE(answer.body.find("\"assistant_state\":\t\"stopped\""), std::string::npos) << answer.body;
  EXPECT_NE(Log().find("(CastHelper)CastHelper(64). built with msc1916"), std::string::npos);
}

TEST_F(ProcessEntryTest, RequestsBecomeMessagesOfTheControlThread) {
  QueueDump partner(EDITION_PROGRAM_NAME, Path("partner.txt"));
  QueueDump game("VantryGame", Path("game.txt"));
  ASSERT_TRUE(partner.ready());
  ASSERT_TRUE(game.ready());
  WriteFile(ProgramFolder() + "/log.ini", "[LOG]\nlevel=5\n");  // the handlers' trace lines
  StartServing();

  // What the control thread's handler of each id writes (publishing has no handler yet); the
  // co-host rectangles and the play-source removal and options leave no line of their own.
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
    int messageId;  // 0: none reaches the control thread
    int messages = 1;
  } cases[] = {
      {"POST", "/quintar/lensfeed", R"({"video": {"device": "c", "width": 640, "height": 480, "fps": 15}})", 200, 4001},
      {"DELETE", "/caddow/211/lensfeed", "", 200, 4002},
      {"POST", "/tolpen/meeting", R"({"audio_device": "m", "channel": "c", "uid": 1, "duration": 60, "layout": "pip"})",
       200, 4008},
      {"DELETE", "/marvo/meeting", "", 200, 4009},
      {"POST", "/brame/211/stream",
       R"({"url": "rtmp://h/app/key", "roomid": "r", "video_device": "v", "width": 640, "height": 480, "fps": 15,
           "gop": 30, "audio_device": "a", "video_bitrate": 800, "audio_bitrate": 64, "is_3d": 0, "logo_pos": {"x": 0, "y": 0}})",
       200, 4014},
      {"DELETE", "/quintar/stream", "", 200, 4015},
      {"POST", "/quintar/argift", R"({"url": "https://g/a.zip", "play_num": 2})", 200, 4012},
      {"DELETE", "/quintar/211/argift", "", 200, 4039},
      {"PUT", "/quintar/video/layout", R"({"layout": "split", "user_num": 2})", 200, 4024},
      {"PUT", "/caddow/video/master", R"({"uid": 3})", 200, 4025},
      {"PUT", "/quintar/audio/volume", R"({"uid": 3, "volume": 50})", 200, 4026},
      {"PUT", "/quintar/211/video/rect", "{}", 200, 4036},
      {"POST", "/quintar/flash/operation",
       R"({"url": "https://h/", "key": "k", "file_type": 0, "move_direction": 0, "move_step": 1, "play_count": 1,
           "view_to_other": 0, "is_play": 1, "move_rect": {"x": 0, "y": 0, "w": 1, "h": 1}, "start_pos": {"x": 0, "y": 0}})",
       200, 4040},
      {"DELETE", "/quintar/flash/operation", R"({"key": "k"})", 200, 4041},
      {"PUT", "/quintar/flash/option", R"({"key": "k", "options": ["a", 1]})", 200, 4042, 2},
      {"PUT", "/quintar/assist/heartbeat", R"({"web_state": "pk"})", 200, 0},
      {"GET", "/quintar/assist/status", "", 200, 0},
      {"GET", "/quintar/pcinfo", "", 200, 0},
      {"GET", "/quintar/211/pcinfo", "", 200, 0},
      {"POST", "/quintar/game/rebroadcast", R"({"left": 1, "right": 2, "top": 3, "bottom": 4})", 200, 0},
      {"DELETE", "/quintar/game/rebroadcast", "", 200, 0},
      {"POST", "/quintar/game", R"({"game_type": "g", "token_url": "t", "openfire_url": "o", "uid": 1})", 200, 0},
      {"DELETE", "/quintar/game", R"({"game_type": "g"})", 200, 0},
      // Refused: wrong methods, missing and out-of-range members, malformed JSON, a long body.
      {"GET", "/quintar/lensfeed", "", 405, 0},
      {"DELETE", "/quintar/assist/heartbeat", "", 405, 0},
      {"POST", "/quintar/211/pcinfo", "", 405, 0},
      {"POST", "/quintar/lensfeed", R"({"video": {"device": "c", "width": 640, "height": 480}})", 400, 0},
      {"POST", "/quintar/lensfeed", R"({"video": {"device": "c", "width": 100, "height": 480, "fps": 15}})", 400, 0},
      {"PUT", "/quintar/audio/volume", R"({"uid": 3, "volume": 101})", 400, 0},
      {"POST", "/quintar/meeting", R"({"audio_device": "m", "channel": )", 400, 0},
      {"POST", "/quintar/argift", R"({"url": "u", "play_num": 0})", 200, 0},  // only logged
      {"PUT", "/quintar/assist/heartbeat", R"({"web_state": "Stopped"})", 400, 0},
      {"POST", "/quintar/stream", std::string(4 * 1024 * 1024, ' '), 413, 0},
      {"POST", "/Quintar/lensfeed", "{}", 400, 0},
  };
  std::map<int, int> expected;
  for (const Case& c : cases) {
    RawResponse answer = RestRequest(port_, c.method, c.path, c.body, {std::string("Origin: ") + kAllowedOrigin});
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(answer.Header("Access-Control-Allow-Origin"), kAllowedOrigin) << c.method << " " << c.path;
    if (c.messageId) expected[c.messageId] += c.messages;
  }
  const std::map<int, std::string> handled = {
      {4001, "failed to open camera 'c'"},
      {4002, "close camera\n"},
      {4008, "meeting:Channel :c\n"},
      {4012, "ar.gift.url:        https://g/a.zip\n"},
      {4039, "ar.gift.stop\n"},
      {4024, "layout = 1 , users = 2\n"},
      {4025, "set master display user 3\n"},
      {4026, "set remote user 3 volume to 50\n"},
      {4040, "play source url without a plain file name"},
      {4014, "stream.start\n"},
      {4015, "stream.stop\n"},
  };
  for (const auto& [id, text] : handled) {
    EXPECT_TRUE(WaitFor([&] { return LogCount(text) >= 1; })) << id;
    expected.erase(id);
  }
  // Left the meeting, told the desktop application.
  EXPECT_TRUE(WaitFor([&] { return partner.Has("4009 0 "); }));
  for (int id : {4009, 4036, 4041, 4042}) expected.erase(id);
  EXPECT_TRUE(expected.empty()) << expected.size();
  RawResponse preflight =
      RestRequest(port_, "OPTIONS", "/quintar/stream", {}, {std::string("Origin: ") + kAllowedOrigin});
  EXPECT_EQ(preflight.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(preflight.Header("Access-Control-Allow-Methods"), "GET, POST, PUT, DELETE, OPTIONS");
  EXPECT_EQ(RestRequest(port_, "PUT", "/quintar/stream", {}, {"Origin: https://evil.example"}).status, 403);

  EXPECT_EQ(LogCount("can't find handler"), 0);
  // The rebroadcast messages went through the control thread on to the desktop application; the
  // game messages went straight to the game and the desktop application.
  EXPECT_TRUE(WaitFor([&] { return partner.Has("4022 16 01000000030000000200000004000000"); }));
  EXPECT_TRUE(WaitFor([&] { return partner.Has("4023 0 "); }));
  EXPECT_TRUE(partner.Has("4043 0 "));
  EXPECT_TRUE(partner.Has("4044 0 "));
  EXPECT_EQ(game.Lines().size(), 2u);
  EXPECT_EQ(Log().find("rtmp://h/app/key"), std::string::npos);
}

TEST_F(ProcessEntryTest, ASecondInstanceEndsAtOnceAndTheFirstRunsOn) {
  StartServing();
  HANDLE second = Start("second.log");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(WaitExit(second), 0u);
  EXPECT_EQ(Log("second.log"), "");
  EXPECT_EQ(RestRequest(port_, "GET", "/quintar/assist/status").status, 200);
}

TEST_F(ProcessEntryTest, AnInstanceOfAnotherRunServesBesideAndARefusedNamespaceEndsAtOnce) {
  StartServing();
  {
    // Another run: its own namespace, data folder and port.
    ScopedEnv space(kWin32NamespaceVariable, "other-run-" + std::to_string(getpid()));
    ScopedEnv data("XDG_DATA_HOME", Path("other-data"));
    const int otherPort = FreeLocalPort();
    ASSERT_GT(otherPort, 0);
    Win32CreateDirectories(DataFolder());
    WriteFile(DataFolder() + "/assist.json", "{\"rest\": {\"port\": " + std::to_string(otherPort) + "}}");
    DWORD otherPid = 0;
    HANDLE other = Start("other.log", &otherPid);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(WaitFor([&] { return RestConnection(otherPort).connected(); }, 60000)) << Log("other.log");
    // Ended as it ends for a user, so it leaves nothing behind in its namespace.
    ASSERT_EQ(kill(static_cast<pid_t>(otherPid), SIGTERM), 0);
    EXPECT_EQ(WaitExit(other), 0u);
  }
  {
    ScopedEnv space(kWin32NamespaceVariable, "../up");
    HANDLE refused = Start("refused.log");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(WaitExit(refused), 1u);
    EXPECT_NE(Log("refused.log").find("LIVECOMPANION_NAMESPACE is refused"), std::string::npos) << Log("refused.log");
  }
  EXPECT_EQ(RestRequest(port_, "GET", "/quintar/assist/status").status, 200);
}

TEST_F(ProcessEntryTest, TerminationSignalsEndTheLoopAndTearDownInOrder) {
  const struct {
    int signal;
    int number;  // as the control loop is told
  } cases[] = {{SIGTERM, 15}, {SIGINT, 2}, {SIGHUP, 21}, {SIGABRT, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    DWORD pid = 0;
    HANDLE child = StartServing(&pid);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), c.signal), 0);
    EXPECT_EQ(WaitExit(child), 0u);
    // The order is checked, not the time: the server's stop wakes its whole pool of workers, which
    // on a loaded machine can outlast the warning the stop logs after three seconds.
    const std::string log = Log();
    const size_t received = log.find("recv signal:" + std::to_string(c.number) + "\n");
    const size_t stopped = log.find("mongoose.thread.exit");
    const size_t quit = log.find("(CastHelper)CastHelper quit\n");
    ASSERT_NE(received, std::string::npos) << log;
    EXPECT_LT(received, stopped);
    EXPECT_LT(stopped, quit);
    EXPECT_EQ(quit + std::strlen("(CastHelper)CastHelper quit\n"), log.size()) << "the quit line is the last";
    EXPECT_FALSE(RestConnection(port_).connected());
    children_.erase(child);
    CloseHandle(child);
  }
}

TEST_F(ProcessEntryTest, ACrashWritesTheDumpAndEndsTheProcess) {
  DWORD pid = 0;
  HANDLE child = StartServing(&pid);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGSEGV), 0);
  EXPECT_EQ(WaitExit(child), 128u + SIGSEGV);
  const std::string dump = ReadFile(Path("data/CastHelper.dmp"));
  EXPECT_NE(dump.find("signal 11\n"), std::string::npos) << dump.substr(0, 200);
  EXPECT_NE(dump.find("\nmodules\n"), std::string::npos);
  EXPECT_NE(dump.find("CastHelper\n"), std::string::npos);  // the executable's own mapping
}

}  // namespace
