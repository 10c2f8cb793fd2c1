// The beauty-makeup sub-page: its content is the skin's, it holds no control of its own.
// Threads: the UI thread only.
#pragma once

#include "duilib/CContainerUI.h"
#include "duilib/UIDefine.h"

namespace DuiLib {
class CPaintManagerUI;
}
class ISorvelStreams;

class CBeautyMakeupTab : public DuiLib::CContainerUI, public DuiLib::INotifyUI, public DuiLib::IDialogBuilderCallback {
 public:
  explicit CBeautyMakeupTab(DuiLib::CPaintManagerUI* manager) : m_manager(manager) {}
  ~CBeautyMakeupTab() override;
  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  void DoInit() override;
  DuiLib::CControlUI* CreateControl(LPCTSTR) override { return nullptr; }
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  DuiLib::CPaintManagerUI* m_manager;
  ISorvelStreams* m_streams = nullptr;
  bool m_notifierAdded = false;
};
