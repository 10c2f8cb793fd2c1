#include "CBeautyMakeupTab.h"

#include "duilib/CDialogBuilder.h"
#include "duilib/CPaintManagerUI.h"

CBeautyMakeupTab::~CBeautyMakeupTab() {
  if (m_manager && m_notifierAdded) m_manager->RemoveNotifier(this);
}

void CBeautyMakeupTab::DoInit() {
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(L"BeautyMakeupTab.xml", nullptr, this, m_manager);
  if (!root) {
    RemoveAll();
    return;
  }
  root->SetFixedHeight(380);
  root->SetFixedWidth(440);
  Add(root);
  if (m_manager && !m_notifierAdded) m_notifierAdded = m_manager->AddNotifier(this);
}

void CBeautyMakeupTab::Notify(DuiLib::TNotifyUI&) {
  // The page has nothing of its own to react to.
}
