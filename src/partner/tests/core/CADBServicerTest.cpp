// The adb servicer against a stand-in adb in a temporary folder.
#include <filesystem>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "AdbStub.h"
#include "core/CADBServicer.h"

namespace {

constexpr char kListingWithPhone[] =
    "List of devices attached\n"
    "0123456789ABCDEF       device product:PD1 model:V1 device:PD1 transport_id:1\n\n";
constexpr char kListingEmpty[] = "List of devices attached\n\n";

// Answers "devices" with the content of devices.txt and "reverse" with the exit code in
// reverse.rc (0 when missing).
void WriteAdb(const AdbFolder& dir) {
  dir.WriteScript(
      "case \"$1\" in\n"
      "  devices) cat \"$here/devices.txt\" ;;\n"
      "  reverse) rc=0; [ -f \"$here/reverse.rc\" ] && rc=$(cat \"$here/reverse.rc\"); exit $rc ;;\n"
      "  kill-server) ;;\n"
      "esac\n"
      "exit 0\n");
}

void SetListing(const AdbFolder& dir, const char* text) {
  std::ofstream(dir / "devices.txt", std::ios::binary | std::ios::trunc) << text;
}

class DebugCapture {
 public:
  DebugCapture() { Win32SetDebugSink(&DebugCapture::Sink, this); }
  ~DebugCapture() { Win32SetDebugSink(nullptr, nullptr); }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  static void Sink(const char* text, void* self) {
    auto* me = static_cast<DebugCapture*>(self);
    std::lock_guard<std::mutex> lock(me->mutex_);
    me->text_ += text;
  }
  std::mutex mutex_;
  std::string text_;
};

TEST(CADBServicerTest, ListingReadsTheProductNameAndKeepsItWhenNoPhone) {
  AdbFolder dir;
  WriteAdb(dir);
  CADBServicer adb(dir.wpath());

  SetListing(dir, kListingWithPhone);
  EXPECT_TRUE(adb.HasDevice());
  EXPECT_TRUE(adb.ListDevices());
  EXPECT_EQ(dir.Read("args.txt"), "devices\n-l\n");
  EXPECT_EQ(adb.GetProductName(), "PD1 ");

  SetListing(dir, kListingEmpty);
  EXPECT_FALSE(adb.HasDevice());
  EXPECT_FALSE(adb.ListDevices());
  EXPECT_EQ(adb.GetProductName(), "PD1 ");
}

TEST(CADBServicerTest, ReversePortReportsWhetherAdbSucceeded) {
  AdbFolder dir;
  WriteAdb(dir);
  CADBServicer adb(dir.wpath());
  // adb prints nothing for a reverse: success is the exit code.
  EXPECT_TRUE(adb.ReversePort(8000));
  EXPECT_EQ(dir.Read("args.txt"), "reverse\ntcp:8000\ntcp:8000\n");

  std::ofstream(dir / "reverse.rc") << "1";
  EXPECT_FALSE(adb.ReversePort(8000));

  EXPECT_TRUE(adb.KillServer());
  EXPECT_EQ(dir.Read("args.txt"), "kill-server\n");
}

TEST(CADBServicerTest, MissingAdbRunsNothingAndSaysSo) {
  AdbFolder dir;  // empty: no adb
  DebugCapture debug;
  CADBServicer adb(dir.wpath());
  EXPECT_EQ(debug.Text(), "ADB.EXE 不存在!!!\n");
  EXPECT_FALSE(adb.HasDevice());
  EXPECT_EQ(debug.Text(), "ADB.EXE 不存在!!!\nADB.EXE 不存在!!!\n");
  EXPECT_FALSE(adb.ListDevices());
  EXPECT_FALSE(adb.ReversePort(8000));
  EXPECT_FALSE(adb.KillServer());
  EXPECT_TRUE(adb.KillAdbProcess());
  EXPECT_EQ(adb.GetProductName(), "");

  // Found at construction but removed since: the commands check again.
  WriteAdb(dir);
  CADBServicer later(dir.wpath());
  std::filesystem::remove(dir / "adb");
  EXPECT_FALSE(later.HasDevice());
}

// An adb that keeps running (a copy of sleep under the name adb), started as the adb server would be.
HANDLE StartLongRunningAdb(const AdbFolder& dir) {
  std::string sleep = FindInPath("sleep");
  if (sleep.empty()) return nullptr;
  std::filesystem::copy_file(sleep, dir / "adb", std::filesystem::copy_options::overwrite_existing);
  return Win32SpawnProcess(dir / "adb", {"adb", "60"}, -1, -1);
}

TEST(CADBServicerTest, KillAdbProcessEndsOnlyOurAdb) {
  AdbFolder ours, foreign;
  HANDLE other = StartLongRunningAdb(foreign);
  ASSERT_NE(other, nullptr);
  CADBServicer foreignOnly(AdbFolder().wpath());  // an adb path of its own that does not run
  HANDLE mine = StartLongRunningAdb(ours);
  ASSERT_NE(mine, nullptr);
  CADBServicer adb(ours.wpath());

  EXPECT_TRUE(adb.KillAdbProcess());
  EXPECT_EQ(WaitForSingleObject(mine, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);  // another adb on the machine lives on

  // With none of ours left, nothing else is touched.
  EXPECT_TRUE(adb.KillAdbProcess());
  EXPECT_TRUE(foreignOnly.KillAdbProcess());
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);

  Win32KillChild(other);
  WaitForSingleObject(other, 5000);
  CloseHandle(other);
  CloseHandle(mine);
}

}  // namespace
