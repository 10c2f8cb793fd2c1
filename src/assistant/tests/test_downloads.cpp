// Downloads into one file: against real HTTP and HTTPS servers on 127.0.0.1, with error pages,
// redirects, broken and stalled transfers, untrusted certificates and planted links.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "HttpTestServer.h"
#include "core/HttpFetch.h"
#include "tests/AssistantTestEnv.h"
#include "utils/CUrlDownloader.h"
#include "win32/base.h"

namespace {

// Each test runs its own server and sends downloads to target_, a path in the test's own space.
// SetUp creates the data folder because TrustCertificateOf writes assist.json there, but it does
// not create target_, so a test that needs an earlier file has to write one itself.
class DownloadTest : public AssistantTestEnv {
 protected:
  void SetUp() override {
    AssistantTestEnv::SetUp();
    std::filesystem::create_directories(DataFolder());
    target_ = Path("picture.png");
  }
  void TearDown() override {
    SetHttpStallSecondsForTesting(0);
    AssistantTestEnv::TearDown();
  }

  // Every call uses a new downloader, so no busy or stopped state carries over from one download
  // to the next. Tests about that state hold a CUrlDownloader of their own.
  bool Download(const std::string& url, const std::string& path) {
    CUrlDownloader downloader;
    return downloader.Start(Utf8ToWide(url).c_str(), Utf8ToWide(path).c_str(), L"picture.png");
  }

  // Call this only after checking that downloads are refused, since downloads after it find the
  // server's certificate in the bundle. The path goes into the JSON unescaped, so it must hold no
  // quote or backslash.
  void TrustCertificateOf(const HttpTestServer& server) {
    std::string cert = server.WriteCertificate(Path("server.pem"));
    WriteFile(DataFolder() + "/assist.json", "{\"tls\": {\"caBundle\": \"" + cert + "\"}}");
  }

  std::string target_;
};

TEST_F(DownloadTest, AFileIsDownloadedAndReplacesAnEarlierOne) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  std::string body(100000, 'p');
  // A first byte unlike the rest lets the comparison notice a body whose start was lost or written
  // twice.
  body[0] = 'P';
  server.Route("/a.png", {200, body});
  WriteFile(target_, "an older, longer file that must not survive in part ............................");
  ASSERT_TRUE(Download(server.Url("/a.png"), target_));
  EXPECT_EQ(ReadFile(target_), body);
}

TEST_F(DownloadTest, FailuresLeaveNoFile) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  server.Route("/error", {500, "<html>server error page</html>"});
  server.Route("/cut", {200, std::string(50000, 'c'), "", 20000});  // hangs up after 20000 bytes
  server.Route("/tofile", {302, "", "file:///etc/hostname"});
  server.Route("/loop", {302, "", server.Url("/loop")});
  OutputCapture output;
  // "/missing" is left without a route on purpose, and the "no server" case relies on nothing
  // listening on port 1.
  struct Case {
    const char* what;
    std::string url;
  } cases[] = {
      {"an error page", server.Url("/error")},      {"a missing file (404)", server.Url("/missing")},
      {"a transfer cut short", server.Url("/cut")}, {"a redirect to a local file", server.Url("/tofile")},
      {"a redirect loop", server.Url("/loop")},     {"no server", "http://127.0.0.1:1/x.png"},
      {"another scheme", "file:///etc/hostname"},
  };
  for (const auto& c : cases) {
    // An earlier file is put back before each case, so the check below shows that a failure also
    // removes what was there, not just that it creates nothing.
    WriteFile(target_, "old");
    EXPECT_FALSE(Download(c.url, target_)) << c.what;
    EXPECT_FALSE(std::filesystem::exists(target_)) << c.what;
  }
  EXPECT_TRUE(output.Contains("failed to download " + target_));
}

TEST_F(DownloadTest, TlsIsVerifiedAgainstTheConfiguredBundle) {
  HttpTestServer secure(true);
  ASSERT_TRUE(secure.ok());
  secure.Route("/gift.png", {200, "secure bytes"});
  HttpTestServer plain(false);
  ASSERT_TRUE(plain.ok());
  // The redirect starts on plain HTTP, so the certificate comes into play only at the second hop.
  plain.Route("/redirect", {302, "", secure.Url("/gift.png")});

  // A certificate nobody vouches for: refused, also behind a redirect.
  EXPECT_FALSE(Download(secure.Url("/gift.png"), target_));
  EXPECT_FALSE(Download(plain.Url("/redirect"), target_));
  EXPECT_FALSE(std::filesystem::exists(target_));

  // Earlier downloads in this same process were refused, so the new setting must take effect
  // without a restart.
  TrustCertificateOf(secure);
  ASSERT_TRUE(Download(secure.Url("/gift.png"), target_));
  EXPECT_EQ(ReadFile(target_), "secure bytes");
  ASSERT_TRUE(Download(plain.Url("/redirect"), target_));
  EXPECT_EQ(ReadFile(target_), "secure bytes");
  // The certificate names 127.0.0.1 and localhost only.
  std::string byOtherName = secure.Url("/gift.png");
  byOtherName.replace(byOtherName.find("127.0.0.1"), 9, "127.0.0.2");
  EXPECT_FALSE(Download(byOtherName, target_));
}

TEST_F(DownloadTest, AStoppedDownloadLeavesNoFileAndABusyDownloaderRefusesASecond) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  server.Route("/stall", {200, std::string(10000, 's'), "", 0, true});
  server.Route("/ok", {200, "ok"});
  CUrlDownloader downloader;
  OutputCapture output;
  // It starts as true so that the check after the join proves Start really returned false.
  bool firstResult = true;
  std::thread first([&] {
    firstResult = downloader.Start(Utf8ToWide(server.Url("/stall")).c_str(), Utf8ToWide(target_).c_str(), L"s");
  });
  // Without this wait the second Start could run first, and it would then be the one that
  // downloads.
  ASSERT_TRUE(WaitFor([&] { return server.Stalled("/stall") == 1; }));
  EXPECT_FALSE(downloader.Start(Utf8ToWide(server.Url("/ok")).c_str(), Utf8ToWide(Path("other")).c_str(), L"o"));
  EXPECT_TRUE(output.Contains("*** Current dowmloading \n"));
  EXPECT_FALSE(std::filesystem::exists(Path("other")));
  // Stop must come before the join: the first Start is waiting on a stalled response, and the join
  // waits for that Start to return. Only after the join may firstResult be read here.
  downloader.Stop();
  first.join();
  EXPECT_FALSE(firstResult);
  EXPECT_FALSE(std::filesystem::exists(target_));
  // Idle again: the next download runs.
  EXPECT_TRUE(downloader.Start(Utf8ToWide(server.Url("/ok")).c_str(), Utf8ToWide(Path("other")).c_str(), L"o"));
}

TEST_F(DownloadTest, RefusedArgumentsWriteNothing) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  server.Route("/a.png", {200, "bytes"});
  const std::wstring url = Utf8ToWide(server.Url("/a.png"));
  const std::wstring path = Utf8ToWide(target_);
  OutputCapture output;
  CUrlDownloader downloader;
  EXPECT_FALSE(downloader.Start(nullptr, path.c_str(), L"a.png"));
  EXPECT_FALSE(downloader.Start(url.c_str(), nullptr, L"a.png"));
  EXPECT_FALSE(downloader.Start(url.c_str(), path.c_str(), nullptr));
  EXPECT_EQ(output.Count("*** url || filePath || fileName fail\n"), 3);
  // A path too long for the downloader's field would be cut into another path.
  std::string longPath = Path(std::string(250, 'n'));
  // The name's 250 characters fit common file systems, so the refusal must come from the length of
  // the whole path. With a 20-character folder prefix, for instance, the path has 270 characters,
  // and a cut to 259 would drop the last 11.
  EXPECT_FALSE(downloader.Start(url.c_str(), Utf8ToWide(longPath).c_str(), L"a.png"));
  EXPECT_FALSE(std::filesystem::exists(longPath.substr(0, 259)));
  // No request arrived, so the arguments are checked before the server is contacted.
  EXPECT_EQ(server.Requests("/a.png"), 0);
  EXPECT_FALSE(std::filesystem::exists(target_));
  // The same URL and path now succeed, so the refusals came from the bad arguments and did not
  // leave the downloader busy.
  EXPECT_TRUE(downloader.Start(url.c_str(), path.c_str(), L"a.png"));
}

TEST_F(DownloadTest, ALinkPlantedAtTheTargetIsReplacedNotFollowed) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  server.Route("/a.png", {200, "downloaded"});
  WriteFile(Path("elsewhere.txt"), "precious");
  ASSERT_EQ(symlink(Path("elsewhere.txt").c_str(), target_.c_str()), 0);
  ASSERT_TRUE(Download(server.Url("/a.png"), target_));
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report a regular file even if the
  // link were still there.
  ASSERT_EQ(lstat(target_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(target_), "downloaded");
  EXPECT_EQ(ReadFile(Path("elsewhere.txt")), "precious");
}

TEST_F(DownloadTest, ACancelledFetchEndsEarly) {
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  server.Route("/stall", {200, std::string(10000, 's'), "", 10, true});
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    // Cancelling waits until the request has reached the server, so it hits a running transfer.
    // The result is ignored: should the wait give up, cancel is still set and the fetch is not
    // left waiting.
    WaitFor([&] { return server.Requests("/stall") == 1; });
    cancel = true;
  });
  std::string error;
  EXPECT_FALSE(HttpFetchToFile(server.Url("/stall"), target_, &cancel, &error));
  canceller.join();
  EXPECT_FALSE(error.empty());
}

}  // namespace
