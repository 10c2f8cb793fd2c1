// The beauty panel of the main window's left tab: four sub-pages in "beautifyTab" (whitening and
// slimming, picture quality, beauty makeup, makeup) and the compare button, which shows the
// unprocessed camera picture in the preview while it is held. The main window never calls a sub-page:
// each of its requests goes through an operation here, which does nothing without its page.
//
// Threads: the UI thread only.
#pragma once

#include "duilib/CContainerUI.h"
#include "duilib/UIDefine.h"
#include "models/CEffectEventHandler.h"
#include "models/CMyEffectList.h"
#include "win32/base.h"

namespace DuiLib {
class CButtonUI;
class CPaintManagerUI;
class CTabLayoutUI;
}  // namespace DuiLib
class CMessageRoutes;
class ISorvelStreams;
class CWhiteSlimTab;
class CBeautyMakeupTab;
class ColorAdjustmentWnd;
class CMakeupTab;

class CBeautify : public DuiLib::CContainerUI,
                  public DuiLib::INotifyUI,
                  public DuiLib::IDialogBuilderCallback,
                  public CEffectEventHandler {
 public:
  explicit CBeautify(DuiLib::CPaintManagerUI* manager);
  ~CBeautify() override;

  void SetOwnerWindow(HWND owner);
  void SetStreams(ISorvelStreams* streams);
  // The main window's messages and timers this panel handles, added to its table.
  void AddRoutes(CMessageRoutes& routes);

  void DoInit() override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // ---- forwarded to the whitening page ----
  void LoadBeautyPreset();
  void ApplyCameraModelPreset();
  void ReloadAll();
  // ---- forwarded to the makeup page ----
  void ApplyMakeup();
  void ApplyMakeupIfShown();
  void CheckFaceKitVersion();
  bool IsFaceKitChecked() const;
  bool IsNewFacewarpVersion();
  int GetSlimValue();
  void RefreshWhiteSlim();
  bool CanClose();
  void OnTipAnswer2(int answer);
  void OnSaveAnswer(int answer);
  void OnTipConfirm();
  void OnImportReplaceAnswer(int answer);
  void RenamePreset();
  void OnPresetRenamed();
  void ExportPreset();
  void DeletePreset();
  void ShowPresetFullTip(bool show);
  void HideTipWindows();
  // Two flags the main window keeps here; the panel itself reads neither.
  void SetStateFlagA(BYTE flag) { m_flagA = flag; }
  void SetStateFlagB(BYTE flag) { m_flagB = flag; }
  BYTE GetStateFlagA() const { return m_flagA; }
  BYTE GetStateFlagB() const { return m_flagB; }

  // ---- the panel's own ----
  void SetCompareMode(bool on);
  void ShowUpdatePrompt(bool hide);
  void ShowBeautyPage();
  void ShowMyEffectHeader(bool show);

  int OnAddMyEffect(const MyEffectEntry* entry) override;
  int OnRemoveMyEffect(const MyEffectEntry* entry) override;

  CWhiteSlimTab* GetWhiteSlimTab() const { return m_whiteSlim; }
  ColorAdjustmentWnd* GetColorAdjustment() const { return m_pictureQuality; }
  CMakeupTab* GetMakeupTab() const { return m_makeup; }
  const CMyEffectList& GetMyEffects() const { return m_myEffects; }

 private:
  void OnPageSelected(DuiLib::TNotifyUI& msg);

  DuiLib::CButtonUI* m_clearEffect = nullptr;
  DuiLib::CButtonUI* m_storeEffect = nullptr;
  DuiLib::CControlUI* m_myBeautifyTab = nullptr;
  DuiLib::CTabLayoutUI* m_beautifyTab = nullptr;
  DuiLib::CButtonUI* m_compare = nullptr;
  DuiLib::CPaintManagerUI* m_manager;
  CWhiteSlimTab* m_whiteSlim = nullptr;
  ColorAdjustmentWnd* m_pictureQuality = nullptr;
  CBeautyMakeupTab* m_beautyMakeup = nullptr;
  CMakeupTab* m_makeup = nullptr;
  CMyEffectList m_myEffects;
  HWND m_owner = nullptr;
  ISorvelStreams* m_streams = nullptr;
  bool m_notifierAdded = false;
  BYTE m_flagA = 0, m_flagB = 0;
};
