// The custom controls: the shortening button, the tiles with their close buttons, and the window
// host of the preview's skin.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CButtonLayoutUI.h"
#include "CButtonUIEx.h"
#include "COptionLayoutUI.h"
#include "CWndUI.h"
#include "gdiplus/GdiText.h"

namespace {

// The width the button counts for a text: measured, then rounded up to a multiple of 4.
int Counted(const std::wstring& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  DeleteDC(dc);
  return (size.cx + 3) / 4 * 4;
}

}  // namespace

TEST(CButtonUIEx, TextOverTheLimitShowsShortenedWhileTextAndTooltipKeepItWhole) {
  const std::wstring text = L"Applause and cheers";
  struct Case {
    const char* name;
    int limit;
  } cases[] = {{"a limit well below the text", Counted(L"Applause") + 2},
               {"a limit one step below the text", Counted(text) - 4},
               {"a limit below two dots and one character", Counted(L"A..") - 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CButtonUIEx button(nullptr, c.limit);
    button.SetText(text.c_str());
    EXPECT_EQ(button.GetText(), text);
    EXPECT_EQ(button.GetToolTip(), text);
    const std::wstring shown = button.GetShownText();
    ASSERT_GE(shown.size(), 2u);
    ASSERT_EQ(shown.substr(shown.size() - 2), L"..");
    const std::wstring prefix = shown.substr(0, shown.size() - 2);
    EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
    // The longest prefix that fits: one more character would not.
    if (!prefix.empty()) {
      EXPECT_LE(Counted(shown), c.limit);
    }
    EXPECT_GT(Counted(text.substr(0, prefix.size() + 1) + L".."), c.limit);
  }
}

TEST(CButtonUIEx, TextThatFitsAtTheLimitAfterRoundingShowsWhole) {
  const std::wstring text = L"Drums";
  for (int limit : {Counted(text), Counted(text) + 7}) {
    CButtonUIEx button(nullptr, limit);
    button.SetText(text.c_str());
    EXPECT_EQ(button.GetShownText(), text);
    EXPECT_EQ(button.GetText(), text);
  }
}

TEST(CustomTiles, TilesAndTheirCloseButtonsHaveTheirSizes) {
  // The toolkit owns the tiles once they are in a container; here the test owns them.
  auto tile = std::make_unique<CButtonLayoutUI>(80, 80, L"2,2,0,0");
  EXPECT_EQ(tile->GetFixedWidth(), 88);
  EXPECT_EQ(tile->GetFixedHeight(), 88);
  EXPECT_EQ(tile->GetPadding().left, 2);
  tile->ShowCloseButton(true);  // nothing to place before the button exists
  EXPECT_EQ(tile->GetCloseButton(), nullptr);
  tile->CreateButton(nullptr, 3);
  ASSERT_EQ(tile->GetCount(), 2);
  CButtonUIEx* button = tile->GetButton();
  ASSERT_EQ(tile->GetItemAt(0), button);
  EXPECT_STREQ(button->GetCustomAttribute(L"controltype"), L"button");
  EXPECT_EQ(button->GetNormalImage(), L"img/btn_audio_effect_normal_3.png");
  EXPECT_EQ(button->GetHotImage(), L"img/btn_audio_effect_hot_3.png");
  DuiLib::CButtonUI* close = tile->GetCloseButton();
  ASSERT_EQ(tile->GetItemAt(1), close);
  EXPECT_STREQ(close->GetCustomAttribute(L"controltype"), L"closebutton");
  EXPECT_FALSE(close->IsVisible());

  tile->SetPos(RECT{100, 200, 188, 288}, false);
  const RECT inner = button->GetPos();
  tile->ShowCloseButton(true);
  const RECT r = close->GetPos();
  EXPECT_TRUE(close->IsVisible());
  EXPECT_EQ(r.right - r.left, 16);
  EXPECT_EQ(r.bottom - r.top, 16);
  // Over the inner button's top-right corner: 12 pixels over it, 4 outside, each way.
  EXPECT_EQ(inner.right - r.left, 12);
  EXPECT_EQ(r.right - inner.right, 4);
  EXPECT_EQ(r.bottom - inner.top, 12);
  EXPECT_EQ(inner.top - r.top, 4);
  // A layout pass keeps it there.
  tile->SetPos(RECT{100, 200, 188, 288}, false);
  EXPECT_EQ(close->GetPos().left, r.left);
  EXPECT_EQ(close->GetPos().top, r.top);
  tile->ShowCloseButton(false);
  EXPECT_FALSE(close->IsVisible());

  // The text goes to the inner button and is shortened there; the name tags every child.
  tile->SetText(L"A rather long sound name");
  EXPECT_EQ(button->GetText(), L"A rather long sound name");
  EXPECT_NE(button->GetShownText(), button->GetText());
  tile->SetName(L"sound7");
  EXPECT_EQ(button->GetTag(), reinterpret_cast<UINT_PTR>(tile.get()));
  EXPECT_EQ(close->GetTag(), reinterpret_cast<UINT_PTR>(tile.get()));

  auto plain = std::make_unique<CButtonLayoutUI>(40, 30, nullptr);
  plain->CreateButton(nullptr, 0);
  EXPECT_EQ(plain->GetButton()->GetNormalImage(), L"img/btn_audio_effect_normal.png");
}

TEST(CustomTiles, OptionTileSelectsOnlyOnceBuilt) {
  auto tile = std::make_unique<COptionLayoutUI>(60, 60);
  EXPECT_FALSE(tile->IsSelected());
  tile->Selected(true, false);
  EXPECT_FALSE(tile->IsSelected());
  tile->SetText(L"ignored");
  tile->BuildElement();
  ASSERT_EQ(tile->GetCount(), 3);  // picture, caption, close button
  EXPECT_EQ(tile->GetItemAt(0), tile->GetOption());
  EXPECT_EQ(tile->GetItemAt(1), tile->GetCaption());
  EXPECT_EQ(tile->GetOption()->GetFixedWidth(), 60);
  EXPECT_EQ(tile->GetOption()->GetPadding().left, 4);
  EXPECT_EQ(tile->GetOption()->GetPadding().top, 4);
  tile->Selected(true, false);
  EXPECT_TRUE(tile->IsSelected());
  tile->SetText(L"Sparkles");
  tile->SetToolTip(L"Sparkles tip");
  EXPECT_EQ(tile->GetCaption()->GetText(), L"Sparkles");
  EXPECT_EQ(tile->GetOption()->GetToolTip(), L"Sparkles tip");
  tile->SetElementHeight(50);
  EXPECT_EQ(tile->GetOption()->GetFixedHeight(), 50);
}

TEST(CWndUI, WithoutAHostedWindowOnlyTheControlChanges) {
  CWndUI host;
  host.SetPos(RECT{1, 2, 30, 40}, false);
  EXPECT_EQ(host.GetPos().right, 30);
  host.SetInternVisible(false);
  EXPECT_FALSE(host.IsVisible());
  EXPECT_EQ(host.GetHostedWindow(), nullptr);
}
