// The settings window's interface fonts with the real main window: the list offers each face of its
// table that a font of this system stands for (an installed CJK family stands for the Chinese faces
// of the original platform), and the main window then draws its words in the face picked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "duilib/CComboUI.h"
#include "gdiplus/TextCanvas.h"
#include "kit/MasterWndMessages.h"
#include "system/CSystemWnd.h"

namespace {

class SystemWndFontTest : public MasterWndTest {
 protected:
  // The main window's words on a control drawn with its interface fonts, once they are drawn alike
  // twice in a row (the preview beside them keeps changing).
  std::vector<uint32_t> Words(DuiLib::CControlUI* control) {
    const RECT r = control->GetPos();
    std::vector<uint32_t> last, now;
    driver_->PumpUntil([&] {
      UpdateWindow(Hwnd());
      std::vector<uint32_t> window;
      int width = 0, height = 0;
      if (!driver_->Screenshot(Hwnd(), &window, &width, &height) || r.right > width || r.bottom > height) return false;
      now.clear();
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) now.push_back(window[static_cast<size_t>(y) * width + x]);
      const bool settled = now == last;
      last = now;
      return settled;
    });
    return now;
  }
};

TEST_F(SystemWndFontTest, EveryFaceATableFontStandsForIsOfferedAndThePickedOneIsDrawn) {
  ASSERT_TRUE(IsFontFaceAvailable(L"宋体")) << "install a CJK font (scripts/setup.sh)";
  ASSERT_TRUE(driver_->Click(L"btnSet"));
  CSystemWnd* settings = window_->GetSystemWnd();
  ASSERT_NE(settings, nullptr);
  DuiLib::CUITestDriver ui(&settings->GetPaintManager());
  ASSERT_TRUE(ui.Click(L"optSetFont"));
  auto* combo = ui.FindAs<DuiLib::CComboUI>(L"cmboFonts", L"Combo");
  ASSERT_NE(combo, nullptr);
  std::vector<std::wstring> listed, table;
  for (int i = 0; i < combo->GetCount(); ++i) listed.push_back(combo->GetItemAt(i)->GetName().GetData());
  for (const auto& face : CSystemWnd::kFonts) table.push_back(face);
  EXPECT_EQ(listed, table) << "a CJK family stands for every face of the table";

  // Words with Latin letters and digits, which a CJK family draws in its own shapes too.
  DuiLib::CControlUI* words = driver_->Find(L"GameOpt");
  ASSERT_NE(words, nullptr);
  words->SetText(L"Live 2024 直播");
  const int heiti = 1;
  ASSERT_EQ(listed.at(heiti), L"黑体");
  ASSERT_TRUE(ui.PickComboItem(L"cmboFonts", heiti));
  ASSERT_TRUE(ui.Click(L"closeBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] {
    const DuiLib::TFontInfo* info = window_->GetPaintManager().GetFontInfo(2);
    return info && info->sFontName == L"黑体";
  })) << "the main window did not take the face picked";
  const std::vector<uint32_t> picked = Words(words);

  // The same words in the family that stands for the face, and in another face.
  const std::wstring family = Utf8ToWide(FontFamilyForFace(L"黑体"));
  ASSERT_NE(family, L"黑体");
  SendMessageW(Hwnd(), UWM_SET_UI_FONT, 0, reinterpret_cast<LPARAM>(family.c_str()));
  const std::vector<uint32_t> standing = Words(words);
  SendMessageW(Hwnd(), UWM_SET_UI_FONT, 0, reinterpret_cast<LPARAM>(L"DejaVu Serif"));
  const std::vector<uint32_t> other = Words(words);
  ASSERT_FALSE(picked.empty());
  EXPECT_TRUE(picked == standing) << "the words are not drawn in " << WideToUtf8(family) << ", which stands for 黑体";
  EXPECT_FALSE(other == standing) << "the words look the same in another face: the check sees no face";
}

}  // namespace
