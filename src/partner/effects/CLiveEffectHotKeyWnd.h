// The hot-key board: nine keys, each holding one live effect of the LiveEffectHotKey list (written
// back after every change), fired by a click or by the keys 1 to 9 of either keyboard block while
// the board has the focus; the live-effect mute switch with its volume pop-up.
//
// Threads: UI thread only. The board owns the volume pop-up; the player it fires is the process's.
#pragma once

#include <string>

#include "duilib/WindowImplBase.h"
#include "effects/CDraggingMgrCallBack.h"
#include "effects/CLiveEffectEventHandler.h"
#include "kit/CSkinnedWindow.h"
#include "kit/CVolumeEventHandler.h"
#include "models/EffectItem.h"

class CMessageRoutes;
class ISorvelStreams;
class CButtonLayoutUI;
class CVolumeSliderWnd;
class CLiveEffectWnd;
namespace DuiLib {
class CContainerUI;
}

class CLiveEffectHotKeyWnd : public CSkinnedWindow,
                             public CLiveEffectEventHandler,
                             public CVolumeEventHandler,
                             public CDraggingMgrCallBack {
 public:
  static constexpr SkinnedWindowKind kKind{L"LiveEffectHotKeyWnd.xml", L"CLiveEffectHotKeyWnd",
                                           skinned_style::kToolPopup, skinned_style::kToolEx};
  static constexpr int kKeyCount = 9;

  CLiveEffectHotKeyWnd() : CSkinnedWindow(kKind) {}
  ~CLiveEffectHotKeyWnd() override;

  void SetVideoWnd(HWND videoWnd) { m_videoWnd = videoWnd; }
  void SetMasterWnd(HWND masterWnd);
  void SetStreams(ISorvelStreams* streams);
  // The main window's messages this board handles, added to its table.
  void AddRoutes(CMessageRoutes& routes);
  void InitEffectLists();
  // A store update of one of the panel's categories.
  void OnStoreListUpdated(EffectCategory category);
  void ShowBoard(bool show);
  void ShowPanel(bool show);
  // Plays the key's effect (0 to 8); nothing for an index without a key.
  void FireKey(int index);
  void BuildKeys();
  void ClearKey(CButtonLayoutUI* cell);
  CButtonLayoutUI* GetKey(int index) const;
  CVolumeSliderWnd* GetVolumeSlider() const { return m_volumeSlider; }
  CLiveEffectWnd* GetPanel() const { return m_panel; }

  // CLiveEffectEventHandler
  void OnPanelMoved() override;
  void OnKey(UINT virtualKey, LPARAM lParam) override;
  void HideCover() override;
  void OnEffectDeleted(const wchar_t* effectName) override;
  // CVolumeEventHandler
  void OnVolumeChanged(int value) override;
  // CDraggingMgrCallBack: keys are dragged onto keys, and panel effects onto keys.
  bool OnBeginDrag(DuiLib::CButtonUI* floatButton, RECT* screenRect) override;
  DuiLib::CControlUI* GetDropTarget(const POINT* screenPoint) override;
  bool OnDrop(DuiLib::CControlUI* source, DuiLib::CControlUI* target) override;

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  // The key pictures of number n (1 to 9) from the program's skin folder.
  static std::wstring KeyPicture(const wchar_t* kind, int number);
  // Index 0 to 8 of a key digit of either block; -1 for other keys.
  static int KeyIndex(UINT virtualKey);
  CButtonLayoutUI* CellOf(DuiLib::CControlUI* control) const;
  void PlaceVolumeSlider();
  // The mute switch: the visible button, the pop-up's level and the stored flag.
  void SetMuted(bool muted);
  bool CursorInside() const;
  // A panel effect dropped on a key: the key holds a copy of it under its own "_common" name.
  bool AssignFromPanel(CButtonLayoutUI* panelCell, CButtonLayoutUI* key);
  // Two keys exchange their effects, looks and list positions.
  void SwapKeys(CButtonLayoutUI* source, CButtonLayoutUI* target);

  DuiLib::CContainerUI* m_keys = nullptr;
  DuiLib::CControlUI* m_cover = nullptr;
  DuiLib::CControlUI* m_selectionOpen = nullptr;
  DuiLib::CControlUI* m_selectionClose = nullptr;
  DuiLib::CControlUI* m_audioClose = nullptr;
  DuiLib::CControlUI* m_audioOpen = nullptr;
  CVolumeSliderWnd* m_volumeSlider = nullptr;
  CLiveEffectWnd* m_panel = nullptr;
  CButtonLayoutUI* m_pressedCell = nullptr;
  HWND m_videoWnd = nullptr;
  ISorvelStreams* m_streams = nullptr;
  // Set while InitWindow applies the stored volume: the first report must not overwrite it.
  bool m_applyingSettings = false;
};
