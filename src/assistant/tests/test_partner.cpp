// What the assistant keeps of the desktop application.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/CPartner.h"
#include "edition.h"
#include "protocol/LayoutCodes.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"
#include "tests/AssistantTestEnv.h"

namespace {

using PartnerTest = AssistantTestEnv;

// The partner is a process-wide singleton, so a known layout and rectangle are set before the
// capture starts. Otherwise state left by an earlier test would decide whether the next calls log.
TEST_F(PartnerTest, LayoutChangesAreLoggedAndStoredOnlyWhenSomethingChanged) {
  CPartner& partner = CPartner::GetInstance();
  RECT start{10, 20, 30, 40};
  partner.SetLayout(LAYOUT_SPLIT, &start);
  OutputCapture output;
  partner.SetLayout(LAYOUT_SPLIT, nullptr);  // same layout, rectangle kept
  partner.SetLayout(LAYOUT_SPLIT, &start);
  EXPECT_EQ(output.Count("partner switch layout"), 0);

  RECT moved{10, 20, 300, 400};
  partner.SetLayout(LAYOUT_SPLIT, &moved);
  // LAYOUT_SPLIT is logged as 5, and the rectangle as left, top, right, bottom. The comma after
  // the number is the full-width character, so an ASCII one would not match.
  EXPECT_TRUE(output.Contains("partner switch layout: 5，rect = {10,20,300,400}"));
  partner.SetLayout(kNoLayoutMode, nullptr);  // another layout, the rectangle stays
  EXPECT_TRUE(output.Contains("partner switch layout: 0，rect = {10,20,300,400}"));
  EXPECT_EQ(output.Count("partner switch layout"), 2);

  RECT out{};
  EXPECT_EQ(partner.GetLayout(&out), 0);
  EXPECT_EQ(out.right, 300);
  EXPECT_EQ(out.bottom, 400);
  // The rectangle is optional: a null pointer still gives the return value.
  EXPECT_EQ(partner.GetLayout(nullptr), 0);
}

TEST_F(PartnerTest, SystemInfoOutputFormatAndCamera) {
  CPartner& partner = CPartner::GetInstance();
  partner.SetSystemInfo("{\"MODE\":\"1\"}");
  // Null leaves the stored report as it was, while the empty text below clears it.
  partner.SetSystemInfo(nullptr);
  EXPECT_EQ(partner.GetSystemInfo(), "{\"MODE\":\"1\"}");
  partner.SetSystemInfo("");
  EXPECT_EQ(partner.GetSystemInfo(), "");

  partner.SetOutputFormat(1280, 720, 30);
  int32_t w = 0, h = 0, fps = 0;
  partner.GetOutputFormat(&w, &h, &fps);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  EXPECT_EQ(fps, 30);

  const std::wstring title = EDITION_WIDE(EDITION_COMPANION_CAMERA_TITLE);
  partner.SetCameraName(title.c_str());
  EXPECT_TRUE(partner.IsPartnerCamera());
  // One title is longer, one a character short and one unrelated, so a match by prefix would fail
  // here.
  for (const std::wstring& other : {title + L" (2)", title.substr(0, title.size() - 1), std::wstring(L"USB Camera")}) {
    partner.SetCameraName(other.c_str());
    EXPECT_FALSE(partner.IsPartnerCamera()) << WideToUtf8(other);
  }
  partner.SetCameraName(title.c_str());
  partner.SetCameraName(nullptr);  // the camera was closed
  EXPECT_FALSE(partner.IsPartnerCamera());
}

// A failed lookup is not kept but a found version is, for the rest of the process. The zero
// version expected first therefore needs that no earlier test in the process has found one.
TEST_F(PartnerTest, TheVersionIsReadFromTheProgramBesideTheAssistantUntilFound) {
  CPartner& partner = CPartner::GetInstance();
  const std::string program = ProgramFolder() + "/" EDITION_PROGRAM_NAME;
  EXPECT_EQ(partner.GetVersion(), 0u);
  EXPECT_EQ(partner.GetVersionString(), "0.0.0.0");
  // The test program carries version 2.1.0.35; as the desktop application it is found on the next call.
  std::filesystem::copy_file(Win32ExecutablePath(), program);
  EXPECT_EQ(partner.GetVersionString(), "2.1.0.35");
  std::filesystem::remove(program);
  EXPECT_EQ(partner.GetVersionString(), "2.1.0.35");  // kept once read
}

TEST_F(PartnerTest, PostMessageReachesTheDesktopApplicationsQueue) {
  ASSERT_TRUE(QuorelOpen(EDITION_WIDE(EDITION_PROGRAM_NAME)));
  int32_t running = 1;
  CPartner::GetInstance().PostMessage(MSG_ASSISTANT_3D_STREAM, &running, sizeof(running));
  QueueMessage m;
  ASSERT_EQ(QuorelReceive(&m, 2000, 0), 0);
  EXPECT_EQ(m.id, MSG_ASSISTANT_3D_STREAM);
  // The first payload byte is the low byte of the int32 on a little-endian machine, hence 1.
  EXPECT_EQ(m.payload[0], 1);
}

}  // namespace
