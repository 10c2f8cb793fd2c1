// What the running desktop application tells the assistant and the machine: its layout, lens-feed
// and heartbeat reports on the assistant's queue once a second, the guard program it starts beside
// itself, and the priority it asks for without the right to raise it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "AppProcess.h"
#include "SystemTestSupport.h"
#include "edition.h"
#include "partner_streams/ELayoutMode.h"
#include "protocol/QueueMessages.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The nice value of a process, field 19 of its stat line.
int NiceOf(DWORD pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 19 && fields >> field; ++i) {
  }
  return std::stoi(field);
}

TEST(AppReports, LayoutLensfeedAndHeartbeatReachTheAssistantOnceASecond) {
  AppInstall app;
  app.LinkProgram("assistant_stub_recorder", EDITION_GUARD_NAME);
  system_test::QueueDump dump("CastHelper", 1000);
  DWORD pid = 0;
  ASSERT_TRUE(app.Start(&pid));

  constexpr size_t kRounds = 3;
  std::vector<system_test::QueueDump::Message> layouts, lensfeeds, heartbeats;
  ASSERT_TRUE(WaitFor(
      [&] {
        layouts.clear();
        lensfeeds.clear();
        heartbeats.clear();
        for (const auto& m : dump.Messages()) {
          if (m.id == MSG_PARTNER_LAYOUT) layouts.push_back(m);
          if (m.id == MSG_PARTNER_LENSFEED_TYPE) lensfeeds.push_back(m);
          if (m.id == MSG_PARTNER_HEARTBEAT) heartbeats.push_back(m);
        }
        return layouts.size() >= kRounds && lensfeeds.size() >= kRounds && heartbeats.size() >= kRounds;
      },
      120000))
      << layouts.size() << " layouts, " << lensfeeds.size() << " lens-feed types, " << heartbeats.size()
      << " heartbeats";

  for (size_t i = 0; i < kRounds; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(layouts[i].length, 20);
    PartnerLayoutRecord layout;
    std::memcpy(&layout, layouts[i].payload.data(), sizeof(layout));
    // The engine's main rectangle lies inside the 540 x 960 output of a first start.
    EXPECT_GE(layout.rect.left, 0);
    EXPECT_GE(layout.rect.top, 0);
    EXPECT_LE(layout.rect.right, 540);
    EXPECT_LE(layout.rect.bottom, 960);
    EXPECT_LT(layout.rect.left, layout.rect.right);
    EXPECT_LT(layout.rect.top, layout.rect.bottom);
    EXPECT_EQ(lensfeeds[i].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
    // The heartbeat says whether the custom layout pages are shown.
    const uint8_t custom = layout.mode == LAYOUT_CUSTOM ? 1 : 0;
    EXPECT_EQ(heartbeats[i].payload, (std::vector<uint8_t>{custom, 0, 0, 0}));
    if (i == 0) continue;
    // A second apart (a busy machine may stretch it, never shrink it).
    EXPECT_GE(layouts[i].tick - layouts[i - 1].tick, 900u);
    EXPECT_GE(heartbeats[i].tick - heartbeats[i - 1].tick, 900u);
  }
  // The lens-feed type follows each layout report.
  for (const auto& m : dump.Messages()) {
    if (m.id != MSG_PARTNER_LAYOUT) continue;
    bool followed = false;
    for (const auto& n : dump.Messages())
      if (n.id == MSG_PARTNER_LENSFEED_TYPE && n.tick >= m.tick && n.tick - m.tick < 1000) followed = true;
    EXPECT_TRUE(followed);
  }

  // The guard watches the assistant beside the executable and its heartbeat route.
  const std::string args = app.Folder() + "/" EDITION_GUARD_NAME ".args";
  ASSERT_TRUE(WaitFor([&] { return ReadText(args).find('\n') != std::string::npos; }));
  EXPECT_EQ(ReadText(args), app.Folder() + "/" EDITION_GUARD_NAME "\t" + app.Folder() +
                                "/CastHelper\thttp://127.0.0.1:26731/" EDITION_WORD_LOWER "/assist/heartbeat\n");
  // Without the right to raise it the priority stays, and the program runs on.
  EXPECT_EQ(NiceOf(pid), 0);
  EXPECT_EQ(app.RunningPids().size(), 1u);
  app.StopAll();
}

}  // namespace
