/*
 * Loads, edits and saves a JSON document through files in a temporary data folder, then checks the
 * lock that lets one thread at a time own a manager. A manager keeps that lock from its
 * constructor to its destructor, so a second thread blocks while constructing, while the owning
 * thread may build another. The last test exercises the lock class by itself, with nested and with
 * competing callers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "SettingsTestSupport.h"
#include "core/CJsonManager.h"
#include "utils/CCriticalSectionLock.h"

namespace {

using settings_test::LogCapture;
using settings_test::ReadText;
using settings_test::WriteText;

class CJsonManagerTest : public settings_test::SettingsTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(DataDir()); }
  std::string File(const std::string& name) const { return DataDir() + "/" + name; }
};

TEST_F(CJsonManagerTest, LoadRefusesEmptyMissingAndBrokenFiles) {
  LogCapture log;
  WriteText(File("broken.json"), "{");
  CJsonManager manager;
  EXPECT_FALSE(manager.Load(L""));
  EXPECT_FALSE(manager.Load(nullptr));
  EXPECT_TRUE(log.Contains("invalid json file path"));
  EXPECT_FALSE(manager.Load(Utf8ToWide(File("missing.json")).c_str()));
  EXPECT_TRUE(log.Contains("Could not open file '" + File("missing.json") + "'"));
  EXPECT_FALSE(manager.Load(Utf8ToWide(File("broken.json")).c_str()));
  EXPECT_TRUE(log.Contains("failed parse json file '" + File("broken.json") + "'"));
  EXPECT_FALSE(manager.Save(L""));
}

TEST_F(CJsonManagerTest, NodesChangedAndSavedComeBackTabIndentedWithAbsentMembersAsNull) {
  WriteText(File("camera.json"), "// comment kept by the reader\n{\"list\": {\"a\": 1}}\n");
  {
    CJsonManager manager;
    ASSERT_TRUE(manager.Load(Utf8ToWide(File("camera.json")).c_str()));
    EXPECT_EQ(&manager.GetNode(nullptr), &manager.GetNode(""));
    EXPECT_EQ(manager.GetNode("")["list"]["a"].asInt(), 1);
    EXPECT_TRUE(manager.GetNode("camera").isNull());  // made as null by the lookup
    // The absent members "b" and "c" are created by the chained lookups. GetNode hands out a
    // reference into the manager's own document, which is why this assignment reaches the saved
    // file without a separate set call.
    manager.GetNode("list")["b"]["c"] = "d";
    ASSERT_TRUE(manager.Save(Utf8ToWide(File("out.json")).c_str()));
  }
  const std::string text = ReadText(File("out.json"));
  EXPECT_NE(text.find("\n\t\"camera\" : null"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\t\t\"b\" : \n\t\t{\n\t\t\t\"c\" : \"d\""), std::string::npos) << text;
  CJsonManager again;
  ASSERT_TRUE(again.Load(Utf8ToWide(File("out.json")).c_str()));
  EXPECT_EQ(again.GetNode("list")["b"]["c"].asString(), "d");
}

TEST_F(CJsonManagerTest, ASecondManagerWaitsUntilTheFirstIsGoneAndTheOwningThreadPasses) {
  auto first = std::make_unique<CJsonManager>();
  // The holder's own thread passes: the mutex is re-entrant for its owner.
  { CJsonManager nested; }

  std::atomic<bool> firstGone{false};
  std::promise<void> started;
  std::promise<bool> secondSawFirstGone;
  std::thread other([&] {
    started.set_value();
    CJsonManager second;
    secondSawFirstGone.set_value(firstGone.load());
  });
  // The other thread is on its way into the constructor, where it must stay until the first
  // manager goes.
  started.get_future().wait();
  // Set before the reset: once the first manager is gone, the other thread may leave its
  // constructor and read the flag at once. In the reverse order it could read false although it
  // had waited properly.
  firstGone = true;
  first.reset();
  EXPECT_TRUE(secondSawFirstGone.get_future().get());
  other.join();
}

TEST(CCriticalSectionLockTest, GuardsACounterAcrossThreadsAndIsReentrant) {
  CCriticalSectionLock lock;
  lock.Lock();
  lock.Lock();  // the holder may take it again
  lock.Unlock();
  lock.Unlock();
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 100000; ++i) {
      lock.Lock();
      // A plain read followed by a write: without the lock, two threads could read the same value
      // and lose an increment, leaving less than 2 * 100000.
      counter = counter + 1;
      lock.Unlock();
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 200000);
}

}  // namespace
