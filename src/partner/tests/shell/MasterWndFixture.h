// The main window in this process as the application creates it, with the real engine, shown at its
// full size once the start sequence ran; the tests of its message table, controls and quit paths
// share it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EngineOutputReader.h"
#include "ShmFrameHeader.h"
#include "core/CSettings.h"
#include "duilib/CComboUI.h"
#include "duilib_testing/CUITestDriver.h"
#include "edition.h"
#include "gdiplus/CImage.h"
#include "models/GuideSchedule.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "shell/CMasterWnd.h"
#include "win32/windows.h"

// The face kit's data files, without which the kit (and the colour effects behind it) does not
// render; the engine finds them in the per-user data folder at start.
inline void WriteFaceKitData() {
  const std::string assets = Win32UserDataDir() + "/Effects/Assets-6-0";
  Win32CreateDirectories(assets);
  for (const char* bundle : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"}) {
    FILE* file = std::fopen((assets + "/" + bundle).c_str(), "wb");
    if (file) {
      std::fputs("bundle data", file);
      std::fclose(file);
    }
  }
}

// Settings of a fresh installation with the face kit of the given generation (5: "nama.so", 6:
// "nama-6-0.so").
inline void UseFaceKit(int generation) {
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  general.namaVersion = generation;
  CSettings::GetInstance()->SetGeneral(&general);
}

// A picture of the screen (0x00RRGGBB, top row first) saved beside the test program, in
// screenshots/<folder>/<name>.png, for a reviewer.
inline void SaveScreenPicture(const std::vector<uint32_t>& pixels, int width, int height, const std::string& folder,
                              const std::string& name) {
  CImage picture;
  if (pixels.size() < static_cast<size_t>(width) * height || !picture.Create(width, height, 32)) return;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      *static_cast<uint32_t*>(picture.GetPixelAddress(x, y)) = pixels[static_cast<size_t>(y) * width + x] | 0xFF000000u;
  const std::string path = Win32ExecutableDir() + "/screenshots/" + folder;
  Win32CreateDirectories(path);
  picture.Save(Utf8ToWide(path + "/" + name + ".png").c_str());
}

// Waits until a capture picker's "selScreenComb" lists the entry (filling the picker again
// meanwhile, as windows come and go) and picks it as a user does; its index, or -1.
template <typename Picker>
int PickListedWindow(Picker* picker, const std::wstring& text) {
  DuiLib::CUITestDriver driver(&picker->GetPaintManager());
  auto* combo = driver.FindAs<DuiLib::CComboUI>(L"selScreenComb", L"Combo");
  if (!combo) return -1;
  int index = -1;
  driver.PumpUntil([&] {
    for (int i = 0; i < combo->GetCount(); ++i)
      if (combo->GetItemAt(i)->GetText() == text.c_str()) index = i;
    if (index < 0) picker->Fill();
    return index >= 0;
  });
  if (index >= 0) combo->SelectItem(index, false, true);
  return index;
}

class MasterWndTest : public ::testing::Test {
 protected:
  // Runs before the window is made (the desktop bus, the cameras, the settings it starts with).
  virtual void BeforeCreate() {}
  void SetUp() override {
    CSettings::GetInstance()->LoadSettings();
    // A fresh start shows the start tour over the window; these tests are about the window itself.
    MarkGeneralGuidesShown();
    BeforeCreate();
    if (HasFatalFailure()) return;
    window_ = std::make_unique<CMasterWnd>();
    ASSERT_NE(window_->Create(nullptr, L"main", 0x96CA0000, 0, 0, 0, 965, 660), nullptr) << window_->GetSkinError();
    window_->ResizeClient(10, 10);
    window_->ShowWindow(true, false);
    driver_ = std::make_unique<DuiLib::CUITestDriver>(&window_->GetPaintManager());
    // The start timer fires, the engine reports its first frame, the window takes its full size.
    ASSERT_TRUE(driver_->PumpUntil([&] { return Visible() && ClientWidth() > 10; }, 120000));
    ASSERT_NE(window_->GetStreams(), nullptr);
    // The output size the settings window gives the engine at start comes back as an orientation
    // change, whose format matching hands camera commands to the worker: the test starts once they
    // have run (the worker runs commands in order, so a command of no meaning posted now runs last).
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetOrientationChanges() > 0; }, 60000));
    constexpr int kStartDrained = 999;
    PostMessageW(window_->GetHWND(), UWM_CAMERA_COMMAND, kStartDrained, 0);
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetLastCommand() == kStartDrained; }, 60000));
  }
  void TearDown() override {
    driver_.reset();
    window_.reset();
  }

  HWND Hwnd() const { return window_->GetHWND(); }
  bool Visible() const { return IsWindowVisible(Hwnd()) != FALSE; }
  int ClientWidth() const {
    RECT rc{};
    GetClientRect(Hwnd(), &rc);
    return rc.right - rc.left;
  }
  // Runs the thread's messages until WM_QUIT comes (true) or timeoutMs passes; the window's own
  // timers keep the loop waking.
  bool QuitArrives(int timeoutMs = 30000) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    MSG msg;
    while (GetTickCount64() < end) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) return true;
      if (got < 0) return false;
      DispatchMessageW(&msg);
    }
    return false;
  }
  // The engine's worker suspension count as it stands, read without changing it.
  DWORD SuspendCount() {
    ISorvelStreams* engine = window_->GetStreams();
    const DWORD count = engine->SuspendWorker(true);
    engine->SuspendWorker(false);
    return count;
  }

  // True when the loop holds no WM_QUIT once every message posted so far has run.
  bool NoQuitPending() {
    constexpr UINT kSentinel = 0x7FF0;
    bool seen = false;
    PostMessageW(Hwnd(), kSentinel, 0, 0);
    MSG msg;
    while (!seen) {
      if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
      if (msg.message == kSentinel)
        seen = true;
      else
        DispatchMessageW(&msg);
    }
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) == 0;
  }
  // From now on, the wParam of every message that reaches the window's procedure, by id.
  void TapMessages() {
    Seen().clear();
    OldProc() = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(Hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Tap)));
  }
  static std::map<UINT, std::vector<WPARAM>>& Seen() {
    static std::map<UINT, std::vector<WPARAM>> seen;
    return seen;
  }

  std::unique_ptr<CMasterWnd> window_;
  std::unique_ptr<DuiLib::CUITestDriver> driver_;

 private:
  static WNDPROC& OldProc() {
    static WNDPROC old = nullptr;
    return old;
  }
  static LRESULT Tap(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Seen()[msg].push_back(wParam);
    return OldProc()(hwnd, msg, wParam, lParam);
  }
};
