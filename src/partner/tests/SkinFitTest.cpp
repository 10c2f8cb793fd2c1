// Every pop-up skin laid out at its own size fits what a person sees of it; the main window and its
// pages, and the settings window with its pages, are held to the same check with their real window
// classes in the shell tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "SkinFit.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CPaintManagerUI.h"
#include "win32/base.h"

namespace {

std::string SkinFolder() { return Win32ExecutableDir() + "/Skin"; }

std::set<std::string> FaultsOf(const char* xml, int width, int height) {
  DuiLib::CPaintManagerUI::SetResourcePath(Utf8ToWide(SkinFolder()).c_str());
  DuiLib::CPaintManagerUI manager;
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.CreateFromText(xml, nullptr, &manager);
  EXPECT_NE(root, nullptr);
  if (!root) return {};
  manager.AttachDialog(root);
  return skinfit::FindFaults(&manager, width, height, "fixture");
}

bool Mentions(const std::set<std::string>& faults, const std::string& what) {
  for (const std::string& f : faults)
    if (f.find(what) != std::string::npos) return true;
  return false;
}

// The check itself, on small skins: each fault it should see, and the forms it should let pass.
TEST(SkinFit, SeesControlsOutsideTheirWindowTextsTooWideOverlapsAndPicturesThatCannotBeRead) {
  constexpr const char* kFits = R"(<Window size="200,100"><Font id="0" name="WenQuanYi Zen Hei" size="12" />
    <VerticalLayout><HorizontalLayout height="30">
      <Button name="a" width="80" text="打开" font="0" /><Button name="b" width="80" text="关闭" font="0" />
    </HorizontalLayout>
    <Label name="badge" float="true" pos="60,0,80,20" bkcolor="#FFFF0000" layered="true" /></VerticalLayout></Window>)";
  EXPECT_EQ(FaultsOf(kFits, 200, 100), std::set<std::string>{});

  // A control widened past its window (the skin's own width plus one more button).
  const auto wide = FaultsOf(R"(<Window size="200,100"><HorizontalLayout>
      <Button name="a" width="150" text="a" /><Button name="b" width="150" text="b" /></HorizontalLayout></Window>)",
                             200, 100);
  EXPECT_TRUE(Mentions(wide, "b (150,0,300,100) runs out of the visible (0,0,200,100)"))
      << ::testing::PrintToString(wide);

  // A text wider than its control, measured with the window's font.
  const auto cut = FaultsOf(R"(<Window size="200,100"><Font id="0" name="WenQuanYi Zen Hei" size="14" />
      <HorizontalLayout><Label name="status" width="30" text="助手:连接中" font="0" /></HorizontalLayout></Window>)",
                            200, 100);
  EXPECT_TRUE(Mentions(cut, "status (0,0,30,100): text")) << ::testing::PrintToString(cut);

  // Two drawing controls over each other, unless one is layered on purpose.
  const char* overlap = R"(<Window size="200,100"><VerticalLayout>
      <Button name="under" float="true" pos="0,0,100,40" text="x" />
      <Button name="over" float="true" pos="50,20,150,60" text="y" /></VerticalLayout></Window>)";
  EXPECT_TRUE(Mentions(FaultsOf(overlap, 200, 100), "under (0,0,100,40) overlaps over (50,20,150,60)"));

  // A page of a tab that is not shown at first is checked once the user switches to it.
  const auto page = FaultsOf(R"(<Window size="200,100"><TabLayout name="tabs" selectedid="0">
      <VerticalLayout><Label name="first" text="a" /></VerticalLayout>
      <HorizontalLayout><Label name="second" width="300" text="b" /></HorizontalLayout></TabLayout></Window>)",
                             200, 100);
  EXPECT_TRUE(Mentions(page, "tabs page 1: second")) << ::testing::PrintToString(page);

  // A scrolling list: its rows may lie below its bottom (they scroll into view), and are held to the
  // check there; nothing outside the list is taken as under them. A list cut by its own container
  // can never scroll its end into view.
  const auto scrolled = FaultsOf(R"(<Window size="200,100"><VerticalLayout>
      <VerticalLayout name="list" height="60" vscrollbar="true">
        <Label name="row1" height="40" text="a" /><Label name="row2" height="40" text="b" />
        <HorizontalLayout height="40"><Label name="row3" width="100" text="c" />
          <Label name="row4" width="60" padding="-30,0,0,0" text="d" /></HorizontalLayout>
      </VerticalLayout>
      <Button name="below" height="40" text="x" /></VerticalLayout></Window>)",
                                 200, 100);
  EXPECT_EQ(scrolled.size(), 1u) << ::testing::PrintToString(scrolled);
  EXPECT_TRUE(Mentions(scrolled, "list scrolled by 60: row3 (0,20,100,60) overlaps row4 (70,20,130,60)"))
      << ::testing::PrintToString(scrolled);
  const auto cutList = FaultsOf(R"(<Window size="200,100"><VerticalLayout><VerticalLayout height="50">
      <VerticalLayout name="cut" height="80" vscrollbar="true"><Label height="200" text="a" /></VerticalLayout>
      </VerticalLayout></VerticalLayout></Window>)",
                                200, 100);
  EXPECT_TRUE(Mentions(cutList, "cut (0,0,200,80) runs out of the visible (0,0,200,50)"))
      << ::testing::PrintToString(cutList);

  // A picture named that cannot be read, shown or only in another state (of a hidden control too);
  // the skin's own pictures pass.
  const auto pictures = FaultsOf(R"(<Window size="200,100"><HorizontalLayout>
      <Button name="shown" width="40" normalimage="img/caption_close.png" bkimage="img/caption_min.png" />
      <Button name="disabled" width="40" disabledimage="file='img/no_such_picture.png' dest='0,0,8,8'" />
      <Option name="hidden" width="40" visible="false" selectedimage="img/no_such_mark.png" /></HorizontalLayout></Window>)",
                                 200, 100);
  EXPECT_EQ(pictures,
            (std::set<std::string>{
                "fixture: disabled (40,0,80,100) names the picture \"file='img/no_such_picture.png' "
                "dest='0,0,8,8'\", which cannot be read",
                "fixture: hidden (0,0,0,0) names the picture \"img/no_such_mark.png\", which cannot be read"}));
}

// The windows the main window and the settings window own are checked with their own classes.
bool CheckedWithItsWindow(const std::string& skin, const DuiLib::CPaintManagerUI& manager) {
  return skin == "MasterWnd.xml" || skin == "SystemWnd.xml" || manager.GetInitSize().cx == 0;
}

TEST(SkinFit, EveryPopupFitsAtItsOwnSize) {
  DuiLib::CPaintManagerUI::SetResourcePath(Utf8ToWide(SkinFolder()).c_str());
  std::set<std::string> skins;
  for (const auto& entry : std::filesystem::directory_iterator(SkinFolder()))
    if (entry.path().extension() == ".xml") skins.insert(entry.path().filename().string());
  ASSERT_FALSE(skins.empty());
  int checked = 0;
  for (const std::string& skin : skins) {
    DuiLib::CPaintManagerUI manager;
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* root = builder.Create(Utf8ToWide(skin).c_str(), nullptr, nullptr, &manager);
    ASSERT_NE(root, nullptr) << skin;
    manager.AttachDialog(root);
    if (CheckedWithItsWindow(skin, manager)) continue;
    ++checked;
    const SIZE size = manager.GetInitSize();
    for (const std::string& fault : skinfit::FindFaults(&manager, size.cx, size.cy, skin)) ADD_FAILURE() << fault;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
