// The skinned windows' base: a window made from its kind, and the lookup of a skin's controls by
// name and kind.
#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "duilib/CButtonUI.h"
#include "duilib/CContainerUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CSliderUI.h"
#include "kit/CSkinnedWindow.h"
#include "kit/ControlLookup.h"
#include "win32/windows.h"

namespace {

using DuiLib::CButtonUI;
using DuiLib::CContainerUI;
using DuiLib::CControlUI;
using DuiLib::CLabelUI;
using DuiLib::COptionUI;

template <class T>
T* Named(T* control, const wchar_t* name) {
  control->SetName(name);
  return control;
}

// Two pages under one root: each holds an "item", a button in the first and a label in the second.
struct TwoPages {
  DuiLib::CPaintManagerUI manager;
  CContainerUI* root = new CContainerUI;
  CContainerUI* first = Named(new CContainerUI, L"first");
  CContainerUI* second = Named(new CContainerUI, L"second");
  CButtonUI* firstItem = Named(new CButtonUI, L"item");
  CLabelUI* secondItem = Named(new CLabelUI, L"item");
  TwoPages() {
    first->Add(firstItem);
    second->Add(secondItem);
    root->Add(first);
    root->Add(second);
    manager.AttachDialog(root);
  }
};

TEST(FindControlAs, GivesTheControlOnlyWhenItIsOfTheKindAsked) {
  TwoPages pages;
  // The first "item" is a button, so also a label; it is not an option, and the lookup says so
  // rather than handing the button back as one.
  EXPECT_EQ(FindControlAs<CButtonUI>(pages.manager, L"item"), pages.firstItem);
  EXPECT_EQ(FindControlAs<CLabelUI>(pages.manager, L"item"), pages.firstItem);
  EXPECT_EQ(FindControlAs<CControlUI>(pages.manager, L"item"), pages.firstItem);
  EXPECT_EQ(FindControlAs<COptionUI>(pages.manager, L"item"), nullptr);
  EXPECT_EQ(FindControlAs<CControlUI>(pages.manager, L"missing"), nullptr);
  // Asked again, a refused lookup still refuses (it is logged only once).
  EXPECT_EQ(FindControlAs<COptionUI>(pages.manager, L"item"), nullptr);
  EXPECT_EQ(FindControlAs<CControlUI>(static_cast<DuiLib::CPaintManagerUI*>(nullptr), L"item"), nullptr);
}

TEST(FindControlAs, InsideAPageFindsThatPagesControlOfTheName) {
  TwoPages pages;
  EXPECT_EQ(FindControlAs<CLabelUI>(&pages.manager, pages.second, L"item"), pages.secondItem);
  // The second page's "item" is a plain label, not a button; the first page's button is not its.
  EXPECT_EQ(FindControlAs<CButtonUI>(&pages.manager, pages.second, L"item"), nullptr);
  EXPECT_EQ(FindControlAs<CButtonUI>(&pages.manager, pages.first, L"item"), pages.firstItem);
  EXPECT_EQ(FindControlAs<CControlUI>(&pages.manager, nullptr, L"item"), nullptr);
}

// The quiet lookup, for rows a page builds only in some modes: a row not built yet is no fault and
// leaves no log line, while a control of another kind is still reported, as the loud lookup does.
TEST(FindControlIfBuilt, IsSilentOnlyAboutAControlThatIsNotThere) {
  TwoPages pages;
  settings_test::LogCapture log;
  EXPECT_EQ(FindControlIfBuilt<CButtonUI>(&pages.manager, pages.first, L"rowNotBuiltYet"), nullptr);
  EXPECT_EQ(FindControlIfBuilt<CButtonUI>(&pages.manager, pages.first, L"item"), pages.firstItem);
  EXPECT_FALSE(log.Contains("rowNotBuiltYet"));
  EXPECT_EQ(FindControlIfBuilt<DuiLib::CSliderUI>(&pages.manager, pages.second, L"item"), nullptr);
  EXPECT_TRUE(log.Contains("skin control item/")) << "a control of another kind is a fault";
  EXPECT_EQ(FindControlAs<CButtonUI>(&pages.manager, pages.first, L"rowLookedUpLoudly"), nullptr);
  EXPECT_TRUE(log.Contains("skin control rowLookedUpLoudly/"));
}

class ConfirmWindow : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"CancelGameWnd.xml", L"SkinnedWindowTestConfirm", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  explicit ConfirmWindow(HWND owner) : CSkinnedWindow(kKind, owner) {}
  ~ConfirmWindow() override {
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }
};

TEST(CSkinnedWindow, IsMadeAsItsKindSaysAndLooksUpItsSkinsControlsByKind) {
  const HWND owner = reinterpret_cast<HWND>(0x1234);
  ConfirmWindow window(owner);
  EXPECT_EQ(window.GetOwnerWindow(), owner);
  const HWND made = window.Create(nullptr, L"confirm", RECT{10, 20, 110, 70});
  ASSERT_NE(made, nullptr) << window.GetSkinError();
  EXPECT_EQ(GetWindowLongPtrW(made, GWL_STYLE) & (WS_POPUP | WS_CHILD), static_cast<LONG_PTR>(WS_POPUP));
  EXPECT_TRUE(GetWindowLongPtrW(made, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  RECT placed{};
  GetWindowRect(made, &placed);
  EXPECT_EQ(placed.left, 10);
  EXPECT_EQ(placed.top, 20);

  EXPECT_NE(window.Control<CButtonUI>(L"closeGameBtnCue"), nullptr);
  EXPECT_NE(window.Control<CLabelUI>(L"CloseGameLabel"), nullptr);
  EXPECT_NE(window.Control(L"noCloseGameBtn"), nullptr);
  // The label is no button, and a name the skin lacks gives nothing.
  EXPECT_EQ(window.Control<CButtonUI>(L"CloseGameLabel"), nullptr);
  EXPECT_EQ(window.Control<CButtonUI>(L"noSuchButton"), nullptr);

  window.SetOwnerWindow(nullptr);
  EXPECT_EQ(window.GetOwnerWindow(), nullptr);
}

}  // namespace
