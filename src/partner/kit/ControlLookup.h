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

namespace control_lookup {
// control as a T; a missing one (when reportMissing) or one of another kind is reported.
template <class T>
T* As(DuiLib::CControlUI* control, const wchar_t* name, bool reportMissing) {
  T* typed = dynamic_cast<T*>(control);
  if (!typed && (control || reportMissing)) ReportControlMismatch(name, typeid(T), control == nullptr);
  return typed;
}
}  // namespace control_lookup

// The named control of manager's skin when it is a T; null when it is missing or another kind.
template <class T>
T* FindControlAs(const DuiLib::CPaintManagerUI& manager, const wchar_t* name) {
  return control_lookup::As<T>(manager.FindControl(name), name, true);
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
  return control_lookup::As<T>(control, name.c_str(), true);
}

// As the one above, for a control that may rightly not be there yet (a row the page builds only in
// one of its modes): its absence is no fault and is not logged; another kind still is.
template <class T>
T* FindControlIfBuilt(const DuiLib::CPaintManagerUI* manager, const DuiLib::CControlUI* root,
                      const std::wstring& name) {
  if (!manager || !root) return nullptr;
  DuiLib::CControlUI* control = manager->FindSubControlByName(const_cast<DuiLib::CControlUI*>(root), name.c_str());
  return control_lookup::As<T>(control, name.c_str(), false);
}
