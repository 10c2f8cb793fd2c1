// The base of every control: name, text, state, geometry, attributes, custom attributes, tag and
// user data. UI thread only (worker threads post to the window, which applies the change).
#pragma once

#include <map>
#include <vector>

#include "duilib/UIDefine.h"

typedef struct _cairo cairo_t;

namespace DuiLib {

class CPaintManagerUI;

class DUILIB_API CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();

  virtual LPCTSTR GetClass() const;  // "ControlUI", "ButtonUI", "OptionUI", "TextUI" ...
  // Non-null when this control is (or derives from) the named class, e.g. L"Container".
  virtual LPVOID GetInterface(LPCTSTR pstrName);

  const CDuiString& GetName() const { return m_sName; }
  void SetName(LPCTSTR pstrName) { m_sName = pstrName; }
  virtual CDuiString GetText() const { return m_sText; }
  virtual void SetText(LPCTSTR pstrText);
  CDuiString GetToolTip() const { return m_sToolTip; }
  void SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText; }

  bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  virtual void SetVisible(bool bVisible = true);
  // Visibility set by the parent (a tab page that is not the selected one).
  virtual void SetInternVisible(bool bVisible = true);
  bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool bEnable = true);
  bool IsMouseEnabled() const { return m_bMouseEnabled; }
  void SetMouseEnabled(bool bEnable = true) { m_bMouseEnabled = bEnable; }
  bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();

  int GetFixedWidth() const { return m_cxyFixed.cx; }
  void SetFixedWidth(int cx);
  int GetFixedHeight() const { return m_cxyFixed.cy; }
  void SetFixedHeight(int cy);
  int GetFixedXY_X() const { return m_ptFixed.x; }
  int GetFixedXY_Y() const { return m_ptFixed.y; }
  void SetFixedXY(SIZE xy);
  int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
  int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
  int GetX() const { return m_rcItem.left; }
  int GetY() const { return m_rcItem.top; }
  // The control's rectangle in its window's client coordinates.
  const RECT& GetPos() const { return m_rcItem; }
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  bool IsFloat() const { return m_bFloat; }
  void SetFloat(bool bFloat = true);
  RECT GetPadding() const { return m_rcPadding; }
  void SetPadding(RECT rcPadding);

  UINT_PTR GetTag() const { return m_pTag; }
  void SetTag(UINT_PTR pTag) { m_pTag = pTag; }
  CDuiString GetUserData() const { return m_sUserData; }
  void SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText; }

  // Known names set the property and return true; unknown names are kept as custom attributes
  // and return false (the builder reports them).
  virtual bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  // A list of name="value" pairs (single or double quotes).
  void ApplyAttributeList(LPCTSTR pstrList);
  void AddCustomAttribute(LPCTSTR pstrName, LPCTSTR pstrAttr);
  // "" when missing.
  LPCTSTR GetCustomAttribute(LPCTSTR pstrName) const;
  bool RemoveCustomAttribute(LPCTSTR pstrName);

  CDuiString GetBkImage() const { return m_sBkImage; }
  void SetBkImage(LPCTSTR pStrImage);
  DWORD GetBkColor() const { return m_dwBkColor; }
  void SetBkColor(DWORD dwBackColor);
  // A frame of that many pixels inside the control's edge, drawn over its content ("bordersize",
  // "bordercolor"); none while the size is 0 or the colour fully transparent.
  int GetBorderSize() const { return m_nBorderSize; }
  DWORD GetBorderColor() const { return m_dwBorderColor; }
  CDuiString GetForeImage() const { return m_sForeImage; }
  virtual void SetForeImage(LPCTSTR pStrImage);
  // Adds every image text the control may draw, in any of its states (none that is empty).
  virtual void GetImages(std::vector<CDuiString>* images) const;
  int GetFont() const { return m_iFont; }
  void SetFont(int index);
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD dwTextColor);
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetDisabledTextColor(DWORD dwTextColor) {
    m_dwDisabledTextColor = dwTextColor;
    Invalidate();
  }
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT rc);
  UINT GetTextStyle() const { return m_uTextStyle; }
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool bShowHtml = true);

  CControlUI* GetParent() const { return m_pParent; }
  CPaintManagerUI* GetManager() const { return m_pManager; }
  // Joins a window: the control takes the manager and, with bInit, runs DoInit once.
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);

  void Invalidate();
  // The window lays its tree out again before the next paint.
  void NeedUpdate() { NeedParentUpdate(); }
  void NeedParentUpdate();

  // Called once when the control joins a window's tree.
  virtual void DoInit() {}
  // Input from the paint manager.
  virtual void DoEvent(TEventUI& event);
  // Clicks the control as the user would (buttons raise "click", options toggle).
  virtual bool Activate();
  virtual void DoPaint(cairo_t* cr, const RECT& rcPaint);
  // The control under a client point (this, a child, or null), honouring visibility and
  // mouse-enabled state.
  virtual CControlUI* FindControlAt(POINT pt);
  // The first control of this subtree with that name (this one included), or null.
  virtual CControlUI* FindSubControl(LPCTSTR pstrName);
  // The size the layout should give; 0 in a dimension means "stretch".
  virtual SIZE EstimateSize(SIZE szAvailable) {
    (void)szAvailable;
    return m_cxyFixed;
  }

 protected:
  void PaintBkColor(cairo_t* cr);
  void PaintBorder(cairo_t* cr);
  void PaintBkImage(cairo_t* cr);
  virtual void PaintStatusImage(cairo_t* cr) { (void)cr; }
  virtual void PaintText(cairo_t* cr);
  bool DrawImage(cairo_t* cr, const CDuiString& image);
  DWORD TextColorForState() const;
  void SendNotify(LPCTSTR type, WPARAM w = 0, LPARAM l = 0);

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sName, m_sText, m_sToolTip, m_sUserData;
  CDuiString m_sBkImage, m_sForeImage;
  bool m_bVisible = true, m_bInternVisible = true, m_bEnabled = true, m_bMouseEnabled = true;
  bool m_bFocused = false, m_bFloat = false, m_bShowHtml = false, m_bInited = false;
  SIZE m_cxyFixed{0, 0};
  POINT m_ptFixed{0, 0};
  RECT m_rcItem{0, 0, 0, 0}, m_rcPadding{0, 0, 0, 0}, m_rcTextPadding{0, 0, 0, 0};
  UINT_PTR m_pTag = 0;
  DWORD m_dwBkColor = 0, m_dwTextColor = 0xFF000000, m_dwDisabledTextColor = 0xFFA7A6AA;
  int m_iFont = -1;
  int m_nBorderSize = 0;
  DWORD m_dwBorderColor = 0;
  UINT m_uTextStyle = 0;  // DT_* bits below
  std::map<std::wstring, std::wstring> m_custom;
};

// Text alignment bits of GetTextStyle.
constexpr UINT DUI_DT_LEFT = 0x0, DUI_DT_CENTER = 0x1, DUI_DT_RIGHT = 0x2, DUI_DT_VCENTER = 0x4, DUI_DT_BOTTOM = 0x8,
               DUI_DT_WORDBREAK = 0x10, DUI_DT_SINGLELINE = 0x20;

}  // namespace DuiLib
