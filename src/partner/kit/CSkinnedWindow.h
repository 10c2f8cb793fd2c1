// The base of the application's skinned windows: each finds its skin file and pictures in the one
// "Skin" folder copied beside the program. A window states once what kind it is (skin file, window
// class name, creation style) and is made with Create; its controls are looked up by name and kind
// with Control. `Base` is the toolkit's window kind (a plain window, or a menu). UI thread only, as
// the toolkit's windows are.
#pragma once

#include <utility>

#include "duilib/CMenuWnd.h"
#include "duilib/WindowImplBase.h"
#include "kit/ControlLookup.h"
#include "win32/windows.h"

// What tells one skinned window from another, stated once by each window.
struct SkinnedWindowKind {
  const wchar_t* skinFile;
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

// The creation styles the windows share.
namespace skinned_style {
// A pop-up kept off the task bar.
constexpr DWORD kPopup = WS_POPUP;
// The same with the tool-window bit also in the style: the windows that float over the main window.
constexpr DWORD kToolPopup = WS_POPUP | WS_EX_TOOLWINDOW;
// Pop-up, caption and system menu: a dialog's styles.
constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kToolEx = WS_EX_TOOLWINDOW;
}  // namespace skinned_style

template <class Base>
class CSkinned : public Base {
 public:
  template <class... Args>
  explicit CSkinned(const SkinnedWindowKind& kind, Args&&... args) : Base(std::forward<Args>(args)...), m_kind(kind) {}

  using Base::Create;
  // Makes the window with its kind's styles; parent is the creating window (null for none).
  HWND Create(HWND parent, LPCTSTR title = L"", RECT place = {}) {
    return Base::Create(parent, title, m_kind.style, m_kind.exStyle, place.left, place.top, place.right - place.left,
                        place.bottom - place.top);
  }

  const SkinnedWindowKind& Kind() const { return m_kind; }

  // The named control of the window's skin when it is a T; null (and a line in the log, once per
  // name) when it is missing or of another kind.
  template <class T = DuiLib::CControlUI>
  T* Control(const wchar_t* name) const {
    return FindControlAs<T>(this->m_PaintManager, name);
  }

 protected:
  DuiLib::CDuiString GetSkinFolder() override { return L"Skin"; }
  DuiLib::CDuiString GetSkinFile() override { return m_kind.skinFile; }
  LPCTSTR GetWindowClassName() const override { return m_kind.className; }

 private:
  SkinnedWindowKind m_kind;
};

// A plain skinned window with the window it reports to (its owner, which need not be the window it
// was created under).
class CSkinnedWindow : public CSkinned<DuiLib::WindowImplBase> {
 public:
  explicit CSkinnedWindow(const SkinnedWindowKind& kind, HWND owner = nullptr)
      : CSkinned<DuiLib::WindowImplBase>(kind), m_hOwner(owner) {}

  HWND GetOwnerWindow() const { return m_hOwner; }
  void SetOwnerWindow(HWND owner) { m_hOwner = owner; }

 protected:
  HWND m_hOwner = nullptr;
};
