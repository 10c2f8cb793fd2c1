// Looking up a skin's control by name and kind. The toolkit's controls are polymorphic, so the kind
// is checked with the language's own cast: a control of another kind than the caller expects is
// refused, not reinterpreted. UI thread only.
#pragma once

#include <string>
#include <typeinfo>

#include "duilib/CControlUI.h"
#include "duilib/CPaintManagerUI.h"

// Logs, once per name and kind, that the named control is missing or is not of that kind.
void ReportControlMismatch(const wchar_t* name, const std::type_info& kind, bool missing);

// The named control of manager's skin when it is a T; null when it is missing or another kind.
template <class T>
T* FindControlAs(const DuiLib::CPaintManagerUI& manager, const wchar_t* name) {
  DuiLib::CControlUI* control = manager.FindControl(name);
  T* typed = dynamic_cast<T*>(control);
  if (!typed) ReportControlMismatch(name, typeid(T), control == nullptr);
  return typed;
}

template <class T>
T* FindControlAs(const DuiLib::CPaintManagerUI* manager, const wchar_t* name) {
  return manager ? FindControlAs<T>(*manager, name) : nullptr;
}

// The named control inside root (root itself included) when it is a T; null when it is missing,
// another kind, or there is no manager or root. For a page that looks only among its own controls.
template <class T>
T* FindControlAs(const DuiLib::CPaintManagerUI* manager, const DuiLib::CControlUI* root, const std::wstring& name) {
  if (!manager || !root) return nullptr;
  // The search only reads the tree; the toolkit spells it without const.
  DuiLib::CControlUI* control = manager->FindSubControlByName(const_cast<DuiLib::CControlUI*>(root), name.c_str());
  T* typed = dynamic_cast<T*>(control);
  if (!typed) ReportControlMismatch(name.c_str(), typeid(T), control == nullptr);
  return typed;
}
