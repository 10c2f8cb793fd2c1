// One desktop application per user: what a second start does, and the update check that runs
// before any window, against an update server on 127.0.0.1.
#include <gtest/gtest.h>
#include <json/json.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppProcess.h"
#include "HttpTestServer.h"
#include "core/JsonParser.h"
#include "duilib_testing/CPrivateXServer.h"
#include "edition.h"
#include "locks/CMutexLock.h"
#include "shm_objects.h"
#include "system/CUpdateDlg.h"

namespace {

bool ShowsFullWindow(DWORD pid) {
  const XWindowState s = FindMainWindow(pid);
  return s.found && s.mapped && s.width > 10;
}

void SetExitInformation(const AppInstall& app, int value) {
  // The running program rewrites its settings file too (its device page writes the flip section
  // when the output's orientation arrives): the change is made under the settings writers' lock,
  // so neither write loses the other's.
  CMutexLock settingsLock(kConfigMutexName);
  settingsLock.Lock();
  Json::Value root;
  std::istringstream(app.ReadDataFile(EDITION_PROGRAM_NAME ".json")) >> root;
  root["partnerExitInformation"]["partnerExitInformation"] = value;
  app.WriteDataFile(EDITION_PROGRAM_NAME ".json", Json::writeString(Json::StreamWriterBuilder(), root));
  settingsLock.Unlock();
}

TEST(AppSingleInstance, SecondStartAfterAnOrderlyEndReplacesTheRunningInstance) {
  AppInstall app;
  DWORD first = 0, second = 0;
  ASSERT_TRUE(app.Start(&first));
  ASSERT_TRUE(WaitFor([&] { return ShowsFullWindow(first); }, 120000));
  // A fresh settings file says the last instance ended in order (-1).
  ASSERT_TRUE(app.ReadDataFile(EDITION_PROGRAM_NAME ".json").find("partnerExitInformation") != std::string::npos);

  ASSERT_TRUE(app.Start(&second));
  DWORD code = 1;
  ASSERT_TRUE(app.WaitExit(60000, &code));
  EXPECT_EQ(code, 0u);
  DWORD third = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<DWORD> pids = app.RunningPids();
        if (pids.size() != 1 || pids[0] == first || pids[0] == second) return false;
        third = pids[0];
        return ShowsFullWindow(third);
      },
      120000))
      << "running: " << app.RunningPids().size();
  EXPECT_EQ(app.RunningPids(), std::vector<DWORD>{third});
}

TEST(AppSingleInstance, SecondStartAfterAnyOtherEndLeavesTheFirstRunning) {
  AppInstall app;
  DWORD first = 0;
  ASSERT_TRUE(app.Start(&first));
  ASSERT_TRUE(WaitFor([&] { return ShowsFullWindow(first); }, 120000));
  SetExitInformation(app, 0);

  DWORD second = 0;
  ASSERT_TRUE(app.Start(&second));
  DWORD code = 1;
  ASSERT_TRUE(app.WaitExit(60000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(app.RunningPids(), std::vector<DWORD>{first});
  EXPECT_FALSE(FindMainWindow(second).found);
}

TEST(AppEnd, InterruptAndTerminationEndTheProgramInOrder) {
  // SIGTERM is how a session's end reaches the program.
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // A namespace of the program's own, so that what it leaves in /dev/shm shows.
    const std::string space = shm_test::FreshNamespace("end");
    ScopedEnv own(kWin32NamespaceVariable, space);
    AppInstall app;
    // What a killed first start and a killed template unpacking left goes at the next start.
    app.WriteDataFile("Effects/Funny/.funny_oops.png.Ab12Cd", "cut short");
    app.WriteDataFile("Effects/Subtitle/.unpack.Q1w2E3/putong/config.json", "{}");
    DWORD pid = 0;
    ASSERT_TRUE(app.Start(&pid));
    ASSERT_TRUE(WaitFor([&] { return ShowsFullWindow(pid); }, 120000));
    EXPECT_FALSE(std::filesystem::exists(app.DataDir() + "/Effects/Funny/.funny_oops.png.Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(app.DataDir() + "/Effects/Subtitle/.unpack.Q1w2E3"));
    SetExitInformation(app, 0);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), signal), 0);
    DWORD code = 1;
    ASSERT_TRUE(app.WaitExit(120000, &code));
    EXPECT_EQ(code, 0u);
    // The orderly end marks itself for the next start.
    Json::Value root;
    std::istringstream(app.ReadDataFile(EDITION_PROGRAM_NAME ".json")) >> root;
    EXPECT_EQ(root["partnerExitInformation"]["partnerExitInformation"].asInt(), -1);
    // Every named object the program made went with it.
    EXPECT_EQ(shm_test::ObjectsOfNamespace(space), std::vector<std::string>{});
  }
}

// The named objects of this run's namespace, by name ("/dev/shm/<uid>+<namespace>.<name>").
std::vector<std::string> NamedObjects() {
  std::string tag;
  EXPECT_TRUE(Win32UserTag(&tag));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(tag + ".", 0) == 0) names.push_back(name.substr(tag.size() + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The X server goes away under the running program (the server's crash, a session's end that also
// sends the termination request): the program ends as on that request, without a question, its
// state saved and its named objects gone.
TEST(AppEnd, LosingTheDisplayEndsTheProgramInOrder) {
  for (bool terminateToo : {false, true}) {
    SCOPED_TRACE(terminateToo ? "server gone with a termination request" : "server gone alone");
    DuiLib::CPrivateXServer server;
    ASSERT_TRUE(server.Start(1920, 1080));
    // What this test process holds itself (its log's mutex).
    const std::vector<std::string> ownObjects = NamedObjects();
    AppInstall app;
    DWORD pid = 0;
    ASSERT_TRUE(app.Start(&pid));
    ASSERT_TRUE(WaitFor(
        [&] {
          const XWindowState s = FindTopWindowOn(server.GetDisplay(), pid, "CMasterWnd");
          return s.found && s.mapped && s.width > 10;
        },
        120000));
    SetExitInformation(app, 0);
    ASSERT_GT(NamedObjects().size(), ownObjects.size());

    const auto lost = std::chrono::steady_clock::now();
    if (terminateToo) {
      ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGTERM), 0);
    }
    server.Stop();
    DWORD code = 1;
    ASSERT_TRUE(app.WaitExit(120000, &code));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();
    RecordProperty(terminateToo ? "secondsToEndWithTermination" : "secondsToEnd", std::to_string(seconds));
    std::printf("the program ended %.2f s after its X server\n", seconds);
    EXPECT_EQ(code, 0u);
    Json::Value root;
    std::istringstream(app.ReadDataFile(EDITION_PROGRAM_NAME ".json")) >> root;
    EXPECT_EQ(root["partnerExitInformation"]["partnerExitInformation"].asInt(), -1);
    EXPECT_EQ(NamedObjects(), ownObjects);
  }
}

TEST(AppEnd, ACrashWritesItsDumpInTheDataFolder) {
  AppInstall app;
  DWORD pid = 0;
  ASSERT_TRUE(app.Start(&pid));
  ASSERT_TRUE(WaitFor([&] { return ShowsFullWindow(pid); }, 120000));
  ASSERT_TRUE(app.ReadDataFile(EDITION_PROGRAM_NAME ".dmp").empty());
  // A fault as the program's own code would raise it, while every thread of the program runs.
  ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGSEGV), 0);
  DWORD code = 0;
  ASSERT_TRUE(app.WaitExit(120000, &code));
  EXPECT_NE(code, 0u);
  const std::string dump = app.ReadDataFile(EDITION_PROGRAM_NAME ".dmp");
  EXPECT_EQ(dump.rfind("crash dump\nsignal 11\n", 0), 0u) << dump.substr(0, 200);
}

std::string RecordBytes(const char* product, int32_t version, const std::string& baseUrl) {
  UpdateRecord record{};
  std::memcpy(record.product, product, std::min(std::strlen(product), sizeof(record.product) - 1));
  record.version = version;
  std::memcpy(record.baseUrl, baseUrl.c_str(), std::min(baseUrl.size(), sizeof(record.baseUrl) - 1));
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The application starts to its window after asking the server once, and no updater runs.
void ExpectStartWithoutUpdate(AppInstall& app, HttpTestServer& server) {
  DWORD pid = 0;
  ASSERT_TRUE(app.Start(&pid));
  DWORD code = 0;
  ASSERT_TRUE(WaitFor([&] { return ShowsFullWindow(pid) || app.WaitExit(0, &code); }, 120000));
  ASSERT_TRUE(ShowsFullWindow(pid)) << "the program ended with " << code << " and no window";
  EXPECT_EQ(server.Requests("/release/" EDITION_PROGRAM_NAME ".dat"), 1);
  EXPECT_FALSE(std::filesystem::exists(app.Folder() + "/updater.args"));
}

TEST(AppUpdateCheck, NewerReleaseStartsTheUpdaterAndNoWindow) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  AppInstall app;
  app.LinkProgram("assistant_stub_recorder", "updater");
  app.WriteInstallFile(EDITION_PROGRAM_NAME ".dat", RecordBytes(EDITION_WORD, 7, server.Url("/release")));
  // The edition is compared without regard to case.
  server.Route("/release/" EDITION_PROGRAM_NAME ".dat", HttpRoute(200, RecordBytes(EDITION_WORD_UPPER, 8, "")));

  DWORD pid = 0;
  ASSERT_TRUE(app.Start(&pid));
  bool windowSeen = false;
  DWORD code = 1;
  ASSERT_TRUE(WaitFor(
      [&] {
        windowSeen = windowSeen || FindMainWindow(pid).found;
        return app.WaitExit(0, &code);
      },
      60000));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(windowSeen);
  const std::string args = app.Folder() + "/updater.args";
  ASSERT_TRUE(WaitFor([&] { return ReadText(args).find('\n') != std::string::npos; }));
  EXPECT_EQ(ReadText(args), "updater\tKinmate\n");
  EXPECT_EQ(server.Requests("/release/" EDITION_PROGRAM_NAME ".dat"), 1);
}

TEST(AppUpdateCheck, NewerReleaseWithoutAnUpdaterStillStartsTheApplication) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  AppInstall app;
  app.WriteInstallFile(EDITION_PROGRAM_NAME ".dat", RecordBytes(EDITION_WORD, 7, server.Url("/release")));
  server.Route("/release/" EDITION_PROGRAM_NAME ".dat", HttpRoute(200, RecordBytes(EDITION_WORD, 8, "")));

  DWORD pid = 0;
  ASSERT_TRUE(app.Start(&pid));
  // Exiting here would end every start while the newer release stays published.
  DWORD code = 0;
  ASSERT_TRUE(WaitFor([&] { return ShowsFullWindow(pid) || app.WaitExit(0, &code); }, 120000));
  EXPECT_TRUE(ShowsFullWindow(pid)) << "the program ended with " << code << " and no window";
}

TEST(AppUpdateCheck, EqualReleaseStartsTheApplication) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  AppInstall app;
  app.LinkProgram("assistant_stub_recorder", "updater");
  app.WriteInstallFile(EDITION_PROGRAM_NAME ".dat", RecordBytes(EDITION_WORD, 7, server.Url("/release")));
  server.Route("/release/" EDITION_PROGRAM_NAME ".dat", HttpRoute(200, RecordBytes(EDITION_WORD, 7, "")));
  // An earlier check that found a newer release left its download behind: this check reads the
  // server's record, not that one.
  const char* tmp = std::getenv("TMPDIR");
  const std::string tempFolder = std::string(tmp ? tmp : "/tmp") + "/~" EDITION_WORD_LOWER "-temp~";
  std::filesystem::create_directories(tempFolder);
  std::ofstream(tempFolder + "/" EDITION_PROGRAM_NAME ".dat", std::ios::binary) << RecordBytes(EDITION_WORD, 9, "");

  ExpectStartWithoutUpdate(app, server);
  EXPECT_FALSE(std::filesystem::exists(tempFolder));
}

// A newer record published for another edition is not ours to install: the application starts and
// no updater runs.
TEST(AppUpdateCheck, AnotherEditionsNewerReleaseStartsTheApplication) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  AppInstall app;
  app.LinkProgram("assistant_stub_recorder", "updater");
  app.WriteInstallFile(EDITION_PROGRAM_NAME ".dat", RecordBytes(EDITION_WORD, 7, server.Url("/release")));
  server.Route("/release/" EDITION_PROGRAM_NAME ".dat", HttpRoute(200, RecordBytes(EDITION_WORD "x", 8, "")));

  ExpectStartWithoutUpdate(app, server);
}

}  // namespace
