// The pop-up in which the streamer picks the single-line subtitle's template: one cell per item of
// the Subtitle list, downloaded templates first. Picking a downloaded template stores its name and
// tells the owner (UWM_SUBTITLE_TEMPLATE_CHOSEN); picking one whose package is not on disk queues its
// download instead.
//
// Threads: the UI thread; the store downloader's threads change the cells through it (CEffectTools).
#pragma once

#include <string>

#include "duilib/CContainerUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"
#include "models/EffectItem.h"

class CEffectLoaderXML;
class CEffectTools;
class CEffectsDepository;

class CSubtitleTemplateWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"SubtitleTemplateWnd.xml", L"CSubtitleTemplateWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  // The Subtitle list comes from the depository (the program's one when null).
  explicit CSubtitleTemplateWnd(CEffectsDepository* depository = nullptr);
  // Stops the store downloader's threads and deletes it.
  ~CSubtitleTemplateWnd() override;

  // (Re)builds the cells and the store downloader, and shows the stored template selected.
  void InitStore();
  const std::wstring& GetSelectedName() const { return m_selectedName; }

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;

 private:
  void FillList();
  void AddTemplateCell(const EffectItem* item);
  void MarkUndownloaded();
  void SelectSavedTemplate();
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void SelectCell(const std::wstring& name);

  CEffectsDepository* m_depository;
  DuiLib::CContainerUI* m_list = nullptr;
  DuiLib::CControlUI* m_closeBtn = nullptr;
  DuiLib::CControlUI* m_confirmBtn = nullptr;
  CEffectLoaderXML* m_templates = nullptr;
  std::wstring m_selectedName;
  std::wstring m_normalImage, m_hotImage, m_selectedImage;
  std::wstring m_noDownloadMark;
  CEffectTools* m_tools = nullptr;
};
