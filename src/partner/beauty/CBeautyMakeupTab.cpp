#include "beauty/CBeautyMakeupTab.h"

#include "duilib/CPaintManagerUI.h"
#include "kit/PageOptions.h"

CBeautyMakeupTab::~CBeautyMakeupTab() {
  if (m_manager && m_notifierAdded) m_manager->RemoveNotifier(this);
}

void CBeautyMakeupTab::DoInit() { BuildPageSkin(this, m_manager, L"BeautyMakeupTab.xml", 440, 380, &m_notifierAdded); }

void CBeautyMakeupTab::Notify(DuiLib::TNotifyUI&) {
  // The page has nothing of its own to react to.
}
