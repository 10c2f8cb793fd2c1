// The program's own choosers that answer the windows layer's open, save, folder and colour dialogs
// for a user: each window driven by control name on the test's X server, and one dialog call
// answered through the installed chooser end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "duilib/COptionUI.h"
#include "duilib_testing/CUITestDriver.h"
#include "shell/CColorChooserWnd.h"
#include "shell/CFileChooserWnd.h"
#include "shell/UserDialogs.h"
#include "temp_folder.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {

// The 0x80000000 bit is WS_POPUP, so these windows can be created without a parent window.
constexpr DWORD kPopup = 0x80000080;

// Gives each test its own folder of sample files, its own chooser window and a driver that clicks
// controls by name. The driver is built on the chooser's paint manager, so it must not outlive the
// window it drives.
class FileChooserTest : public ::testing::Test {
 protected:
  // Each sample file stands for one listing rule: A2.JSON for case, notes.txt for the pattern,
  // .hidden.json for hidden files, and sub/inner.json for a folder that can be entered. A test
  // that counts items depends on exactly this set.
  void SetUp() override {
    std::filesystem::create_directories(temp_ / "sub");
    temp_.Write("b.json", "{}");
    temp_.Write("a.json", "{}");
    temp_.Write("A2.JSON", "{}");
    temp_.Write("notes.txt", "x");
    temp_.Write(".hidden.json", "{}");
    temp_.Write("sub/inner.json", "{}");
    ASSERT_NE(chooser_.Create(nullptr, L"chooser", kPopup, WS_EX_TOOLWINDOW), nullptr);
    driver_ = std::make_unique<DuiLib::CUITestDriver>(&chooser_.GetPaintManager());
  }
  // The driver goes first because it points into the chooser. The window check also covers a SetUp
  // that failed before a window existed and a window that is already gone.
  void TearDown() override {
    driver_.reset();
    if (chooser_.GetHWND() && IsWindow(chooser_.GetHWND())) DestroyWindow(chooser_.GetHWND());
  }
  // Opens the chooser on the sample folder and waits until it is mapped, so that later clicks meet
  // a visible window. A failed assertion here only leaves this helper; the calling test goes on.
  void Start(CFileChooserWnd::Mode mode, bool multi, const std::wstring& name = L"") {
    CFileChooserWnd::Request request;
    request.mode = mode;
    request.title = L"打开";
    request.patterns = {L"*.json"};
    request.multiSelect = multi;
    request.folder = Utf8ToWide(temp_.path());
    request.name = name;
    chooser_.Start(request);
    ASSERT_TRUE(driver_->WaitMapped(chooser_.GetHWND()));
  }
  // Reads controls named prefix plus index from 0 until one is missing, so the result is in list
  // order. With three files, "fileItem" finds fileItem0 to fileItem2 and stops at fileItem3.
  std::vector<std::wstring> Listed(const wchar_t* prefix) {
    std::vector<std::wstring> texts;
    for (int i = 0;; ++i) {
      DuiLib::CControlUI* item = driver_->Find((prefix + std::to_wstring(i)).c_str());
      if (!item) return texts;
      texts.emplace_back(item->GetText().c_str());
    }
  }

  TempFolder temp_;
  CFileChooserWnd chooser_;
  std::unique_ptr<DuiLib::CUITestDriver> driver_;
};

TEST_F(FileChooserTest, OpenListsTheMatchingFilesAndAnswersTheChosenOnesInListOrder) {
  Start(CFileChooserWnd::Mode::kOpen, true);
  EXPECT_EQ(Listed(L"folderItem"), (std::vector<std::wstring>{L"sub"}));
  // Upper case sorts before lower case here: A2.JSON comes before a.json, although ignoring case
  // would put the dot before the 2.
  EXPECT_EQ(Listed(L"fileItem"), (std::vector<std::wstring>{L"A2.JSON", L"a.json", L"b.json"}))
      << "the pattern's files, any case, no hidden ones";
  EXPECT_FALSE(driver_->IsVisible(L"nameLayout"));
  // Nothing chosen: OK waits.
  ASSERT_TRUE(driver_->Click(L"okBtn"));
  EXPECT_FALSE(chooser_.IsDone());
  // Clicked in reverse, b.json before a.json, so that the answer below can only be right if it
  // follows the list and not the clicks.
  ASSERT_TRUE(driver_->Click(L"fileItem2"));
  ASSERT_TRUE(driver_->Click(L"fileItem1"));
  ASSERT_TRUE(driver_->Click(L"okBtn"));
  ASSERT_TRUE(chooser_.IsDone());
  EXPECT_TRUE(chooser_.IsChosen());
  EXPECT_EQ(chooser_.GetFolder(), Utf8ToWide(temp_.path()));
  EXPECT_EQ(chooser_.GetNames(), (std::vector<std::wstring>{L"a.json", L"b.json"}));
  // With false the driver waits for the window to be unmapped: an answered chooser takes itself
  // off the screen.
  EXPECT_TRUE(driver_->WaitMapped(chooser_.GetHWND(), false));
}

TEST_F(FileChooserTest, AnOpenOfOneFileKeepsOneAndFoldersAreEnteredAndLeft) {
  Start(CFileChooserWnd::Mode::kOpen, false);
  ASSERT_TRUE(driver_->Click(L"fileItem1"));
  ASSERT_TRUE(driver_->Click(L"fileItem2"));
  // Without multi-select a second click replaces the first choice instead of adding to it.
  EXPECT_FALSE(driver_->IsSelected(L"fileItem1"));
  ASSERT_TRUE(driver_->Click(L"folderItem0"));
  // Messages are pumped until the label shows the new folder, so the list read next is that of
  // sub. Its numbering starts again at fileItem0.
  ASSERT_TRUE(driver_->PumpUntil([&] { return driver_->GetText(L"folderLabel") == Utf8ToWide(temp_ / "sub"); }));
  EXPECT_EQ(Listed(L"fileItem"), (std::vector<std::wstring>{L"inner.json"}));
  ASSERT_TRUE(driver_->Click(L"upBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return chooser_.GetFolder() == Utf8ToWide(temp_.path()); }));
  ASSERT_TRUE(driver_->Click(L"cancelBtn"));
  EXPECT_TRUE(chooser_.IsDone());
  // IsDone and IsChosen differ on purpose: cancelling ends the chooser but leaves nothing chosen,
  // so a caller has to look at both.
  EXPECT_FALSE(chooser_.IsChosen());
}

TEST_F(FileChooserTest, SaveTakesTheNameBoxAndRefusesANameThatLeavesTheFolder) {
  Start(CFileChooserWnd::Mode::kSave, false, L"通用效果.json");
  EXPECT_TRUE(driver_->IsVisible(L"nameLayout"));
  EXPECT_EQ(driver_->GetText(L"nameEdit"), L"通用效果.json");
  // fileItem2 is b.json, the third file of the list, and it overwrites the proposed name.
  ASSERT_TRUE(driver_->Click(L"fileItem2"));
  EXPECT_EQ(driver_->GetText(L"nameEdit"), L"b.json") << "a listed file's name is taken into the box";
  // A path into the parent folder, a name of blanks only and the parent folder itself. Each must
  // leave the window open, since the next round types into the same box.
  for (const wchar_t* refused : {L"../x.json", L"  ", L".."}) {
    driver_->Find(L"nameEdit")->SetText(refused);
    ASSERT_TRUE(driver_->Click(L"okBtn"));
    EXPECT_FALSE(chooser_.IsDone()) << WideToUtf8(refused);
  }
  driver_->Find(L"nameEdit")->SetText(L"out.json");
  ASSERT_TRUE(driver_->Click(L"okBtn"));
  ASSERT_TRUE(chooser_.IsChosen());
  // No out.json exists in the folder: saving accepts a new name, while opening can only answer
  // listed files.
  EXPECT_EQ(chooser_.GetNames(), (std::vector<std::wstring>{L"out.json"}));
}

TEST(ColorChooserTest, AGridCellOrTheBoxesGiveTheColourWithRedInTheLowByte) {
  CColorChooserWnd chooser;
  ASSERT_NE(chooser.Create(nullptr, L"colour", kPopup, WS_EX_TOOLWINDOW), nullptr);
  DuiLib::CUITestDriver driver(&chooser.GetPaintManager());
  chooser.Start(RGB(10, 20, 30));
  ASSERT_TRUE(driver.WaitMapped(chooser.GetHWND()));
  EXPECT_EQ(driver.GetText(L"redEdit"), L"10");
  EXPECT_EQ(driver.GetText(L"greenEdit"), L"20");
  EXPECT_EQ(driver.GetText(L"blueEdit"), L"30");
  ASSERT_TRUE(driver.Click(L"colorCell2"));
  // The expected values come from the chooser's own cell function, so the test holds for whatever
  // palette it uses.
  const COLORREF cell = CColorChooserWnd::CellColor(2);
  EXPECT_EQ(driver.GetText(L"redEdit"), std::to_wstring(GetRValue(cell)));
  EXPECT_EQ(driver.GetText(L"blueEdit"), std::to_wstring(GetBValue(cell)));
  // A box without a colour value keeps the window open.
  driver.Find(L"greenEdit")->SetText(L"300");
  // 300 is above 255, the largest value a colour channel can have, so OK is refused although the
  // other two boxes are valid.
  ASSERT_TRUE(driver.Click(L"okBtn"));
  EXPECT_FALSE(chooser.IsDone());
  driver.Find(L"redEdit")->SetText(L"255");
  driver.Find(L"greenEdit")->SetText(L"128");
  driver.Find(L"blueEdit")->SetText(L"0");
  ASSERT_TRUE(driver.Click(L"okBtn"));
  ASSERT_TRUE(chooser.IsChosen());
  // Red 255 fills the low byte and green 128 the next, giving 0x80FF; blue 0 leaves the third byte
  // empty. Swapped channels would read 0xFF8000.
  EXPECT_EQ(chooser.GetColor(), 0x0080FFu);
  DestroyWindow(chooser.GetHWND());
}

// Through the dialog call: the chooser is modal (the thread's other windows wait) and Escape
// cancels it.
TEST(UserDialogsTest, TheInstalledChooserAnswersTheDialogModally) {
  CFileChooserWnd other;  // any window of the thread
  ASSERT_NE(other.Create(nullptr, L"other", kPopup, WS_EX_TOOLWINDOW), nullptr);
  const HWND otherWindow = other.GetHWND();
  Win32SetFileDialogAnswerer(&AnswerFileDialogWithChooser, nullptr);
  // Written by the user thread and read by the test thread, hence atomic.
  std::atomic<bool> otherDisabled{false};
  // GetOpenFileNameW blocks the test thread until the dialog is answered, so the user has to act
  // from a second thread.
  std::thread user([&] {
    HWND found = nullptr;
    for (int i = 0; i < 60000 && !found; ++i) {
      found = FindWindowW(L"CFileChooserWnd", L"选择");
      // A window that exists but is not shown yet counts as not found, so the key is not posted
      // before the chooser is on screen.
      if (!found || !IsWindowVisible(found)) {
        found = nullptr;
        Sleep(1);
      }
    }
    // Sampled before Escape is posted, because the other window is enabled again once the dialog
    // ends.
    otherDisabled = !IsWindowEnabled(otherWindow);
    if (found) PostMessageW(found, 0x0100, 0x1B, 0);  // Escape
  });
  std::vector<wchar_t> buffer(260, L'\0');
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  // Pairs of label and pattern, each ended by a null; the literal's own terminator is the second
  // null that closes the list.
  request.lpstrFilter = L"JSON\0*.json\0";
  request.lpstrFile = buffer.data();
  request.nMaxFile = static_cast<DWORD>(buffer.size());
  request.lpstrTitle = L"选择";
  EXPECT_FALSE(GetOpenFileNameW(&request));
  // The thread uses this function's locals by reference, so it must end before they are read or go
  // away.
  user.join();
  Win32SetFileDialogAnswerer(nullptr, nullptr);
  EXPECT_TRUE(otherDisabled);
  EXPECT_TRUE(IsWindowEnabled(otherWindow)) << "given back once the chooser is done";
  EXPECT_EQ(FindWindowW(L"CFileChooserWnd", L"选择"), nullptr) << "the chooser window is gone";
  DestroyWindow(otherWindow);
}

}  // namespace
