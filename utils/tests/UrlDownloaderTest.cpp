// The shared downloader against real HTTP and HTTPS servers on 127.0.0.1: the progress figure, the
// whole-transfer time-out, the process-wide CA bundle and a stop that ends a stalled transfer at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "HttpTestServer.h"
#include "temp_folder.h"
#include "utils/CUrlDownloader.h"
#include "win32/base.h"

namespace {

bool WaitFor(const std::function<bool()>& predicate) {
  for (int i = 0; i < 60000; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return predicate();
}

std::string g_bundle;
std::string Bundle() { return g_bundle; }

bool Start(CUrlDownloader& downloader, const std::string& url, const std::string& path) {
  return downloader.Start(Utf8ToWide(url).c_str(), Utf8ToWide(path).c_str(), L"test");
}

TEST(UrlDownloader, ProgressTimeoutSettingAndErrorStatus) {
  TempFolder folder;
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  server.Route("/a.bin", {200, std::string(300000, 'a')});
  server.Route("/error", {404, "<html>not here</html>"});
  CUrlDownloader downloader;
  EXPECT_EQ(downloader.GetTimeout(), 600);
  downloader.SetTimeout(-5);
  EXPECT_EQ(downloader.GetTimeout(), 600);
  downloader.SetTimeout(20);
  EXPECT_EQ(downloader.GetTimeout(), 20);
  ASSERT_TRUE(Start(downloader, server.Url("/a.bin"), folder / "a.bin"));
  EXPECT_EQ(downloader.GetProgress(), 100);
  EXPECT_EQ(std::filesystem::file_size(folder / "a.bin"), 300000u);
  // An error page is no download, and the older file is gone too.
  EXPECT_FALSE(Start(downloader, server.Url("/error"), folder / "a.bin"));
  EXPECT_FALSE(std::filesystem::exists(folder / "a.bin"));
  // An unknown total leaves the figure as it was.
  downloader.OnProgress(400, 100);
  EXPECT_EQ(downloader.GetProgress(), 25);
  downloader.OnProgress(0, 5000);
  EXPECT_EQ(downloader.GetProgress(), 25);
}

TEST(UrlDownloader, TheWholeTransferTimeOutEndsASlowTransfer) {
  TempFolder folder;
  HttpTestServer server(false);
  ASSERT_TRUE(server.ok());
  server.Route("/slow", {200, std::string(1000, 's'), "", 10, true});
  CUrlDownloader downloader;
  downloader.SetTimeout(1);
  EXPECT_FALSE(Start(downloader, server.Url("/slow"), folder / "slow"));
  EXPECT_FALSE(std::filesystem::exists(folder / "slow"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));  // no temporary file either
}

TEST(UrlDownloader, StopEndsAStalledTransferAtOnceAndTheServerSeesItClosed) {
  TempFolder folder;
  HttpTestServer server(true);
  ASSERT_TRUE(server.ok());
  server.Route("/stall", {200, std::string(100000, 's'), "", 1000, true});
  g_bundle = server.WriteCertificate(folder / "server.pem");
  CUrlDownloader::SetDefaultCaBundleSource(&Bundle);
  CUrlDownloader downloader;
  bool result = true;
  std::thread transfer([&] { result = Start(downloader, server.Url("/stall"), folder / "stalled.bin"); });
  ASSERT_TRUE(WaitFor([&] { return server.Stalled("/stall") == 1; }));
  EXPECT_TRUE(downloader.IsBusy());
  // A second transfer on a busy object is refused.
  EXPECT_FALSE(Start(downloader, server.Url("/stall"), folder / "other"));
  downloader.Stop();
  transfer.join();  // returns although the stall limit is 30 s
  EXPECT_FALSE(result);
  EXPECT_TRUE(WaitFor([&] { return server.ClosedByClient("/stall") == 1; }));
  EXPECT_FALSE(std::filesystem::exists(folder / "stalled.bin"));
  EXPECT_FALSE(std::filesystem::exists(folder / "other"));
  // The object is usable again; a caller's cancel flag set beforehand holds a transfer back.
  server.Route("/ok", {200, "ok"});
  ASSERT_TRUE(Start(downloader, server.Url("/ok"), folder / "ok"));
  EXPECT_EQ(ReadFile(folder / "ok"), "ok");
  std::atomic<bool> cancel{true};
  downloader.SetCancelFlag(&cancel);
  EXPECT_FALSE(Start(downloader, server.Url("/ok"), folder / "ok"));
  EXPECT_EQ(server.Requests("/ok"), 1);
  CUrlDownloader::SetDefaultCaBundleSource(nullptr);
}

TEST(UrlDownloader, AnUntrustedCertificateIsRefused) {
  TempFolder folder;
  HttpTestServer server(true);
  ASSERT_TRUE(server.ok());
  server.Route("/a", {200, "secret"});
  CUrlDownloader downloader;
  EXPECT_FALSE(Start(downloader, server.Url("/a"), folder / "a"));
  EXPECT_FALSE(std::filesystem::exists(folder / "a"));
  // A bundle of this object's own is trusted.
  downloader.SetCaBundle(server.WriteCertificate(folder / "server.pem"));
  ASSERT_TRUE(Start(downloader, server.Url("/a"), folder / "a"));
  EXPECT_EQ(ReadFile(folder / "a"), "secret");
}

}  // namespace
