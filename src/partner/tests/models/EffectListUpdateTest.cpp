// The once-per-run refresh of the store's lists against a local HTTPS resource server: replaced and
// untouched lists, failures that leave a list whole, the one message, and a stop during a stall.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestServer.h"
#include "SettingsTestSupport.h"
#include "core/TextConvert.h"
#include "models/CEffectsDepository.h"
#include "models/EffectItem.h"
#include "protocol/WindowMessages.h"
#include "system/CSystemInfoManager.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

using settings_test::ReadJson;
using settings_test::WriteJson;
namespace fs = std::filesystem;

// These 15 names set the counts used below: 15 requests in a full pass, and 15 failure lines when
// nothing arrives.
const char* const kRefreshed[] = {"Airanimation", "Ambience", "Eye",   "Face",   "Funny",    "Game",  "Gesture", "Head",
                                  "Headwear",     "Mc",       "Music", "Scenes", "Subtitle", "Suite", "Widgets"};
// The update must never ask for these four. Together with the 15 above they make the 19 files that
// the folder checks expect.
const char* const kOurOwn[] = {"ColorFilters", "Mouth", "Common", "LiveEffectHotKey"};

// Builds the smallest list file the tests need: a version to tell old from new, and one item to
// look up after loading. The items sit under a key equal to the list's name, so a body built for
// "Face" has no "Eye" key.
std::string ListText(const std::string& list, const std::string& item, const std::string& version) {
  Json::Value root;
  root["config"]["version"] = version;
  Json::Value entry;
  entry["name"] = item;
  entry["showName"] = item;
  entry["path"] = "Effects\\" + list + "\\";
  entry["effect"] = item + ".zip";
  entry["thumbnail"] = item + ".png";
  root[list]["data"].append(entry);
  return Json::writeString(Json::StreamWriterBuilder(), root);
}

// Counts the lists-updated messages, as the main window would receive them.
struct UpdatedWindow {
  // Needs no lock: Proc runs inside DispatchMessageW, called from Pump on the test's own thread,
  // which also reads the count.
  int posted = 0;
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<UpdatedWindow*>(Win32GetWindowUserData(hwnd));
    if (msg == UWM_EFFECT_LISTS_UPDATED && self) ++self->posted;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Gives up after 120000 rounds of at least 1 ms each, so a hang fails after two minutes or more.
// Messages count only once dispatched, which is why each round pumps before it sleeps.
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 120000 && !done(); ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asked once more, so a condition met in the very last round still counts as success.
  return done();
}

// Collects debug output in one string. The lock is there because lines can come from the update
// thread while the test reads.
struct DebugLines {
  std::mutex lock;
  std::string text;
  static void Sink(const char* line, void* context) {
    auto* self = static_cast<DebugLines*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    self->text += line;
  }
  int Count(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock);
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// Each test starts with all 19 list files on disk at version "1", so a "2" can only have come from
// the server. The window and the debug sink hold plain pointers to members of the fixture.
class EffectListUpdateTest : public settings_test::SettingsTest {
 protected:
  EffectListUpdateTest() : server_(true) {
    fs::create_directories(ListDir());
    for (const char* list : kRefreshed) settings_test::WriteText(ListPath(list), ListText(list, "old", "1"));
    for (const char* list : kOurOwn) settings_test::WriteText(ListPath(list), ListText(list, "ours", "1"));
    window_ = Win32CreateMessageTarget(&UpdatedWindow::Proc, &updated_);
    Win32SetDebugSink(&DebugLines::Sink, &debug_);
  }
  ~EffectListUpdateTest() override {
    // The sink and the window must let go of debug_ and updated_ here, because those members are
    // destroyed right after this body.
    Win32SetDebugSink(nullptr, nullptr);
    DestroyWindow(window_);
  }
  // The settings file names the server and, unless told otherwise, trusts its certificate.
  void UseServer(const std::string& address, bool trust) {
    Json::Value root;
    root["effects"]["resourceServer"] = address;
    if (trust) root["tls"]["caBundle"] = server_.WriteCertificate(DataDir() + "/server.pem");
    WriteJson(SettingsPath(), root);
  }
  std::string ServerAddress() const { return server_.Url(""); }
  std::string ListDir() const { return DataDir() + "/EffectList"; }
  std::string ListPath(const std::string& list) const { return ListDir() + "/" + list + ".json"; }
  std::string Route(const std::string& list) const { return "/qnv2/lensfeed/EffectList/" + list + ".json"; }
  std::string Version(const std::string& list) const {
    // Reads the file again on each call, so it reports what is on disk now and not what a
    // depository has loaded.
    return ReadJson(ListPath(list))["config"]["version"].asString();
  }
  size_t FilesIn(const std::string& folder) const {
    // Counts every entry, whatever its name, so a leftover beside the lists shows up as a number
    // above 19.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  HttpTestServer server_;
  UpdatedWindow updated_;
  HWND window_ = nullptr;
  DebugLines debug_;
};

TEST_F(EffectListUpdateTest, ArrivedListsReplaceTheirFilesAndFailuresLeaveTheOldOnes) {
  ASSERT_TRUE(server_.ok());
  ASSERT_NE(window_, nullptr);
  for (const char* list : kRefreshed) server_.Route(Route(list), {200, ListText(list, "fresh", "2")});
  // Good replies are offered for these too, so a mistaken request would show both as a version "2"
  // and in the request count.
  for (const char* list : kOurOwn) server_.Route(Route(list), {200, ListText(list, "fresh", "2")});
  // From here on, six of the good replies set above are replaced by ones that must fail, each in a
  // different way. The other nine lists still arrive.
  server_.Route(Route("Scenes"), {500, "<html>server error</html>"});
  server_.Route(Route("Widgets"), {200, "<html>a portal's login page</html>"});
  server_.Route(Route("Music"), {200, ListText("Music", "fresh", "2"), "", 20});      // cut short
  server_.Route(Route("Eye"), {200, ListText("Face", "fresh", "2")});                 // another list's file
  server_.Route(Route("Game"), {200, ListText("Game", "fresh", "2"), "", 10, true});  // stalls
  // Nested past the parser's limit: unreadable like any broken body, on the update thread too.
  server_.Route(Route("Head"),
                {200, R"({"Head": {"data": [)" + std::string(5000, '[') + std::string(5000, ']') + "]}}"});
  UseServer(ServerAddress(), true);

  CEffectsDepository running;  // the lists as this run loaded them
  running.Load();
  {
    CSystemInfoManager manager(window_);
    manager.StartEffectListUpdate();
    ASSERT_TRUE(PumpUntil([&] { return updated_.posted == 1; }));
    manager.StartEffectListUpdate();  // once per run
  }
  // Dispatches whatever is still queued, so a message from a second pass would raise the count to
  // 2.
  Pump();
  EXPECT_EQ(updated_.posted, 1);
  // Must name exactly the lists given bad replies above; its size is also the 6 failure lines
  // expected below.
  const std::vector<std::string> failed = {"Scenes", "Widgets", "Music", "Eye", "Game", "Head"};
  for (const char* list : kRefreshed) {
    const bool fails = std::find(failed.begin(), failed.end(), list) != failed.end();
    EXPECT_EQ(Version(list), fails ? "1" : "2") << list;
    // One request even for the lists that failed: a failure is not retried within the run.
    EXPECT_EQ(server_.Requests(Route(list)), 1) << list;
  }
  for (const char* list : kOurOwn) {
    EXPECT_EQ(Version(list), "1") << list;
    EXPECT_EQ(server_.Requests(Route(list)), 0) << list;
  }
  EXPECT_EQ(debug_.Count(".json  下载失败\n"), 6);
  EXPECT_FALSE(fs::exists(DataDir() + "/Temp"));
  EXPECT_EQ(FilesIn(ListDir()), 19u) << "no partial or temporary file";
  // Lists are read once per run: the running program keeps its lists, the next start shows the new item.
  EXPECT_LT(running.GetLoader(kCategoryAiranimation)->FindIndex(L"fresh"), 0);
  CEffectsDepository restarted;
  restarted.Load();
  EXPECT_GE(restarted.GetLoader(kCategoryAiranimation)->FindIndex(L"fresh"), 0);
  EXPECT_LT(restarted.GetLoader(kCategoryScenes)->FindIndex(L"fresh"), 0);
}

TEST_F(EffectListUpdateTest, AnUntrustedServerOrNoServerChangesNothingAndStillTellsTheWindow) {
  ASSERT_TRUE(server_.ok());
  for (const char* list : kRefreshed) server_.Route(Route(list), {200, ListText(list, "fresh", "2")});
  // The first address answers, but its certificate is not named in the settings; the second is a
  // local port where no test server is set up.
  for (const std::string& address : {ServerAddress(), std::string("https://127.0.0.1:1")}) {
    UseServer(address, false);
    // The fixture's window serves both rounds, so the count starts again. The manager is new each
    // time because one manager runs its update only once.
    updated_.posted = 0;
    CSystemInfoManager manager(window_);
    manager.StartEffectListUpdate();
    ASSERT_TRUE(PumpUntil([&] { return updated_.posted == 1; })) << address;
    for (const char* list : kRefreshed) EXPECT_EQ(Version(list), "1") << list;
    EXPECT_FALSE(fs::exists(DataDir() + "/Temp"));
  }
  // The debug text is kept across both rounds: 2 rounds of 15 lists give 30 lines.
  EXPECT_EQ(debug_.Count(".json  下载失败\n"), 30);
  EXPECT_EQ(FilesIn(ListDir()), 19u);
}

TEST_F(EffectListUpdateTest, StoppingDuringAStallReturnsAtOnceAndPostsNothing) {
  ASSERT_TRUE(server_.ok());
  // The stalling list is the first one requested, so no later list should have been asked for when
  // the stop comes.
  server_.Route(Route("Airanimation"), {200, ListText("Airanimation", "fresh", "2"), "", 10, true});
  UseServer(ServerAddress(), true);
  CSystemInfoManager manager(window_);
  manager.StartEffectListUpdate();
  // Waits until the server is really holding the reply back; stopping earlier might only cancel a
  // pass that had not connected yet.
  ASSERT_TRUE(PumpUntil([&] { return server_.Stalled(Route("Airanimation")) == 1; }));
  manager.StopEffectListUpdate();
  // The server notices the closed connection in its own time, so this is waited for and not
  // checked once.
  EXPECT_TRUE(PumpUntil([&] { return server_.ClosedByClient(Route("Airanimation")) == 1; }));
  EXPECT_EQ(server_.Requests(Route("Ambience")), 0) << "the pass ends with the stop";
  // Without this, a message posted by the stopped pass would sit in the queue unseen and the zero
  // below would prove nothing.
  Pump();
  EXPECT_EQ(updated_.posted, 0);
  EXPECT_EQ(Version("Airanimation"), "1");
  EXPECT_FALSE(fs::exists(DataDir() + "/Temp"));
}

// The server comes from the settings file; one nested past the parser's limit names none.
TEST_F(EffectListUpdateTest, ASettingsFileNestedTooDeepNamesTheBuiltInServer) {
  UseServer(ServerAddress(), true);
  // Shows first that this address is accepted from an ordinary file, so the different result below
  // comes from the nesting alone.
  EXPECT_EQ(GetResourceServer(), ServerAddress());
  // The brackets balance and the address stands before them, yet it must not be used: a file that
  // cannot be read whole counts for nothing.
  settings_test::WriteText(SettingsPath(), R"({"effects": {"resourceServer": ")" + ServerAddress() + R"("}, "x": )" +
                                               std::string(5000, '[') + std::string(5000, ']') + "}");
  EXPECT_EQ(GetResourceServer(), "https://res.example.com");
}

}  // namespace
