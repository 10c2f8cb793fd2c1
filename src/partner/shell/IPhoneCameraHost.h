// What the phone flows (CPhoneCamera) use of the main window: the settings window's presence and the
// output size it keeps, and game live's state with its partner game window, where the phone game's
// QR picture and connection show. The main window implements it.
//
// Threads: the UI thread only.
#pragma once

#include "shell/ICompanionHost.h"
#include "win32/base.h"

class CBrameGameWnd;
class CSystemWnd;

class IPhoneCameraHost : public ICompanionHost {
 public:
  // Null until made (the flows wait for it).
  virtual CSystemWnd* GetSystemWnd() const = 0;
  // The output size the settings window keeps: portrait when not wider than high.
  virtual SIZE GetCameraSize() const = 0;
  // Null when it could not be made.
  virtual CBrameGameWnd* GetGameWnd() const = 0;
  virtual bool IsGameLive() const = 0;

 protected:
  ~IPhoneCameraHost() = default;
};
