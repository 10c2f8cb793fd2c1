// The AR gift manager against a local HTTPS server with a certificate of its own (trusted through
// the settings file), with gift archives built here, and the face kit module of this build.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestServer.h"
#include "core/argift/CArGiftManager.h"
#include "edition.h"
#include "nama/NamaTestControl.h"
#include "protocol/QueueMessages.h"
#include "shadeworks/CProcessorFactory.h"
#include "test_audio_support.h"
#include "win32/base.h"

namespace {

namespace fs = std::filesystem;

struct ZipEntry {
  std::string name;
  std::string data;
  bool symlink = false;
  uint64_t zeros = 0;  // zero bytes written after data
};

// A zip archive in memory, written with minizip.
std::string MakeZip(const TempFolder& dir, const std::vector<ZipEntry>& entries) {
  const std::string path = dir / "fixture.zip";
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  EXPECT_NE(zip, nullptr);
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    if (e.symlink) info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
    // Made on Unix, so the link bit in the attributes counts.
    zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0, -MAX_WBITS,
                            DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0, 0);
    zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
    const std::vector<char> zeros(1 << 20);
    for (uint64_t left = e.zeros; left > 0; left -= std::min<uint64_t>(left, zeros.size()))
      zipWriteInFileInZip(zip, zeros.data(), static_cast<unsigned>(std::min<uint64_t>(left, zeros.size())));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  fs::remove(path);
  return bytes.str();
}

// A gift as the resource server ships it: config.json and <name>.bundle at the root.
std::string GiftZip(const TempFolder& dir, const std::string& name, const std::string& config) {
  return MakeZip(dir, {{"config.json", config}, {name + ".bundle", "bundle of " + name}});
}

QueueMessage GiftMessage(const std::string& url, int count, int flag = 1) {
  QueueMessage message{};
  message.id = 4012;
  ArGiftRecord record{};
  std::memcpy(record.url, url.data(), std::min(url.size(), sizeof(record.url)));
  record.play_num = count;
  std::memcpy(message.payload, &record, sizeof(record));
  // The sender's whole flag field, padding included: only its first byte may count.
  std::memcpy(message.payload + offsetof(ArGiftRecord, is_play), &flag, sizeof(flag));
  return message;
}

template <typename Condition>
bool WaitFor(Condition condition, int ms = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& e : fs::recursive_directory_iterator(folder, ignored)) {
    names.push_back(fs::relative(e.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ArGiftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home.path().empty());
    setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(Win32CreateDirectories(Win32UserDataDir()));
    TrustServer(true);
    CArGiftManager::SetStallSecondsForTesting(0);
  }
  void TearDown() override {
    manager.reset();
    if (effects) CProcessorFactory::DestroyNamaEffects(effects);
    CArGiftManager::SetStallSecondsForTesting(0);
    unsetenv("XDG_DATA_HOME");
  }

  void TrustServer(bool trust) {
    const std::string settings = Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".json";
    std::ofstream file(settings, std::ios::binary);
    if (trust) {
      file << "{\"tls\": {\"caBundle\": \"" << server.WriteCertificate(home / "server.pem") << "\"}}";
    } else {
      file << "{}";
    }
  }
  void Start(bool withEffects = true) {
    if (withEffects) effects = CProcessorFactory::CreateNamaEffects();
    manager = std::make_unique<CArGiftManager>(effects);
  }
  // Waits until every request was handled.
  void Drain() {
    ASSERT_TRUE(WaitFor([this] { return manager->GetQueueSize() == 0; }));
  }
  void Serve(const std::string& name, const std::string& body) { server.Route("/gifts/" + name, HttpRoute(200, body)); }
  std::string Url(const std::string& name) const { return server.Url("/gifts/" + name); }

  std::string GiftFolder() const { return Win32UserDataDir() + "/VR"; }
  // Every text of today's AR log (texts carry no line break: each begins with its time stamp).
  std::vector<std::string> ArLog() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char name[64];
    std::snprintf(name, sizeof(name), "/PARTNER_AR_LOG/[%d-%d-%d].log", now.wYear, now.wMonth, now.wDay);
    const std::string text = ReadFile(Win32UserDataDir() + name);
    std::vector<std::string> texts;
    size_t pos = 0;
    while ((pos = text.find("]    ", pos)) != std::string::npos) {
      pos += 5;
      const size_t next = text.find("[20", pos);
      texts.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    }
    return texts;
  }
  // The texts that begin with part.
  std::vector<std::string> ArLogWith(const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& t : ArLog()) {
      if (t.compare(0, part.size(), part) == 0) found.push_back(t);
    }
    return found;
  }

  TempFolder home;
  TempFolder fixtures;
  HttpTestServer server{true};
  INamaEffects* effects = nullptr;
  std::unique_ptr<CArGiftManager> manager;
};

// Records the order in which the adapter starts and stops AR items.
class ArSink : public CNamaEffectEventHandler {
 public:
  void OnLoadingFile(const char*, bool) override {}
  void OnError(int, const char*) override {}
  void OnStartPlayingAR(const char* path, int) override { Add(starts_, path); }
  void OnStopPlayingAR(const char* path, int) override { Add(stops_, path); }
  std::vector<std::string> Starts() { return Get(starts_); }
  std::vector<std::string> Stops() { return Get(stops_); }

 private:
  void Add(std::vector<std::string>& list, const char* path) {
    std::lock_guard<std::mutex> guard(lock_);
    list.push_back(path ? path : "");
  }
  std::vector<std::string> Get(const std::vector<std::string>& list) {
    std::lock_guard<std::mutex> guard(lock_);
    return list;
  }
  std::mutex lock_;
  std::vector<std::string> starts_, stops_;
};

TEST_F(ArGiftTest, GiftsAreDownloadedUnpackedAndPlayedInPriorityOrderThroughTheKit) {
  NamaKitControl kit(Win32ExecutableDir() + "/nama-6-0.so");
  ASSERT_TRUE(kit.ok());
  kit.Reset();
  const struct {
    const char* name;
    int priority;
  } gifts[] = {{"low", 1}, {"high", 9}, {"mid", 5}};
  for (const auto& g : gifts) {
    Serve(std::string(g.name) + ".zip",
          GiftZip(fixtures, g.name, "{\"time\": 4, \"priority\": " + std::to_string(g.priority) + "}"));
  }
  ArSink sink;
  Start();
  effects->SetEventHandler(&sink);
  for (const auto& g : gifts) manager->AppendARData(GiftMessage(Url(std::string(g.name) + ".zip"), 1));
  Drain();
  for (const auto& g : gifts) {
    const std::string folder = GiftFolder() + "/" + g.name;
    EXPECT_TRUE(fs::exists(GiftFolder() + "/" + g.name + ".zip")) << "the archive is kept";
    EXPECT_EQ(ReadFile(folder + "/" + g.name + ".bundle"), std::string("bundle of ") + g.name);
    EXPECT_TRUE(fs::exists(folder + "/config.json"));
  }
  EXPECT_EQ(ArLogWith("StartPlayingAR  bundle=").size(), 3u);

  // The kit plays them on a rendering thread; each is ended early so the test need not wait 4 s.
  const std::string files = fixtures.path();
  std::ofstream(files + "/v3.bundle") << "tracker data";
  std::ofstream(files + "/face_beautification.bundle") << "beauty bundle";
  std::ofstream(files + "/face_makeup.bundle") << "makeup bundle";
  std::thread([&] {
    effects->SetPaths(
        Utf8ToWide(files + "/v3.bundle").c_str(), Utf8ToWide(Win32ExecutableDir() + "/nama-6-0.so").c_str(),
        Utf8ToWide(files + "/face_beautification.bundle").c_str(), Utf8ToWide(files + "/face_makeup.bundle").c_str());
    effects->Init();
    std::vector<unsigned char> frame(64 * 48 * 3, 100);
    auto render = [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      effects->Transform(frame.data(), 64, 48);
    };
    for (int played = 1; played <= 3; ++played) {
      render();
      ASSERT_EQ(sink.Starts().size(), static_cast<size_t>(played));
      if (played < 3) {
        effects->StopCurrentAR();
      } else {
        // Play count 0 stops the running effect and queues nothing.
        manager->AppendARData(GiftMessage(Url("low.zip"), 0));
        EXPECT_EQ(manager->GetQueueSize(), 0);
      }
    }
    render();
    EXPECT_EQ(sink.Stops().size(), 3u);
    effects->Uninit();
  }).join();
  const std::vector<std::string> starts = sink.Starts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0], GiftFolder() + "/high/high.bundle");
  EXPECT_EQ(starts[1], GiftFolder() + "/mid/mid.bundle");
  EXPECT_EQ(starts[2], GiftFolder() + "/low/low.bundle");
  EXPECT_EQ(kit.Calls("fuCreateItemFromPackage").size(), 3u + 2u) << "beauty and makeup, then the gifts";
}

// The first request downloads and queues n items of the clamped time; the second finds the files
// and queues one item of n times that time. Times outside 3..7200 s are held to them on both paths.
TEST_F(ArGiftTest, PlayTimesFollowTheGiftConfigAndTheRequestCount) {
  Serve("long.zip", GiftZip(fixtures, "long", "{\"time\": 9000, \"priority\": 4}"));
  Serve("short.zip", GiftZip(fixtures, "short", "{\"time\": 1}"));
  Start();
  manager->AppendARData(GiftMessage(Url("long.zip"), 2));
  manager->AppendARData(GiftMessage(Url("short.zip"), 3));
  manager->AppendARData(GiftMessage(Url("short.zip"), 3));
  Drain();
  const std::string longBundle = GiftFolder() + "/long/long.bundle";
  const std::string shortBundle = GiftFolder() + "/short/short.bundle";
  EXPECT_EQ(ArLogWith("AR  bundle=").size(), 3u);
  EXPECT_EQ(ArLogWith("AR  bundle=" + longBundle + ", time=7200, priority=4, count=2").size(), 1u);
  EXPECT_EQ(ArLogWith("StartPlayingAR  bundle=" + longBundle + ", time=7200, priority=4").size(), 2u);
  EXPECT_EQ(ArLogWith("StartPlayingAR  bundle=" + shortBundle + ", time=3, priority=1000").size(), 3u);
  EXPECT_EQ(ArLogWith("StartPlayingAR CheckVRUrl ar-zip 存在").size(), 1u);
  EXPECT_EQ(ArLogWith("StartPlayingAR  bundle=" + shortBundle + ", time=9, priority=1000").size(), 1u);
  EXPECT_EQ(server.Requests("/gifts/short.zip"), 1) << "an archive is downloaded once";
}

TEST_F(ArGiftTest, DownloadOnlyKeepsTheArchiveWithoutUnpackingIt) {
  Serve("keep.zip", GiftZip(fixtures, "keep", "{\"time\": 5}"));
  Start();
  manager->AppendARData(GiftMessage(Url("keep.zip"), 1, 0x100));  // only the low byte counts
  Drain();
  EXPECT_TRUE(fs::exists(GiftFolder() + "/keep.zip"));
  EXPECT_FALSE(fs::exists(GiftFolder() + "/keep/keep.bundle"));
  EXPECT_TRUE(ArLogWith("StartPlayingAR  bundle=").empty());
}

TEST_F(ArGiftTest, TheDefaultGiftComesFromTheSettingsFile) {
  Serve("grade-1.zip", GiftZip(fixtures, "grade-1", "{\"time\": 5}"));
  std::ofstream(Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".json")
      << "{\"tls\": {\"caBundle\": \"" << server.WriteCertificate(home / "server.pem")
      << "\"}, \"arGift\": {\"defaultUrl\": \"" << Url("grade-1.zip") << "\"}}";
  Start();
  manager->PlayDefaultGift();
  Drain();
  EXPECT_EQ(ArLogWith("StartPlayingAR  bundle=" + GiftFolder() + "/grade-1/grade-1.bundle, time=5").size(), 1u);
  // A file nested past the parser's limit is unreadable: the built-in default gift (of the same
  // file name, so the one already unpacked) plays instead.
  std::ofstream(Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".json")
      << "{\"arGift\": {\"defaultUrl\": \"" << Url("grade-1.zip") << "\"}, \"x\": " << std::string(5000, '[')
      << std::string(5000, ']') << "}";
  manager->PlayDefaultGift();
  Drain();
  EXPECT_EQ(ArLogWith("StartPlayingAR  bundle=" + GiftFolder() + "/grade-1/grade-1.bundle, time=5").size(), 2u);
}

// Requests whose URL is not http(s) or does not end in a plain file name are dropped at once:
// nothing is fetched and nothing is written.
TEST_F(ArGiftTest, UrlsWithoutAPlainFileNameWriteNothing) {
  Start();
  const std::string root = server.Url("");
  const std::string bad[] = {
      root + "/",                       // no file name
      root + "/gifts/..",               // the parent folder
      root + "/gifts/..%2F..%2Fx.zip",  // a parent step in disguise
      root + "/gifts/c:x.zip",          // a drive or stream colon
      root + "/gifts/a%5C..%5Cb.zip",   // a backslash in disguise, with a parent step
      root + "/gifts/a\\b.zip",         // a backslash
      "ftp://127.0.0.1/x.zip",          // not http(s)
      "file:///etc/passwd",
      "/gifts/x.zip",  // no scheme
      "",
  };
  for (const std::string& url : bad) manager->AppendARData(GiftMessage(url, 1));
  EXPECT_EQ(manager->GetQueueSize(), 0);
  EXPECT_EQ(ArLogWith("AppendARData refused url=").size(), std::size(bad));

  // A URL filling its whole field without a terminator is read up to its 255th byte only.
  std::string unterminated = root + "/gifts/" + std::string(256, 'a');
  unterminated.resize(256);
  manager->AppendARData(GiftMessage(unterminated, 1));
  Drain();
  EXPECT_TRUE(Listing(GiftFolder()).empty());
}

TEST_F(ArGiftTest, ArchiveEntriesThatWouldLeaveTheGiftFolderAreRefused) {
  Serve("evil.zip", MakeZip(fixtures, {
                                          {"config.json", "{\"time\": 5}"},
                                          {"../escape.txt", "x"},
                                          {"..\\backslash.txt", "x"},
                                          {"sub/../../up.txt", "x"},
                                          {"/tmp/absolute-argift.txt", "x"},
                                          {"C:drive.txt", "x"},
                                          {"link", "/etc/passwd", true},
                                          {"sub/ok.txt", "inside"},
                                          {"evil.bundle", "b"},
                                      }));
  Start();
  manager->AppendARData(GiftMessage(Url("evil.zip"), 1));
  Drain();
  const std::vector<std::string> expected = {"evil",     "evil.zip",       "evil/config.json", "evil/evil.bundle",
                                             "evil/sub", "evil/sub/ok.txt"};
  EXPECT_EQ(Listing(GiftFolder()), expected);
  EXPECT_FALSE(fs::exists(Win32UserDataDir() + "/escape.txt"));
  EXPECT_FALSE(fs::exists("/tmp/absolute-argift.txt"));
  EXPECT_EQ(ArLogWith("AR  DecodeZip  refused entry").size(), 6u);
  EXPECT_EQ(ArLogWith("StartPlayingAR  bundle=" + GiftFolder() + "/evil/evil.bundle").size(), 1u)
      << "the rest of the gift still plays";
}

// An archive beyond the unpack caps (one highly compressible entry larger than the size cap, behind
// files already unpacked; more entries than the entry cap) is refused whole: nothing of it stays on
// disk, the archive included, and nothing plays. A gift at the entry cap still plays.
TEST_F(ArGiftTest, ArchivesBeyondTheUnpackCapsAreRefusedAndLeaveNothingBehind) {
  auto gift = [](const std::string& name, uint64_t entries) {
    std::vector<ZipEntry> list = {{"config.json", "{\"time\": 5}"}, {name + ".bundle", "bundle"}};
    for (uint64_t i = list.size(); i < entries; ++i) list.push_back({"parts/" + std::to_string(i), "x"});
    return list;
  };
  std::vector<ZipEntry> bomb = gift("bomb", 3);  // config, bundle and a file in a folder of its own
  bomb.push_back({"zeros.bin", "", false, CArGiftManager::kMaxUnpackedBytes + (1 << 20)});
  const std::string bombZip = MakeZip(fixtures, bomb);
  ASSERT_LT(bombZip.size(), 1u << 20);
  Serve("bomb.zip", bombZip);
  Serve("many.zip", MakeZip(fixtures, gift("many", CArGiftManager::kMaxArchiveEntries + 1)));
  Serve("full.zip", MakeZip(fixtures, gift("full", CArGiftManager::kMaxArchiveEntries)));
  Start();
  for (const char* name : {"bomb.zip", "many.zip", "full.zip"}) manager->AppendARData(GiftMessage(Url(name), 1));
  Drain();

  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(GiftFolder())) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"full", "full.zip"}));
  EXPECT_EQ(ArLogWith("AR  DecodeZip  refused archive").size(), 2u);
  EXPECT_EQ(ArLogWith("StartPlayingAR  bundle=").size(), 1u);
  EXPECT_EQ(ArLogWith("StartPlayingAR  bundle=" + GiftFolder() + "/full/full.bundle").size(), 1u);
  EXPECT_TRUE(fs::exists(GiftFolder() + "/full/parts/255"));
}

// Nothing is kept under the archive's name unless it arrived whole, from a verified peer, as a zip;
// a later request fetches it again.
TEST_F(ArGiftTest, IncompleteUntrustedOrBrokenDownloadsAreNotKept) {
  const std::string gift = GiftZip(fixtures, "half", "{\"time\": 5}");
  server.Route("/gifts/half.zip", HttpRoute(200, gift, {}, gift.size() / 2));  // then hangs up
  Serve("page.zip", "<html>not an archive</html>");
  server.Route("/gifts/missing.zip", HttpRoute(404, "<html>no</html>"));
  Start();
  for (const char* name : {"half.zip", "page.zip", "missing.zip"}) manager->AppendARData(GiftMessage(Url(name), 1));
  Drain();
  EXPECT_TRUE(Listing(GiftFolder()).empty()) << "no archive, no temporary file";
  EXPECT_EQ(ArLogWith("DownloadFile false").size(), 3u);

  TrustServer(false);  // the server's certificate is no longer trusted
  Serve("half.zip", gift);
  manager->AppendARData(GiftMessage(Url("half.zip"), 1));
  Drain();
  EXPECT_TRUE(Listing(GiftFolder()).empty());

  TrustServer(true);
  manager->AppendARData(GiftMessage(Url("half.zip"), 1));
  Drain();
  EXPECT_EQ(ReadFile(GiftFolder() + "/half.zip"), gift);
  EXPECT_TRUE(fs::exists(GiftFolder() + "/half/half.bundle"));
}

// A server that goes silent neither holds up the callers nor the requests behind it for longer
// than the stall limit.
TEST_F(ArGiftTest, AStalledServerBlocksNeitherCallersNorLaterGifts) {
  CArGiftManager::SetStallSecondsForTesting(2);
  const std::string stalled = GiftZip(fixtures, "stall", "{\"time\": 5}");
  server.Route("/gifts/stall.zip", HttpRoute(200, stalled, {}, 0, true));
  Serve("next.zip", GiftZip(fixtures, "next", "{\"time\": 5}"));
  Start();
  manager->AppendARData(GiftMessage(Url("stall.zip"), 1));
  ASSERT_TRUE(WaitFor([&] { return server.Requests("/gifts/stall.zip") == 1; }));
  // The download is under way; the queue thread's call and the query still return.
  manager->AppendARData(GiftMessage(Url("next.zip"), 1));
  manager->WriteArLog("while stalled");
  EXPECT_EQ(manager->GetQueueSize(), 2);
  Drain();
  EXPECT_FALSE(fs::exists(GiftFolder() + "/stall.zip"));
  EXPECT_TRUE(fs::exists(GiftFolder() + "/next/next.bundle"));
  const std::vector<std::string> left = Listing(GiftFolder());
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n[0] == '.'; }), 0);
}

// Destroying the manager mid-download (a server silent for longer than any test runs) aborts the
// transfer: when the destructor returns, the threads are gone and nothing partial is left.
TEST_F(ArGiftTest, ShutdownDuringAStalledDownloadReturnsPromptly) {
  server.Route("/gifts/stall.zip", HttpRoute(200, std::string(4096, 'z'), {}, 10, true));
  Start();
  manager->AppendARData(GiftMessage(Url("stall.zip"), 1));
  manager->AppendARData(GiftMessage(Url("after.zip"), 1));
  ASSERT_TRUE(WaitFor([&] { return server.Requests("/gifts/stall.zip") == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  manager.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  // Far below the 30 s stall limit: the stop flag ended the transfer.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(Listing(GiftFolder()).empty());
  EXPECT_EQ(server.Requests("/gifts/after.zip"), 0) << "waiting requests are dropped";
}

TEST_F(ArGiftTest, ConfigTimesAndPrioritiesAreReadAsTheRunTimeReadsNumbers) {
  Start(false);
  const struct {
    std::string text;
    int time;
    int priority;
  } cases[] = {
      {"{\"time\": 9000, \"priority\": 7}", 9000, 7},
      {"{\"priority\": 7, \"time\": 5}", 7, 7},         // the first key's value is the time
      {"{\"time\":  12abc, \"priority\":-3}", 12, -3},  // digits up to the first other character
      {"{\"time\": \"x\"}", 0, 0},                      // no number; no priority key
      {"{\"name\": \"a\", \"time\": 5, \"priority\": 2}", 0, 2},
      {"{\"time\": 5, " + std::string(100, ' ') + "\"priority\": 2}", 5, 0},  // beyond the 99 bytes read
      {"{\"time\": 99999999999}", 2147483647, 0},
  };
  for (const auto& c : cases) {
    const std::string path = fixtures / "config.json";
    std::ofstream(path, std::ios::binary) << c.text;
    int priority = 1000;
    EXPECT_EQ(manager->DecodeJson(Utf8ToWide(path), &priority), c.time) << c.text;
    EXPECT_EQ(priority, c.priority) << c.text;
  }
  std::ofstream(fixtures / "empty.json");
  int priority = 1000;
  EXPECT_EQ(manager->DecodeJson(Utf8ToWide(fixtures / "empty.json"), &priority), 0);
  EXPECT_EQ(ArLogWith("CArGiftManager::DecodeJson  没有读到数据").size(), 1u);
  priority = 1000;
  EXPECT_EQ(manager->DecodeJson(Utf8ToWide(fixtures / "none.json"), &priority), -1);
  EXPECT_EQ(priority, 1000) << "unchanged when the file cannot be opened";
}

TEST_F(ArGiftTest, TheArLogStartsANewFileAtMidnightUtcAndCutsLongTexts) {
  Start(false);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  const int64_t day = 86400000;
  Win32SetClockOffsetForTesting((nowMs / day + 1) * day - 300 - nowMs);
  manager->WriteArLog("before midnight");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  manager->WriteArLog(std::string(1000, 'L').c_str());
  Win32SetClockOffsetForTesting(0);
  std::vector<std::string> files = Listing(Win32UserDataDir() + "/PARTNER_AR_LOG");
  ASSERT_EQ(files.size(), 2u);
  std::string before = ReadFile(Win32UserDataDir() + "/PARTNER_AR_LOG/" + files[0]);
  std::string after = ReadFile(Win32UserDataDir() + "/PARTNER_AR_LOG/" + files[1]);
  if (before.find("before midnight") == std::string::npos) std::swap(before, after);
  EXPECT_NE(before.find("23:59:59]    before midnight"), std::string::npos) << before;
  EXPECT_NE(after.find(" 0:00:00]    " + std::string(259, 'L')), std::string::npos);
  EXPECT_EQ(after.find(std::string(260, 'L')), std::string::npos) << "cut to 259 bytes";
}

}  // namespace
