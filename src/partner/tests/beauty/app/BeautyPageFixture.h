// One page of the beauty panel in the real main window with the real engine, shown, with a recorder
// in front of the engine (the page's calls are written down and passed on), and a restart of the
// program on the same settings file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "MasterWndFixture.h"
#include "RecordingStreams.h"
#include "beauty/CBeautify.h"
#include "duilib/COptionUI.h"

// The synthetic camera's picture is in the engine's output: its red quarter shows.
inline bool OutputShowsCamera() {
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!ReadEngineOutput(&pixels, &w, &h)) return false;
  int red = 0;
  for (uint32_t p : pixels) red += ((p >> 16) & 255) > 180 && ((p >> 8) & 255) < 120 && (p & 255) < 120;
  return red > 5000;
}

class BeautyPageTest : public MasterWndTest {
 protected:
  // pageOption: the panel's option that shows the page; page: the page once the window exists.
  BeautyPageTest(const wchar_t* pageOption, DuiLib::CControlUI* (*page)(CBeautify*))
      : pageOption_(pageOption), page_(page) {}

  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(ShowPage());
  }
  void TearDown() override {
    DetachRecorder();
    MasterWndTest::TearDown();
    recorder_.reset();
  }
  void ShowPage() {
    ASSERT_NE(window_->GetBeautify(), nullptr);
    ASSERT_NE(PageControl(), nullptr);
    driver_->FindAs<DuiLib::COptionUI>(L"optBeautify", L"Option")->Selected(true);
    ASSERT_TRUE(driver_->PumpUntil([&] { return window_->GetBeautify()->IsVisible(); }, 60000));
    driver_->FindAs<DuiLib::COptionUI>(pageOption_, L"Option")->Selected(true);
    ASSERT_TRUE(driver_->PumpUntil([&] { return PageControl()->IsVisible(); }, 60000));
    recorder_ = std::make_unique<RecordingStreams>(window_->GetStreams());
    window_->GetBeautify()->SetStreams(recorder_.get());
  }
  void DetachRecorder() {
    if (window_ && window_->GetBeautify()) window_->GetBeautify()->SetStreams(window_->GetStreams());
  }
  // The program ends and starts again on the same settings file.
  void Restart() {
    DetachRecorder();
    MasterWndTest::TearDown();
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    ShowPage();
  }
  DuiLib::CControlUI* PageControl() { return page_(window_->GetBeautify()); }

  std::unique_ptr<RecordingStreams> recorder_;

 private:
  const wchar_t* pageOption_;
  DuiLib::CControlUI* (*page_)(CBeautify*);
};
