// The self-update check against a real update server on 127.0.0.1, with the updater stub.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "HttpTestServer.h"
#include "core/CUpdateDlg.h"
#include "edition.h"
#include "tests/AssistantTestEnv.h"
#include "win32/base.h"

namespace {

class UpdateTest : public AssistantTestEnv {
 protected:
  void SetUp() override {
    AssistantTestEnv::SetUp();
    ASSERT_TRUE(server_.ok());
    base_ = server_.Url("/update");
  }

  void PlaceLocalRecord(int32_t version, const std::string& baseUrl) {
    WriteFile(ProgramFolder() + "/" EDITION_PROGRAM_NAME ".dat", UpdateRecordBytes(EDITION_WORD, version, baseUrl));
  }
  void Serve(const std::string& body, int status = 200) {
    server_.Route("/update/" EDITION_PROGRAM_NAME ".dat", {status, body});
  }
  int ServerRequests() { return server_.Requests("/update/" EDITION_PROGRAM_NAME ".dat"); }
  std::string TempFolder() const { return Path("tmp/~" EDITION_WORD_LOWER "-temp~"); }
  std::string DownloadedRecord() const { return TempFolder() + "/" EDITION_PROGRAM_NAME ".dat"; }

  // Runs one check; returns its result and leaves its error code in code_.
  bool Check() {
    CUpdateDlg check;
    int32_t local = -1;
    bool newer = check.CheckUpdate(&local);
    code_ = check.HasError() ? check.GetErrorCode() : 0;
    local_ = local;
    return newer;
  }

  HttpTestServer server_{false};
  std::string base_;
  int32_t code_ = 0;
  int32_t local_ = 0;
};

TEST_F(UpdateTest, ANewerServerRecordIsFoundAndKeptForTheUpdater) {
  PlaceLocalRecord(7, base_);
  Serve(UpdateRecordBytes(EDITION_WORD_UPPER, 8, base_));  // the product is compared without regard to case
  EXPECT_TRUE(Check());
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(local_, 7);
  EXPECT_EQ(ServerRequests(), 1);
  EXPECT_TRUE(std::filesystem::exists(DownloadedRecord()));
  struct stat st {};
  ASSERT_EQ(lstat(TempFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // The next check finds the waiting record and does not ask the server again.
  EXPECT_TRUE(Check());
  EXPECT_EQ(ServerRequests(), 1);
}

// The desktop application's check leaves a newer record for the updater where this check looks:
// the updater is started on it without asking the server.
TEST_F(UpdateTest, ANewerRecordTheDesktopApplicationLeftIsFoundWithoutAskingTheServer) {
  PlaceLocalRecord(7, base_);
  Serve(UpdateRecordBytes(EDITION_WORD, 7, base_));
  const std::string desktopFolder = Path("tmp/~" EDITION_WORD_LOWER "-temp~");
  ASSERT_EQ(mkdir(desktopFolder.c_str(), 0700), 0);
  WriteFile(desktopFolder + "/" EDITION_PROGRAM_NAME ".dat", UpdateRecordBytes(EDITION_WORD, 8, base_));
  EXPECT_TRUE(Check());
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(ServerRequests(), 0);
}

TEST_F(UpdateTest, NoUpdateOrAFailureRemovesTheDownload) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    int32_t code;
  } cases[] = {
      {"the same version", UpdateRecordBytes(EDITION_WORD, 7, "x"), 200, 0},
      {"an older version", UpdateRecordBytes(EDITION_WORD, 6, "x"), 200, 0},
      {"a short page", std::string(200, 'x'), 200, kUpdateErrorRemoteRecord},
      {"an error page", std::string(500, 'e'), 404, kUpdateErrorDownload},
      {"another product", UpdateRecordBytes("Other", 9, "x"), 200, kUpdateErrorProduct},
  };
  PlaceLocalRecord(7, base_);
  for (const auto& c : cases) {
    Serve(c.body, c.status);
    EXPECT_FALSE(Check()) << c.what;
    EXPECT_EQ(code_, c.code) << c.what;
    EXPECT_FALSE(std::filesystem::exists(TempFolder())) << c.what;
  }
}

TEST_F(UpdateTest, LocalRecordProblemsStopTheCheckBeforeAnyDownload) {
  EXPECT_FALSE(Check());
  EXPECT_EQ(code_, kUpdateErrorLocalUnreadable);
  WriteFile(ProgramFolder() + "/" EDITION_PROGRAM_NAME ".dat", std::string(431, 'x'));
  EXPECT_FALSE(Check());
  EXPECT_EQ(code_, kUpdateErrorLocalRecord);
  // A server address too long for the record URL is refused, not cut.
  PlaceLocalRecord(7, base_ + "/" + std::string(113 - base_.size(), 'a'));
  Serve(UpdateRecordBytes(EDITION_WORD, 9, "x"));
  EXPECT_FALSE(Check());
  EXPECT_EQ(code_, kUpdateErrorDownload);
  EXPECT_EQ(ServerRequests(), 0);
}

TEST_F(UpdateTest, AnUnusableTemporaryFolderIsRefused) {
  PlaceLocalRecord(7, base_);
  Serve(UpdateRecordBytes(EDITION_WORD, 9, "x"));
  {
    // Longer than the 50 characters the temporary path may take.
    ScopedEnv longTmp("TMPDIR", Path("tmp/" + std::string(40, 'l')));
    EXPECT_FALSE(Check());
    EXPECT_EQ(code_, kUpdateErrorTempFolder);
  }
  // A link planted where the folder goes (the temporary folder may be shared by every user).
  std::filesystem::create_directories(Path("victim"));
  ASSERT_EQ(symlink(Path("victim").c_str(), TempFolder().c_str()), 0);
  EXPECT_FALSE(Check());
  EXPECT_EQ(code_, kUpdateErrorTempFolder);
  EXPECT_TRUE(std::filesystem::is_empty(Path("victim")));
  EXPECT_EQ(ServerRequests(), 0);
}

TEST_F(UpdateTest, RemovingTheTemporaryFolderNeverFollowsLinksOut) {
  std::filesystem::create_directories(TempFolder() + "/sub");
  std::filesystem::create_directories(Path("keep"));
  WriteFile(Path("keep/file"), "keep");
  WriteFile(TempFolder() + "/sub/a", "a");
  std::filesystem::create_directory_symlink(Path("keep"), TempFolder() + "/sub/link");
  CUpdateDlg::RemoveTempFolder(Utf8ToWide(TempFolder()).c_str());
  EXPECT_FALSE(std::filesystem::exists(TempFolder()));
  EXPECT_EQ(ReadFile(Path("keep/file")), "keep");
}

TEST_F(UpdateTest, TheUpdaterIsStartedByNameAndAFailedStartIsReported) {
  PlaceLocalRecord(7, base_);
  Serve(UpdateRecordBytes(EDITION_WORD, 8, base_));
  {
    OutputCapture output;
    PeriodicUpdateCheck(nullptr);  // no updater beside the assistant
    EXPECT_TRUE(output.Contains("failed to start the updater"));
  }
  PlaceStub("updater");
  PeriodicUpdateCheck(nullptr);
  ASSERT_TRUE(WaitFor([&] { return StubRuns("updater").size() == 1; }));
  EXPECT_EQ(StubRuns("updater")[0], "updater");  // no arguments

  // Nothing newer: the updater stays put.
  std::filesystem::remove_all(TempFolder());
  Serve(UpdateRecordBytes(EDITION_WORD, 7, base_));
  PeriodicUpdateCheck(nullptr);
  Sleep(200);
  EXPECT_EQ(StubRuns("updater").size(), 1u);
}

TEST_F(UpdateTest, AnUntrustedUpdateServerIsRefused) {
  HttpTestServer secure(true);
  ASSERT_TRUE(secure.ok());
  secure.Route("/update/" EDITION_PROGRAM_NAME ".dat", {200, UpdateRecordBytes(EDITION_WORD, 9, "x")});
  PlaceLocalRecord(7, secure.Url("/update"));
  EXPECT_FALSE(Check());
  EXPECT_EQ(code_, kUpdateErrorDownload);
}

}  // namespace
