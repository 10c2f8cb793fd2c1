// What every companion of the main window needs of it: the window's handle (its timers, the messages
// posted to it, the owner of the companion's own windows) and the controls of its skin the companion
// drives. The main window implements it; a companion names the rest of what it uses in its own host
// interface.
//
// Threads: the UI thread only.
#pragma once

#include "duilib/CControlUI.h"
#include "duilib/CPaintManagerUI.h"
#include "kit/ControlLookup.h"
#include "win32/base.h"

class ICompanionHost {
 public:
  virtual HWND MainHwnd() const = 0;
  // The named control of the main window's skin when it is a T; null (and logged once) when it is
  // missing or of another kind.
  template <class T = DuiLib::CControlUI>
  T* MainControl(const wchar_t* name) const {
    return FindControlAs<T>(MainControls(), name);
  }

 protected:
  virtual const DuiLib::CPaintManagerUI& MainControls() const = 0;
  ~ICompanionHost() = default;
};
