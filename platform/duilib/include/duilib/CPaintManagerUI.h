// One window's toolkit state: its control tree, notifiers, message filters, font table, default
// attribute lists, focus and hover, and painting. UI thread only (the window's thread); the static
// set-up calls happen before any window is made.
#pragma once

#include <map>
#include <vector>

#include "duilib/CControlUI.h"

namespace DuiLib {

class COptionUI;

class DUILIB_API CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();

  static void SetInstance(HINSTANCE hInst);
  static HINSTANCE GetInstance();
  // The folder skin files and skin-relative pictures are read from (UTF-8 path, '/' separators;
  // '\\' in names is taken as '/').
  static void SetResourcePath(LPCTSTR pStrPath);
  static CDuiString GetResourcePath();

  void Init(HWND hWnd);
  HWND GetPaintWindow() const { return m_hWnd; }
  // A device context of the window, for font enumeration and GDI calls; null when headless.
  HDC GetPaintDC() const;

  // Takes ownership of the tree (the previous one is destroyed), runs every control's DoInit.
  bool AttachDialog(CControlUI* pControl);
  CControlUI* GetRoot() const { return m_pRoot; }
  // Joins a control added later to the window (DoInit runs once).
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);

  // The first control of that name in the tree, in document order; null when none. Pages look up
  // their own controls with FindSubControlByName on their own root.
  CControlUI* FindControl(LPCTSTR pstrName) const;
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;

  bool AddNotifier(INotifyUI* pNotifier);
  bool RemoveNotifier(INotifyUI* pNotifier);
  // Delivers to every notifier in registration order, synchronously. A notifier removed during the
  // delivery gets nothing more; one added during it waits for the next notification.
  void SendNotify(TNotifyUI& Msg);
  void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0);

  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);
  // Filters first (one marking the message handled stops the rest), then input routing. True when
  // the message was handled; lRes holds the result.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  int AddFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  // Replaces font index id (or appends up to it).
  void SetFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  const TFontInfo* GetFontInfo(int id) const;
  int GetFontCount() const { return static_cast<int>(m_fonts.size()); }
  void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  const TFontInfo& GetDefaultFontInfo() const { return m_defaultFont; }

  void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
  LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;

  // From the layout's "Window" element.
  SIZE GetInitSize() const { return m_szInitWindowSize; }
  void SetInitSize(int cx, int cy) { m_szInitWindowSize = SIZE{cx, cy}; }
  RECT& GetSizeBox() { return m_rcSizeBox; }
  void SetSizeBox(RECT& rc) { m_rcSizeBox = rc; }
  RECT& GetCaptionRect() { return m_rcCaption; }
  void SetCaptionRect(RECT& rc) { m_rcCaption = rc; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
  bool IsLayered() const { return m_bLayered; }
  void SetLayered(bool b) { m_bLayered = b; }
  BYTE GetOpacity() const { return m_nOpacity; }
  void SetOpacity(BYTE n) { m_nOpacity = n; }

  // The control's tooltip shows after the pointer rests on it; null when none is shown.
  HWND GetToolTipWindow() const;
  // Forgets the control holding the pointer since a press (and the window's pointer capture).
  void ReleaseCapture();

  CControlUI* GetFocus() const { return m_pFocus; }
  // Raises "killfocus" on the old control and "setfocus" on the new one.
  void SetFocus(CControlUI* pControl);
  // Timers of controls: WM_TIMER with the id reaches the control as UIEVENT_TIMER.
  bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  bool KillTimer(CControlUI* pControl, UINT nTimerID);

  // Whole-window repaint on the next paint.
  void Invalidate();
  void Invalidate(RECT& rcItem) {
    (void)rcItem;
    Invalidate();
  }
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate() {
    m_bUpdateNeeded = true;
    Invalidate();
  }
  // Lays the tree out in the client rectangle (when sizes changed) and paints it into a 32-bit
  // premultiplied BGRA buffer of width x height, top row first.
  void Render(uint32_t* pixels, int width, int height);
  // The client size the tree is laid out in (the window's, or the init size when there is none).
  SIZE GetClientSize() const;

  // Options of a group, kept by the window so grouped options exclude each other.
  void AddOptionGroup(LPCTSTR pStrGroupName, COptionUI* pControl);
  void RemoveOptionGroup(LPCTSTR pStrGroupName, COptionUI* pControl);
  std::vector<COptionUI*> GetOptionGroup(LPCTSTR pStrGroupName) const;

  // Called by a control's destructor: the window forgets it (focus, hover, press, timers).
  void ReapControl(CControlUI* pControl);

 private:
  void LayoutIfNeeded();
  void RouteMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void SetHot(CControlUI* pControl, POINT pt);
  void Paint();
  void DrawContent(cairo_t* cr, int width, int height);
  // Layered or round-cornered: the parts the skin leaves transparent are cut out of the window.
  bool IsShaped() const;
  void ShowToolTip();
  void HideToolTip();

  HWND m_hWnd = nullptr;
  mutable HDC m_hDcPaint = nullptr;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  std::vector<INotifyUI*> m_notifiers;
  std::vector<IMessageFilterUI*> m_filters;
  std::vector<TFontInfo> m_fonts;
  TFontInfo m_defaultFont;
  std::map<std::wstring, std::wstring> m_defaultAttrs;  // key: lower-case class name
  std::map<std::wstring, std::vector<COptionUI*>> m_groups;
  struct TimerInfo {
    CControlUI* control;
    UINT id;
    UINT_PTR key;
  };
  std::vector<TimerInfo> m_timers;
  UINT_PTR m_nextTimerKey = 0x1000;
  SIZE m_szInitWindowSize{0, 0}, m_szRoundCorner{0, 0}, m_szMinWindow{0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0}, m_rcCaption{0, 0, 0, 0};
  SIZE m_szLaidOut{-1, -1};
  bool m_bUpdateNeeded = true, m_bLayered = false;
  HWND m_hToolTip = nullptr;
  CControlUI* m_pToolTipFor = nullptr;
  std::vector<uint8_t> m_shape;  // the alpha the window was last cut out by (shaped windows)
  BYTE m_nOpacity = 255;
};

}  // namespace DuiLib
