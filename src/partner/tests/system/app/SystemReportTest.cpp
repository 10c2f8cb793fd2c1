// The running desktop application sends its system information report (5002) to the assistant at the
// report timer's period once the special-effects panel is there; the figures it carries for the
// program's own processor and memory use are plausible against what /proc says of the process, and
// its version is the release version the built program carries.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "AppProcess.h"
#include "SystemTestSupport.h"
#include "edition.h"
#include "protocol/QueueMessages.h"
#include "release_version.h"
#include "win32/file_version.h"

namespace {

// "key:value,key:value,..." as the report writes it (the camera's property lists hold commas of
// their own; only the figures at the front are read here).
std::map<std::string, std::string> Items(const std::string& text) {
  std::map<std::string, std::string> items;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t colon = item.find(':');
    if (colon != std::string::npos) items.emplace(item.substr(0, colon), item.substr(colon + 1));
  }
  return items;
}

// The process's peak resident size in MiB (VmHWM of /proc/<pid>/status).
int PeakMB(DWORD pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return static_cast<int>(std::stol(line.substr(6)) / 1024);
  }
  return -1;
}

TEST(SystemReport, TheReportReachesTheAssistantEverySecondWithPlausibleFigures) {
  AppInstall app;
  app.LinkProgram("assistant_stub_recorder", EDITION_GUARD_NAME);
  system_test::QueueDump dump("CastHelper", 1000);
  DWORD pid = 0;
  ASSERT_TRUE(app.Start(&pid));

  std::vector<system_test::QueueDump::Message> reports;
  ASSERT_TRUE(WaitFor(
      [&] {
        reports.clear();
        for (const auto& m : dump.Messages())
          if (m.id == MSG_PARTNER_SYSTEM_INFO) reports.push_back(m);
        return reports.size() >= 3;
      },
      120000))
      << reports.size() << " reports";
  const int peakAfter = PeakMB(pid);
  // The program as built carries the release version.
  uint64_t version = 0;
  ASSERT_TRUE(Win32GetFileVersion((app.Folder() + "/" EDITION_PROGRAM_NAME).c_str(), &version))
      << "the program has no file version";
  char text[32] = {};
  Win32FormatFileVersion(version, text, sizeof text);
  EXPECT_STREQ(text, LC_RELEASE_VERSION_TEXT);

  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(reports[i].payload.empty());
    EXPECT_EQ(reports[i].payload.back(), 0);
    const std::string text(reports[i].payload.begin(), reports[i].payload.end() - 1);
    const auto items = Items(text);
    EXPECT_EQ(items.at("Kinmate"), LC_RELEASE_VERSION_TEXT) << "the report's version";
    // The program's own processor share: a percentage of the machine.
    const std::string cpu = items.at("cpu");
    ASSERT_TRUE(cpu.rfind("Kinmate", 0) == 0 && cpu.back() == '%') << cpu;
    const int percent = std::stoi(cpu.substr(7));
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    // Its peak memory: more than nothing and not above what the kernel counted afterwards.
    const std::string memory = items.at("内存");
    ASSERT_TRUE(memory.rfind("Kinmate", 0) == 0 && memory.back() == 'M') << memory;
    const int megabytes = std::stoi(memory.substr(7));
    EXPECT_GT(megabytes, 0);
    EXPECT_LE(megabytes, peakAfter);
    // A first start has no colour filter.
    EXPECT_EQ(items.at("滤镜"), "no");
    if (i > 0) {
      EXPECT_GE(reports[i].tick - reports[i - 1].tick, 900u) << "a second apart";
    }
  }
  app.StopAll();
}

}  // namespace
