// Small helpers the effect pages share: file presence, decimal texts and the number that ends a
// control name. The pages look up their controls inside themselves (the main window's pages reuse
// some names) with the kit's FindControlAs.
//
// Threads: any thread.
#pragma once

#include <string>

#include "duilib/CContainerUI.h"
#include "duilib/CPaintManagerUI.h"
#include "kit/ControlLookup.h"

// A regular file exists at path.
bool EffectFileExists(const wchar_t* path);
inline bool EffectFileExists(const std::wstring& path) { return EffectFileExists(path.c_str()); }

std::wstring DecimalText(int value);
// The decimal number after the first `prefixChars` characters of the name (0 when there is none).
int IndexAfterPrefix(const DuiLib::CDuiString& name, int prefixChars);
bool StartsWith(const DuiLib::CDuiString& text, const wchar_t* prefix);
