// The small pop-ups and cues, each created hidden as the main window creates it, owned by a window
// of the test's own that records what they post; driven by control name on the test's X server.
// The recording context menu is opened through the main window's message; the subtitle page's palette and
// template picker store what is picked in the settings store.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <json/json.h>

#include <cwchar>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MasterWndFixture.h"
#include "core/SeedDataFolder.h"
#include "core/TextConvert.h"
#include "devices/CDevManagerTab.h"
#include "duilib/CMenuWnd.h"
#include "duilib/COptionUI.h"
#include "duilib_testing/CUITestDriver.h"
#include "edition.h"
#include "effects/CDrawingBoardWnd.h"
#include "effects/CSubtitleTemplateWnd.h"
#include "kit/COptionLayoutUI.h"
#include "kit/CVolumeSliderWnd.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectsDepository.h"
#include "protocol/WindowMessages.h"
#include "shell/CFileInformationWnd.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CMessageBoxWnd.h"
#include "shell/CShowRecordTimer.h"
#include "shell/CamTakePhotoWnd.h"
#include "shell/FileExitCueWnd.h"
#include "win32/color_dialog.h"
#include "win32/windows.h"

using DuiLib::CUITestDriver;

namespace {

// Windows virtual-key codes, used both for PressKey and as the wParam of the key messages handed
// to MessageHandler.
constexpr UINT kEscape = 0x1B, kReturn = 0x0D, kSpace = 0x20;

// A top-level window that keeps the program's messages posted to it.
class Owner {
 public:
  // lParam is dropped, as no test compares it; a test that needs it must add a field here and fill
  // it in Proc.
  struct Posted {
    UINT msg;
    WPARAM wParam;
  };
  Owner() {
    // A window class name can be registered once per process, while every test builds its own
    // Owner. The static initialiser therefore runs for the first Owner and later ones reuse the
    // class.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &Owner::Proc;
      wc.lpszClassName = L"SmallWindowsOwner";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // Passing this as the creation parameter lets Proc find the object while CreateWindowExW is
    // still running, before hwnd_ is set. The window keeps that address, so an Owner must not be
    // copied or moved.
    hwnd_ = CreateWindowExW(0, L"SmallWindowsOwner", L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                            nullptr, nullptr, this);
  }
  // The window goes in the destructor's body, while the members are still alive, so a message sent
  // during DestroyWindow can still be appended to posted.
  ~Owner() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  std::vector<Posted> posted;

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the creation parameter. A message that arrives before it finds null in
    // GWLP_USERDATA and goes straight to DefWindowProcW.
    if (msg == WM_NCCREATE) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Keeps messages from 0x400 (WM_USER) up to 0x4FF and leaves out system traffic such as
    // painting at 0x0F. That is what lets tests compare posted.size() with an exact count.
    if (self && msg >= 0x400 && msg < 0x500) self->posted.push_back({msg, wParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  HWND hwnd_ = nullptr;
};

// Destroys the windows it was given before their objects go (declared after them).
struct Closer {
  // Locals are destroyed in reverse order, so a Closer declared after the window objects runs
  // first and each handle is destroyed while its C++ object can still receive the closing
  // messages.
  std::vector<HWND> windows;
  ~Closer() {
    for (HWND h : windows) DestroyWindow(h);
  }
};

// Creates a pop-up as the main window does: hidden, a tool window, owned by owner.
template <class W>
void CreateHidden(W& window, HWND owner, Closer& closer) {
  // ASSERT_NE needs a function returning void, so the handle goes out through closer. A failed
  // creation returns here with the skin's error text, and no null handle enters the list.
  ASSERT_NE(window.Create(owner, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0), nullptr) << window.GetSkinError();
  closer.windows.push_back(window.GetHWND());
}

bool Shown(DuiLib::CWindowWnd& w) { return IsWindowVisible(w.GetHWND()) != FALSE; }

// Shows the window and waits until it is laid out, so a control can be clicked where it is.
bool Open(DuiLib::WindowImplBase& w, CUITestDriver& driver, const wchar_t* control) {
  ::ShowWindow(w.GetHWND(), SW_SHOW);
  // The control's right edge is 0 until the first layout, so a positive value means it has a place
  // that can be clicked. Find is tested first because the control may be absent.
  return driver.PumpUntil([&] { return driver.Find(control) && driver.Find(control)->GetPos().right > 0; });
}

class SmallWindowsTest : public ::testing::Test {
 protected:
  // A fixture member outlives the locals of the test body, so the pop-ups are destroyed by their
  // Closer before the window that owns them.
  Owner owner_;
};

// Tick shows the count it finds and then advances it, so the text trails GetSeconds by one. The
// loops below stop at the wanted second and one more Tick puts that second on the label.
TEST_F(SmallWindowsTest, RecordTimerShowsHoursMinutesAndSecondsFromItsFirstTick) {
  CShowRecordTimer timer;
  Closer closer;
  CreateHidden(timer, owner_.hwnd(), closer);
  CUITestDriver driver(&timer.GetPaintManager());
  timer.Reset();
  // Reset writes the bare time; the recording prefix appears with the first Tick.
  EXPECT_EQ(driver.GetText(L"labelTimerShow"), L"00:00:00");
  timer.Tick();
  EXPECT_EQ(driver.GetText(L"labelTimerShow"), L"正在录制:00:00:00");
  while (timer.GetSeconds() < 3725) timer.Tick();
  // The count is 3725 here, which is 3600 + 2 * 60 + 5, so this tick shows 01:02:05 and moves on
  // to 3726.
  timer.Tick();
  EXPECT_EQ(driver.GetText(L"labelTimerShow"), L"正在录制:01:02:05");
  // Past 99 hours the hours take three digits.
  while (timer.GetSeconds() < 100 * 3600 + 1) timer.Tick();
  // 100 * 3600 + 1 is 360001 seconds, shown as 100:00:01, so the hours neither wrap nor get cut to
  // two digits.
  timer.Tick();
  EXPECT_EQ(driver.GetText(L"labelTimerShow"), L"正在录制:100:00:01");
  // Resetting in the middle of a count must clear the seconds as well as the label; the next tick
  // would otherwise go on from 360002.
  timer.Reset();
  timer.Tick();
  EXPECT_EQ(driver.GetText(L"labelTimerShow"), L"正在录制:00:00:00");
}

TEST_F(SmallWindowsTest, ConfirmationBoxAnswersByModeAndReenablesItsOwner) {
  CMessageBoxWnd box(owner_.hwnd());
  Closer closer;
  CreateHidden(box, owner_.hwnd(), closer);
  CUITestDriver driver(&box.GetPaintManager(), CUITestDriver::Input::kXTest);
  ASSERT_TRUE(driver.IsReady());
  struct Case {
    int mode;
    const wchar_t* button;
    bool hides, enablesOwner, posts;
  };
  // In mode 1 both buttons close the box and release the owner, but just the first reports back.
  // Mode 0 closes without touching the owner, and mode 2 ignores both clicks, so the box stays up.
  const Case cases[] = {
      {1, L"closeLianmaiBtnCue", true, true, true},    {1, L"noCloseLianmaiBtn", true, true, false},
      {0, L"closeLianmaiBtnCue", true, false, false},  {0, L"noCloseLianmaiBtn", true, false, false},
      {2, L"closeLianmaiBtnCue", false, false, false}, {2, L"noCloseLianmaiBtn", false, false, false},
  };
  for (const Case& c : cases) {
    // The name's length tells the buttons apart in a failure message: 18 for closeLianmaiBtnCue,
    // 17 for noCloseLianmaiBtn.
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << std::wstring(c.button).size());
    // Owner keeps appending, so a message from the previous row would break the exact count
    // checked below.
    owner_.posted.clear();
    // The 18 is a payload for the box to carry: it must come back as the wParam of the
    // confirmation message.
    box.SetMode(c.mode, 18);
    // Needed in each pass: the mode 1 rows leave the owner enabled, and the mode 0 rows could then
    // not show that the box leaves it disabled.
    EnableWindow(owner_.hwnd(), FALSE);  // as the owner does before a question in mode 1
    ASSERT_TRUE(Open(box, driver, c.button));
    ASSERT_TRUE(driver.Click(c.button));
    driver.Pump();  // the click was handled; what it posted runs now
    EXPECT_EQ(!Shown(box), c.hides);
    EXPECT_EQ(IsWindowEnabled(owner_.hwnd()) != FALSE, c.enablesOwner);
    if (c.posts) {
      // A fatal check, because indexing posted[0] in an empty vector would be undefined behaviour.
      ASSERT_EQ(owner_.posted.size(), 1u);
      EXPECT_EQ(owner_.posted[0].msg, UWM_DELETE_EFFECT_CONFIRMED);
      EXPECT_EQ(owner_.posted[0].wParam, 18u);
    } else {
      EXPECT_TRUE(owner_.posted.empty());
    }
    ::ShowWindow(box.GetHWND(), SW_HIDE);
  }
  // The last rows, in mode 2, leave the owner disabled, so it is enabled again before the windows
  // are torn down.
  EnableWindow(owner_.hwnd(), TRUE);
}

// Escape hides the cues, the file tip and the volume pop-up, never the two that ask or report;
// Return and Space hide none.
TEST_F(SmallWindowsTest, EscapeHidesOnlyTheWindowsThatMayBeDismissed) {
  CamTakePhotoWnd cue;
  FileExitCueWnd missing;
  CFileInformationWnd info;
  CVolumeSliderWnd volume;
  CMessageBoxWnd box(owner_.hwnd());
  CLiveEffectErrorWnd error(owner_.hwnd());
  Closer closer;
  CreateHidden(cue, owner_.hwnd(), closer);
  CreateHidden(missing, owner_.hwnd(), closer);
  CreateHidden(info, owner_.hwnd(), closer);
  CreateHidden(volume, owner_.hwnd(), closer);
  CreateHidden(box, owner_.hwnd(), closer);
  CreateHidden(error, owner_.hwnd(), closer);
  struct Case {
    DuiLib::WindowImplBase* window;
    bool escapeHides;
  };
  const Case cases[] = {{&cue, true}, {&missing, true}, {&info, true}, {&volume, true}, {&box, false}, {&error, false}};
  for (const Case& c : cases) {
    // The row's index, from 0 for cue to 5 for error, identifies the window in a failure message.
    SCOPED_TRACE(testing::Message() << std::string(c.window->GetSkinError()) << " class " << (&c - cases));
    CUITestDriver driver(&c.window->GetPaintManager());
    ::ShowWindow(c.window->GetHWND(), SW_SHOW);
    // Return and Space come before Escape because Escape hides four of the six windows, after
    // which their staying visible could no longer be checked.
    for (UINT key : {kReturn, kSpace}) {
      driver.PressKey(key);
      EXPECT_TRUE(Shown(*c.window));
    }
    driver.PressKey(kEscape);
    driver.Pump();
    EXPECT_EQ(!Shown(*c.window), c.escapeHides);
    ::ShowWindow(c.window->GetHWND(), SW_HIDE);
  }
}

// The pop-ups' key filter takes the dialog keys and the key value 260 on key-down only, and leaves
// every other key to the window.
TEST_F(SmallWindowsTest, KeyFilterTakesTheDialogKeysAndTheValue260Only) {
  CamTakePhotoWnd cue;
  CFileInformationWnd info;
  CVolumeSliderWnd volume;
  Closer closer;
  CreateHidden(cue, owner_.hwnd(), closer);
  CreateHidden(info, owner_.hwnd(), closer);
  CreateHidden(volume, owner_.hwnd(), closer);
  // The values of WM_KEYDOWN and WM_KEYUP.
  constexpr UINT kKeyDown = 0x0100, kKeyUp = 0x0101;
  struct Key {
    UINT msg;
    WPARAM key;
    bool taken;
  };
  // The neighbours 259 and 261 show that 260 is matched exactly and not as part of a range, and
  // its key-up row shows that the message counts as well as the key. 0x12 is the Alt key.
  const Key keys[] = {{kKeyDown, 260, true},    {kKeyDown, kReturn, true}, {kKeyDown, 0x12, true},
                      {kKeyDown, kSpace, true}, {kKeyUp, 260, false},      {kKeyDown, 259, false},
                      {kKeyDown, 261, false},   {kKeyDown, 'A', false}};
  // The casts give the three pointers one common type, without which the braced list has no
  // element type to deduce.
  for (DuiLib::WindowImplBase* window :
       {static_cast<DuiLib::WindowImplBase*>(&cue), static_cast<DuiLib::WindowImplBase*>(&info),
        static_cast<DuiLib::WindowImplBase*>(&volume)}) {
    for (const Key& k : keys) {
      SCOPED_TRACE(testing::Message() << "message " << k.msg << " key " << k.key);
      // Starting from false makes a filter that leaves the flag alone count as not taking the key.
      // MessageHandler is called directly, so the windows need not be shown or hold the focus.
      bool handled = false;
      window->MessageHandler(k.msg, k.key, 0, handled);
      EXPECT_EQ(handled, k.taken);
    }
  }
}

TEST_F(SmallWindowsTest, CuesShowTheirTextsAndTheirCloseButtonsOnlyHide) {
  CamTakePhotoWnd cue;
  FileExitCueWnd missing;
  Closer closer;
  CreateHidden(cue, owner_.hwnd(), closer);
  CreateHidden(missing, owner_.hwnd(), closer);
  // Both texts are set while the windows are still hidden, so the checks after Open also show that
  // the first show does not reset them.
  cue.SetCueText(L"摄像头已打开");
  missing.SetMissingFileText();
  struct Case {
    DuiLib::WindowImplBase* window;
    const wchar_t* label;
    const wchar_t* text;
    const wchar_t* close;
  };
  const Case cases[] = {{&cue, L"camOpenCueLabel", L"摄像头已打开", L"cueOpenCam"},
                        {&missing, L"fileEisxtLabelUI", L"文件不存在了", L"fileExitCueBtn"}};
  for (const Case& c : cases) {
    CUITestDriver driver(&c.window->GetPaintManager(), CUITestDriver::Input::kXTest);
    ASSERT_TRUE(driver.IsReady());
    ASSERT_TRUE(Open(*c.window, driver, c.close));
    EXPECT_EQ(driver.GetText(c.label), c.text);
    ASSERT_TRUE(driver.Click(c.close));
    ASSERT_TRUE(driver.PumpUntil([&] { return !Shown(*c.window); }));
    // Hidden, not destroyed: the next show finds the same text.
    EXPECT_TRUE(IsWindow(c.window->GetHWND()));
    EXPECT_EQ(driver.GetText(c.label), c.text);
  }
  // Checked after both windows are closed: a cue reports nothing to its owner, unlike the
  // confirmation box and the error tip.
  EXPECT_TRUE(owner_.posted.empty());
}

TEST_F(SmallWindowsTest, FileTipShowsTheTimeOnlyWhenThereIsOne) {
  CFileInformationWnd info;
  Closer closer;
  CreateHidden(info, owner_.hwnd(), closer);
  CUITestDriver driver(&info.GetPaintManager());
  info.SetFileTimes(L"2026-12-14", L"00:03:20");
  EXPECT_EQ(driver.GetText(L"fileDateLabel"), L"2026-12-14");
  EXPECT_EQ(driver.GetText(L"fileTimeLabel"), L"00:03:20");
  EXPECT_TRUE(driver.Find(L"fileTimeLabel")->IsVisible());
  EXPECT_TRUE(driver.Find(L"timeLabel")->IsVisible());
  info.SetFileTimes(nullptr, nullptr);
  EXPECT_EQ(driver.GetText(L"fileDateLabel"), L"2026-12-14");  // a null date changes nothing
  // Without a time, both the value and its caption timeLabel must go, or the tip would show a
  // caption with nothing beside it.
  EXPECT_FALSE(driver.Find(L"fileTimeLabel")->IsVisible());
  EXPECT_FALSE(driver.Find(L"timeLabel")->IsVisible());
}

TEST_F(SmallWindowsTest, ErrorTipShowsHtmlTextsAndTellsItsOwnerWhenClosed) {
  CLiveEffectErrorWnd error(owner_.hwnd());
  Closer closer;
  CreateHidden(error, owner_.hwnd(), closer);
  CUITestDriver driver(&error.GetPaintManager(), CUITestDriver::Input::kXTest);
  ASSERT_TRUE(driver.IsReady());
  error.SetTexts(L"特效加载失败", L"错误码: 7");
  // SetTexts wraps each text in a font tag, and GetText returns the raw string with that tag.
  // Tests that look for the plain words therefore search within the text instead of comparing it
  // whole.
  EXPECT_EQ(driver.GetText(L"liveEffectErrorLabel"), L"<f 1>特效加载失败</f>");
  EXPECT_EQ(driver.GetText(L"liveEffectErrorCodeLabel"), L"<f 1>错误码: 7</f>");
  ASSERT_TRUE(Open(error, driver, L"liveEffectErrorBtn"));
  ASSERT_TRUE(driver.Click(L"liveEffectErrorBtn"));
  // The post is what is waited for; by the time it reaches the owner the tip must already be
  // hidden, which the next check reads without more pumping.
  ASSERT_TRUE(driver.PumpUntil([&] { return !owner_.posted.empty(); }));
  EXPECT_FALSE(Shown(error));
  ASSERT_EQ(owner_.posted.size(), 1u);
  EXPECT_EQ(owner_.posted[0].msg, UWM_LIVE_EFFECT_ERROR_CLOSED);
  EXPECT_EQ(owner_.posted[0].wParam, 0u);
}

// Keeps the reported values in order, so a test can check the sequence as well as the last value.
struct VolumeLog : CVolumeEventHandler {
  std::vector<int> values;
  void OnVolumeChanged(int value) override { values.push_back(value); }
};

TEST_F(SmallWindowsTest, VolumeMuteRestoresTheLevelAndDraggingReportsEveryValue) {
  CVolumeSliderWnd volume;
  Closer closer;
  CreateHidden(volume, owner_.hwnd(), closer);
  VolumeLog log;
  volume.SetEventHandler(&log);
  CUITestDriver driver(&volume.GetPaintManager(), CUITestDriver::Input::kXTest);
  ASSERT_TRUE(driver.IsReady());
  // Colour-keyed white, the rest at alpha 200.
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(volume.GetHWND(), &key, &alpha, &flags));
  EXPECT_EQ(key, RGB(255, 255, 255));
  // 200 out of 255 leaves the pop-up about 78 percent opaque wherever the colour key does not cut
  // it out.
  EXPECT_EQ(alpha, 200);
  EXPECT_TRUE(flags & LWA_COLORKEY);

  volume.SetValue(40);
  EXPECT_TRUE(log.values.empty());  // setting the value tells nobody
  EXPECT_EQ(driver.Find(L"Volume_Slider")->GetToolTip(), L"40");
  // Muting reports 0 and unmuting reports the level held before it. From 40 the handler therefore
  // receives 0 and then 40, and the slider ends at 40 again.
  volume.SetMuted(true);
  volume.SetMuted(false);
  EXPECT_EQ(log.values, (std::vector<int>{0, 40}));
  EXPECT_EQ(driver.GetValue(L"Volume_Slider"), 40);

  // Drops the two mute reports, so that the count below comes from the drag alone.
  log.values.clear();
  ASSERT_TRUE(Open(volume, driver, L"Volume_Slider"));
  ASSERT_TRUE(driver.DragSlider(L"Volume_Slider", 80));
  driver.Pump();
  ASSERT_GE(log.values.size(), 2u);  // the values on the way, then the one released
  // Compared with the slider's own value and not with 80, so the check holds whichever value the
  // drag ends on.
  EXPECT_EQ(log.values.back(), driver.GetValue(L"Volume_Slider"));
  EXPECT_EQ(driver.Find(L"Volume_Slider")->GetToolTip(), std::to_wstring(log.values.back()));
}

// Leaving the volume pop-up hides it, except downwards into the button it opened from. The real
// pointer enters (the window asks to hear of the leave), then moves out.
int g_volumeLeaves = 0;
// The procedure that CountLeaves replaces. It is a global because a window procedure is a plain
// function and cannot capture the test's locals.
WNDPROC g_volumeProc = nullptr;
// Counts the leave and then forwards it. Both happen within one dispatch, so once a pumping test
// sees the new count, the window has already decided whether to hide.
LRESULT CountLeaves(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSELEAVE) ++g_volumeLeaves;
  return g_volumeProc(hwnd, msg, wParam, lParam);
}

TEST_F(SmallWindowsTest, VolumePopUpHidesWhenThePointerLeavesItSidewaysOrUpwards) {
  CVolumeSliderWnd volume;
  Closer closer;
  CreateHidden(volume, owner_.hwnd(), closer);
  CUITestDriver driver(&volume.GetPaintManager(), CUITestDriver::Input::kXTest);
  ASSERT_TRUE(driver.IsReady());
  // A connection of the test's own, for moving the pointer to screen positions that lie outside
  // the pop-up.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // SWP_NOSIZE makes the two zeros for the size be ignored. The position leaves room on the screen
  // for the moves above and beside the window, and rc must be read after it.
  SetWindowPos(volume.GetHWND(), HWND_TOPMOST, 400, 300, 0, 0, SWP_NOSIZE);
  // SetWindowLongPtrW returns the former procedure, which CountLeaves needs in order to pass
  // messages on.
  g_volumeProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(volume.GetHWND(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountLeaves)));
  RECT rc{};
  GetWindowRect(volume.GetHWND(), &rc);
  const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
  // Targets in screen pixels. With the top edge at 300 the last one is at y 270, above the window;
  // the first is 6 pixels below the bottom edge and is the one that keeps the pop-up open.
  const struct {
    POINT to;
    bool staysOpen;
  } cases[] = {{{cx, rc.bottom + 6}, true}, {{rc.right + 30, cy}, false}, {{cx, rc.top - 30}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to.y);
    // Opened again in each pass, since a sideways leave hides the window.
    ASSERT_TRUE(Open(volume, driver, L"Volume_Slider"));
    // The X server sends pointer events to mapped windows, so the pointer must not move in before
    // the mapping is done.
    ASSERT_TRUE(driver.WaitMapped(volume.GetHWND(), true, 60000));
    ASSERT_TRUE(driver.MoveTo(POINT{(rc.right - rc.left) / 2, (rc.bottom - rc.top) / 2}));
    // Read after the pointer has entered, so that a leave from the previous pass is not taken for
    // this one.
    const int before = g_volumeLeaves;
    // Screen -1 means the screen the pointer is on, and CurrentTime, which is 0, means no delay.
    XTestFakeMotionEvent(display, -1, c.to.x, c.to.y, CurrentTime);
    // Flushes the request and waits until the server has processed it; without this the motion
    // could stay in the client's buffer.
    XSync(display, False);
    // Waits for the leave and not for the hiding, because in the first case nothing hides and
    // there would be no event to wait for.
    ASSERT_TRUE(driver.PumpUntil([&] { return g_volumeLeaves > before; }, 60000));
    EXPECT_EQ(Shown(volume), c.staysOpen);
  }
  XCloseDisplay(display);
}

// The recording context menu opens through the main window's message at the selected recording's
// click point turned into screen pixels; each item closes it and posts its message to the main window.
class RecordMenuTest : public MasterWndTest {};

TEST_F(RecordMenuTest, OpensAtTheClickPointAndEachItemClosesIt) {
  for (const wchar_t* item : {L"menu_Open", L"menu_Delete", L"menu_Mark"}) {
    SCOPED_TRACE(std::wstring(item).size());
    PostMessageW(Hwnd(), UWM_SHOW_RECORD_MENU, 0, 0);
    // Looked up anew in each pass, as each menu is a new window. It stays null until the posted
    // message has been handled.
    HWND menu = nullptr;
    ASSERT_TRUE(driver_->PumpUntil([&] {
      menu = FindWindowW(L"MenuWnd", nullptr);
      return menu && IsWindowVisible(menu);
    }));
    POINT expected = window_->GetDevTab()->GetSelectedRecord().ptMouse;
    ClientToScreen(Hwnd(), &expected);
    RECT rc{};
    GetWindowRect(menu, &rc);
    EXPECT_EQ(rc.left, expected.x);
    EXPECT_EQ(rc.top, expected.y);
    // The user data holds a CWindowWnd pointer, so it is first cast back to exactly that type;
    // dynamic_cast then checks that the object really is a CMenuWnd.
    auto* window =
        dynamic_cast<DuiLib::CMenuWnd*>(reinterpret_cast<DuiLib::CWindowWnd*>(GetWindowLongPtrW(menu, GWLP_USERDATA)));
    ASSERT_NE(window, nullptr);
    // The menu deletes itself with its paint manager when an item is chosen, so no driver attaches to
    // it: the real pointer clicks the item where it lies over the main window.
    DuiLib::CControlUI* control = window->GetPaintManager().FindControl(item);
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(driver_->PumpUntil([&] { return control->GetPos().bottom > 0; }));
    const RECT pos = control->GetPos();
    POINT at{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    // The point goes from the menu's client area to the screen and from there to the main window's
    // client area, which is what ClickAt of a driver on the main window expects.
    ClientToScreen(menu, &at);
    ScreenToClient(Hwnd(), &at);
    CUITestDriver pointer(&window_->GetPaintManager(), CUITestDriver::Input::kXTest);
    ASSERT_TRUE(pointer.ClickAt(at));
    // Waits for destruction and not just hiding, so the next pass cannot find this menu by its
    // class. From here on window and control point to a deleted object.
    ASSERT_TRUE(driver_->PumpUntil([&] { return !IsWindow(menu); }));
  }
}

// The main window makes the six small windows hidden at start-up and places them from its
// handlers: cues below the centre a step behind it, the confirmation box, the error tip and the
// file tip topmost.
class MainSmallWindowsTest : public MasterWndTest {
 protected:
  POINT Centre() {
    RECT rc{};
    GetWindowRect(Hwnd(), &rc);
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  static POINT TopLeft(HWND h) {
    RECT rc{};
    GetWindowRect(h, &rc);
    return POINT{rc.left, rc.top};
  }
  static bool Topmost(HWND h) { return (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
  // Place and visibility are tested together inside the pump, so a window that is shown first and
  // moved a moment later still passes.
  bool ShownAt(HWND h, POINT at) {
    return driver_->PumpUntil([&] {
      const POINT p = TopLeft(h);
      return IsWindowVisible(h) && p.x == at.x && p.y == at.y;
    });
  }
};

TEST_F(MainSmallWindowsTest, HandlersFillPlaceAndShowTheSmallWindows) {
  for (HWND h :
       {window_->GetRecordTimer()->GetHWND(), window_->GetCue()->GetHWND(), window_->GetFileCue()->GetHWND(),
        window_->GetFileInfo()->GetHWND(), window_->GetErrorTip()->GetHWND(), window_->GetMessageBox()->GetHWND()}) {
    ASSERT_TRUE(IsWindow(h));
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_TRUE(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  }
  // Comes before the first post, so that the replies looked up in Seen() further down are
  // recorded.
  TapMessages();
  // Taken once and used for three windows, so the main window must not move during the test. For a
  // centre at (600, 400) the cue is expected at (438, 325), the file cue at (435, 325) and the
  // question at (450, 325).
  const POINT c = Centre();

  PostMessageW(Hwnd(), UWM_TIP_FILE_RECORDING, 0, 0);
  const HWND cue = window_->GetCue()->GetHWND();
  ASSERT_TRUE(ShownAt(cue, POINT{c.x - 162, c.y - 75}));
  CUITestDriver cueDriver(&window_->GetCue()->GetPaintManager());
  EXPECT_EQ(cueDriver.GetText(L"camOpenCueLabel"), L"当前文件正在录制，无法删除!");
  cueDriver.PressKey(kEscape);
  ASSERT_TRUE(driver_->PumpUntil([&] { return !IsWindowVisible(cue); }));

  PostMessageW(Hwnd(), UWM_SHOW_FILE_MISSING_CUE, 0, 0);
  const HWND fileCue = window_->GetFileCue()->GetHWND();
  ASSERT_TRUE(ShownAt(fileCue, POINT{c.x - 165, c.y - 75}));
  CUITestDriver fileCueDriver(&window_->GetFileCue()->GetPaintManager());
  EXPECT_EQ(fileCueDriver.GetText(L"fileEisxtLabelUI"), L"文件不存在了");
  ASSERT_TRUE(fileCueDriver.Click(L"fileExitCueBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return !IsWindowVisible(fileCue); }));

  // The delete question: topmost over the centre, the main window disabled until it is answered.
  PostMessageW(Hwnd(), UWM_ASK_DELETE_EFFECT, 18, 0);
  const HWND box = window_->GetMessageBox()->GetHWND();
  ASSERT_TRUE(ShownAt(box, POINT{c.x - 150, c.y - 75}));
  EXPECT_TRUE(Topmost(box));
  EXPECT_FALSE(IsWindowEnabled(Hwnd()));
  CUITestDriver boxDriver(&window_->GetMessageBox()->GetPaintManager());
  EXPECT_EQ(boxDriver.GetText(L"lianmaiLabel"), L"是否删除特效文件？");
  ASSERT_TRUE(boxDriver.Click(L"closeLianmaiBtnCue"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Seen().count(UWM_DELETE_EFFECT_CONFIRMED) != 0; }));
  // The effect's number makes the whole round trip: 18 goes in with the question and comes back
  // with the confirmation. Comparing the whole vector also shows that it came once.
  EXPECT_EQ(Seen()[UWM_DELETE_EFFECT_CONFIRMED], (std::vector<WPARAM>{18}));
  EXPECT_TRUE(IsWindowEnabled(Hwnd()));
  EXPECT_FALSE(IsWindowVisible(box));

  // A beautification failure: the error tip centred over the main window, topmost; closing it
  // tells the main window.
  PostMessageW(Hwnd(), UWM_SHADEWORKS_BEAUTY_ERROR, 0, 0);
  const HWND tip = window_->GetErrorTip()->GetHWND();
  RECT tipRect{};
  GetWindowRect(tip, &tipRect);
  const int tipW = tipRect.right - tipRect.left, tipH = tipRect.bottom - tipRect.top;
  RECT main{};
  GetWindowRect(Hwnd(), &main);
  // Each half is rounded by itself: a main window 100 wide and a tip 51 wide give 50 - 25 = 25,
  // while halving the difference of 49 would give 24.
  ASSERT_TRUE(ShownAt(tip, POINT{main.left + (main.right - main.left) / 2 - tipW / 2,
                                 main.top + (main.bottom - main.top) / 2 - tipH / 2}));
  EXPECT_TRUE(Topmost(tip));
  CUITestDriver tipDriver(&window_->GetErrorTip()->GetPaintManager());
  EXPECT_NE(tipDriver.GetText(L"liveEffectErrorLabel").find(L"操作系统错误，美颜功能不可用！"), std::wstring::npos);
  ASSERT_TRUE(tipDriver.Click(L"liveEffectErrorBtn"));
  ASSERT_TRUE(driver_->PumpUntil([&] { return Seen().count(UWM_LIVE_EFFECT_ERROR_CLOSED) != 0; }));
  EXPECT_FALSE(IsWindowVisible(tip));
  // A capable graphics card raises no tip; an old one does, with its version.
  SendMessageW(Hwnd(), UWM_SHADEWORKS_GL_VERSION, 330, 0);
  EXPECT_FALSE(IsWindowVisible(tip));
  SendMessageW(Hwnd(), UWM_SHADEWORKS_GL_VERSION, 300, 0);
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_NE(tipDriver.GetText(L"liveEffectErrorLabel").find(L"opengl:300"), std::wstring::npos);

  // The recording tile's times under the pointer, topmost, until the hide message.
  POINT cursor{};
  // Read just before the call, as the tip is placed from the pointer's position; a cursor at (300,
  // 200) puts its corner at (300, 220).
  GetCursorPos(&cursor);
  // Takes the time first and the date second, the reverse of SetFileTimes; the two label checks
  // below would catch a swap.
  window_->ShowFileInfo(L"00:01:05", L"2026-12-14");
  const HWND info = window_->GetFileInfo()->GetHWND();
  ASSERT_TRUE(ShownAt(info, POINT{cursor.x, cursor.y + 20}));
  EXPECT_TRUE(Topmost(info));
  CUITestDriver infoDriver(&window_->GetFileInfo()->GetPaintManager());
  EXPECT_EQ(infoDriver.GetText(L"fileDateLabel"), L"2026-12-14");
  EXPECT_EQ(infoDriver.GetText(L"fileTimeLabel"), L"00:01:05");
  PostMessageW(Hwnd(), UWM_HIDE_FILE_INFO, 0, 0);
  ASSERT_TRUE(driver_->PumpUntil([&] { return !IsWindowVisible(info); }));
}

// ---- the subtitle page's colour palette ----

SubtitleSettings StoredSubtitle() {
  // The result is a copy of the record, so a test must call this again to see what a later click
  // stored.
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  return record;
}

// Answers the colour dialog as the test scripted it and keeps what it was asked.
struct ColorScript {
  Win32ColorAnswer answer;
  std::vector<CHOOSECOLORW> asked;
  static Win32ColorAnswer Answer(const CHOOSECOLORW& request, void* context) {
    auto* self = static_cast<ColorScript*>(context);
    self->asked.push_back(request);
    return self->answer;
  }
  // The answerer is global and keeps this object's address, so the destructor has to take it out
  // again before the object goes.
  ColorScript() { Win32SetColorAnswerer(&ColorScript::Answer, this); }
  ~ColorScript() { Win32SetColorAnswerer(nullptr, nullptr); }
};

class DrawingBoardTest : public SmallWindowsTest {
 protected:
  void SetUp() override {
    CSettings::GetInstance()->LoadSettings();
    CreateHidden(board_, owner_.hwnd(), closer_);
    board_.SetOwnerWindow(owner_.hwnd());
  }
  // Cell 2 is the control optDrawingBoard2. A missing control counts as not selected, so a test
  // that expects no selection should also know that the cells exist.
  bool IsCellSelected(CUITestDriver& driver, int cell) {
    auto* option = static_cast<DuiLib::COptionUI*>(driver.Find((L"optDrawingBoard" + std::to_wstring(cell)).c_str()));
    return option && option->IsSelected();
  }
  int SelectedCells(CUITestDriver& driver) {
    int count = 0;
    for (int cell = 0; cell < CDrawingBoardWnd::kCells; ++cell) count += IsCellSelected(driver, cell);
    return count;
  }
  bool WaitForPost(CUITestDriver& driver) {
    return driver.PumpUntil([&] { return !owner_.posted.empty(); });
  }

  // Declared before closer_, so it is destroyed after it: closer_ ends the window, then the board
  // object goes, and the base class's owner_ goes last.
  CDrawingBoardWnd board_;
  Closer closer_;
};

TEST_F(DrawingBoardTest, ACellStoresItsColourForTheTargetAndTellsTheOwner) {
  CUITestDriver driver(&board_.GetPaintManager());
  for (int cell = 0; cell < CDrawingBoardWnd::kCells; ++cell) {
    DuiLib::CControlUI* option = driver.Find((L"optDrawingBoard" + std::to_wstring(cell)).c_str());
    ASSERT_NE(option, nullptr) << cell;
    EXPECT_EQ(option->GetBkColor(), CDrawingBoardWnd::kPalette[cell]) << cell;
  }
  // Pins the byte order of the palette: alpha, red, green, blue, so this value is opaque red.
  EXPECT_EQ(CDrawingBoardWnd::kPalette[2], 0xFFFF0000u);

  board_.SetTarget(CDrawingBoardWnd::kSingleBackground);
  board_.SetTitle(L"背景颜色");
  EXPECT_EQ(driver.GetText(L"drawingBoardLabel"), L"背景颜色");
  auto* first = static_cast<DuiLib::COptionUI*>(driver.Find(L"optDrawingBoard0"));
  // Cell 0 changes its picture with the target: this one for a background, and the normal picture
  // for a text, as checked further down.
  EXPECT_EQ(std::wstring(first->GetNormalImage()), L"img/draw_borad_noused_bk.png");
  ASSERT_TRUE(Open(board_, driver, L"optDrawingBoard2"));
  ASSERT_TRUE(driver.Click(L"optDrawingBoard2"));
  ASSERT_TRUE(WaitForPost(driver));
  EXPECT_EQ(owner_.posted[0].msg, UWM_COLOR_CHOSEN);
  EXPECT_EQ(owner_.posted[0].wParam, 1u);
  EXPECT_EQ(owner_.posted.size(), 1u) << "the cell that lost the selection stores nothing";
  SubtitleSettings stored = StoredSubtitle();
  // The record keeps two things for a pick: the cell's index, from which the palette restores its
  // selection, and the colour itself.
  EXPECT_EQ(stored.singleFontBkType, 2);
  EXPECT_EQ(stored.fontbackgroundcolor, 0xFFFF0000u);
  EXPECT_TRUE(Shown(board_)) << "the pop-up stays open";
  // Another cell picked in the open pop-up takes the focus from the first and is stored in turn.
  ASSERT_TRUE(driver.Click(L"optDrawingBoard5"));
  ASSERT_TRUE(driver.PumpUntil([&] { return owner_.posted.size() == 2; }));
  EXPECT_EQ(StoredSubtitle().singleFontBkType, 5);
  EXPECT_EQ(StoredSubtitle().fontbackgroundcolor, CDrawingBoardWnd::kPalette[5]);
  EXPECT_TRUE(Shown(board_)) << "the pop-up stays open";
  // Read again because SetSubtitle takes the whole record: the copy from before the second click
  // still has cell 2 and would overwrite the 5 expected at the end.
  stored = StoredSubtitle();

  // A text target shows cell 0 as white and its own stored cell (none yet: -1 set below).
  stored.singleFontType = -1;
  CSettings::GetInstance()->SetSubtitle(&stored);
  board_.SetTarget(CDrawingBoardWnd::kSingleText);
  EXPECT_EQ(std::wstring(first->GetNormalImage()), L"img/draw_borad_normal_bk.png");
  EXPECT_EQ(SelectedCells(driver), 0) << "the other targets' cells are deselected";
  board_.SetTarget(CDrawingBoardWnd::kSingleBackground);
  EXPECT_TRUE(IsCellSelected(driver, 5));
}

TEST_F(DrawingBoardTest, TheColourDialogStoresItsColourWithoutACellAndCancelChangesNothing) {
  CUITestDriver driver(&board_.GetPaintManager());
  SubtitleSettings stored = StoredSubtitle();
  stored.singleFontType = 3;
  stored.fontColor = CDrawingBoardWnd::kPalette[3];
  CSettings::GetInstance()->SetSubtitle(&stored);
  board_.SetTarget(CDrawingBoardWnd::kSingleText);
  ASSERT_TRUE(IsCellSelected(driver, 3));

  ColorScript script;
  // Stands for a cancelled dialog.
  script.answer = {false, 0};
  ASSERT_TRUE(Open(board_, driver, L"moreColorsBtn"));
  ASSERT_TRUE(driver.Click(L"moreColorsBtn"));
  ASSERT_TRUE(driver.PumpUntil([&] { return !script.asked.empty(); }));
  EXPECT_FALSE(Shown(board_));
  // The palette hides itself before the dialog is answered, and the dialog belongs to the owner
  // window, not to the hidden palette.
  EXPECT_EQ(script.asked[0].hwndOwner, owner_.hwnd());
  EXPECT_EQ(script.asked[0].rgbResult, 0xFFFFFFu);
  EXPECT_EQ(script.asked[0].Flags, CC_RGBINIT | CC_FULLOPEN);
  // Lets a message that was posted by mistake arrive before the owner's list is checked to be
  // empty.
  driver.Pump();
  EXPECT_TRUE(owner_.posted.empty());
  EXPECT_EQ(StoredSubtitle().singleFontType, 3);
  EXPECT_EQ(StoredSubtitle().fontColor, CDrawingBoardWnd::kPalette[3]);

  // A COLORREF keeps red in its lowest byte, so this blue is 0x00FF0000. It must be stored as
  // 0xFF0000FF, with red and blue swapped and the alpha set to opaque.
  script.answer = {true, RGB(0, 0, 255)};
  ASSERT_TRUE(Open(board_, driver, L"moreColorsBtn"));
  ASSERT_TRUE(driver.Click(L"moreColorsBtn"));
  ASSERT_TRUE(WaitForPost(driver));
  EXPECT_EQ(owner_.posted[0].msg, UWM_COLOR_CHOSEN);
  EXPECT_EQ(owner_.posted[0].wParam, 0u);
  EXPECT_EQ(StoredSubtitle().fontColor, 0xFF0000FFu);
  // A free colour belongs to no cell, so the index becomes -1 and the selection of cell 3 is
  // dropped.
  EXPECT_EQ(StoredSubtitle().singleFontType, -1);
  EXPECT_FALSE(IsCellSelected(driver, 3));
  EXPECT_EQ(MakeArgbColor(0x80, 1, 2, 3), 0x80010203u);
}

// ---- the subtitle template picker ----

class SubtitleTemplateWndTest : public SmallWindowsTest {
 protected:
  void SetUp() override {
    const std::string data = Win32UserDataDir();
    ASSERT_GE(SeedDataFolder(Win32ExecutableDir() + "/Content", data), 1);
    CSettings::GetInstance()->LoadSettings();
    // Downloads go nowhere: a port of this machine that refuses at once.
    const std::string settingsPath = data + "/" EDITION_PROGRAM_NAME ".json";
    Json::Value root;
    // The file must exist and hold JSON by now, as this operator throws when parsing fails.
    // Reading it first keeps its other members, and the temporary stream is closed before the file
    // is opened for writing.
    std::ifstream(settingsPath) >> root;
    root["effects"]["resourceServer"] = "http://127.0.0.1:1";
    std::ofstream(settingsPath) << root;
    depository_.Load();
    // A second template whose package is not on disk.
    EffectItem star{};
    wcscpy(star.name, L"star");
    wcscpy(star.effectPath, Utf8ToWide(data + "/Effects/Subtitle/star.zip").c_str());
    wcscpy(star.thumbnailPath, Utf8ToWide(data + "/Effects/Subtitle/star.png").c_str());
    // Added after Load, so that it joins the templates read from the seeded folder.
    depository_.GetLoader(kCategorySubtitle)->AddItem(star);
  }
  // The picker is given this object's address, so it lives in the fixture and outlasts the picker
  // in the test body.
  CEffectsDepository depository_;
};

TEST_F(SubtitleTemplateWndTest, PickingADownloadedTemplateStoresItAndAMissingOneOnlyQueuesItsDownload) {
  // Stored before InitStore, which takes the initial selection from this record.
  SubtitleSettings record = StoredSubtitle();
  wcscpy(record.selectedTemplate, L"putong");
  CSettings::GetInstance()->SetSubtitle(&record);
  CSubtitleTemplateWnd picker(&depository_);
  Closer closer;
  CreateHidden(picker, owner_.hwnd(), closer);
  picker.SetOwnerWindow(owner_.hwnd());
  picker.InitStore();
  CUITestDriver driver(&picker.GetPaintManager());
  auto cell = [&](const wchar_t* name) { return dynamic_cast<COptionLayoutUI*>(driver.Find(name)); };
  ASSERT_TRUE(cell(L"putong") && cell(L"star"));
  EXPECT_TRUE(cell(L"putong")->IsSelected()) << "the stored template shows selected";
  EXPECT_EQ(picker.GetSelectedName(), L"putong");

  // Not on disk: selected, but neither stored nor reported.
  ASSERT_TRUE(Open(picker, driver, L"star"));
  cell(L"star")->Selected(true, true);
  driver.Pump();
  EXPECT_EQ(picker.GetSelectedName(), L"star");
  EXPECT_STREQ(StoredSubtitle().selectedTemplate, L"putong");
  EXPECT_TRUE(owner_.posted.empty());
  // Closing undoes the pick that was not stored.
  ASSERT_TRUE(driver.Click(L"closeBtn"));
  driver.Pump();
  EXPECT_FALSE(Shown(picker));
  EXPECT_TRUE(cell(L"putong")->IsSelected());
  EXPECT_FALSE(cell(L"star")->IsSelected());

  // A downloaded template is stored and reported; the picker stays open.
  SubtitleSettings other = StoredSubtitle();
  // A name that is no template here. The store already said putong, so without this change the
  // check below would pass even if the pick stored nothing.
  wcscpy(other.selectedTemplate, L"elsewhere");
  CSettings::GetInstance()->SetSubtitle(&other);
  ASSERT_TRUE(Open(picker, driver, L"putong"));
  // The stored template is selected again after the close, so star is selected first to make
  // choosing putong a real change.
  cell(L"star")->Selected(true, false);
  cell(L"putong")->Selected(true, true);
  ASSERT_TRUE(driver.PumpUntil([&] { return !owner_.posted.empty(); }));
  EXPECT_EQ(owner_.posted[0].msg, UWM_SUBTITLE_TEMPLATE_CHOSEN);
  EXPECT_STREQ(StoredSubtitle().selectedTemplate, L"putong");
  EXPECT_TRUE(Shown(picker));
  ASSERT_TRUE(driver.Click(L"btnSetConfirm"));
  driver.Pump();
  EXPECT_FALSE(Shown(picker));
}

}  // namespace
