// Small helpers the effect pages share: file presence, controls found inside one page (the main
// window's pages reuse some names), decimal texts and the number that ends a control name.
//
// Threads: the UI thread for the control lookups; the rest any thread.
#pragma once

#include <string>

#include "duilib/CContainerUI.h"
#include "duilib/CPaintManagerUI.h"

// A regular file exists at path.
bool EffectFileExists(const wchar_t* path);
inline bool EffectFileExists(const std::wstring& path) { return EffectFileExists(path.c_str()); }
// Deletes the file; false when it could not be deleted.
bool EffectDeleteFile(const std::wstring& path);

std::wstring DecimalText(int value);
// The decimal number after the first `prefixChars` characters of the name (0 when there is none).
int IndexAfterPrefix(const DuiLib::CDuiString& name, int prefixChars);
bool StartsWith(const DuiLib::CDuiString& text, const wchar_t* prefix);

// The control of that name inside root (root itself included), as the interface; null when absent.
template <typename T>
T* FindInside(DuiLib::CPaintManagerUI* manager, DuiLib::CControlUI* root, const std::wstring& name,
              const wchar_t* iface) {
  if (!manager || !root) return nullptr;
  DuiLib::CControlUI* control = manager->FindSubControlByName(root, name.c_str());
  return control ? static_cast<T*>(control->GetInterface(iface)) : nullptr;
}
