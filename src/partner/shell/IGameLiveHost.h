// What game live, the partner game, the rebroadcast, guidance mode and the guidance PK (CGameLive)
// use of the main window: the companions and panels they drive, the cues they show, and the phone
// flows they start and end. The main window implements it. Every companion or panel may be null.
//
// Threads: the UI thread only.
#pragma once

#include "shell/ICompanionHost.h"
#include "win32/base.h"

class CBeautify;
class CDevManagerTab;
class CDisplayManager;
class CMasterVideoWnd;
class CQRCodeWnd;
class CShowRecordTimer;
class CSystemInfoManager;
class CSystemWnd;
class CamTakePhotoWnd;

class IGameLiveHost : public ICompanionHost {
 public:
  virtual CSystemWnd* GetSystemWnd() const = 0;
  virtual CSystemInfoManager* GetSystemInfo() const = 0;
  virtual CMasterVideoWnd* GetPreview() const = 0;
  virtual CDisplayManager* GetDisplayManager() const = 0;
  virtual CDevManagerTab* GetDevTab() const = 0;
  virtual CBeautify* GetBeautify() const = 0;
  virtual CQRCodeWnd* GetQRCodeWnd() const = 0;
  virtual CShowRecordTimer* GetRecordTimer() const = 0;
  virtual CamTakePhotoWnd* GetCue() const = 0;
  // The cue window shown about the main window's centre; the caller sets its text first.
  virtual void ShowCue() = 0;
  // The device page, as its option selects it.
  virtual void SelectDevicePage() = 0;
  // The slimming value the camera format makes room for.
  virtual int SlimValue() const = 0;
  // The main window's rectangle centre.
  virtual POINT Centre() const = 0;
  // The output size the settings window keeps.
  virtual SIZE GetCameraSize() const = 0;

  // The phone flows: the phone-game server started anew with its QR picture; the phone server
  // stopped; the game QR picture's ticks ended, or those and the USB counter (an output turning
  // ends both); guidance mode's step aside (no restart after a phone left, its window hidden).
  virtual void StartMobileGameServer() = 0;
  virtual void StopPhoneServer() = 0;
  virtual void StopGameQr() = 0;
  virtual void StopPhoneQrTimers() = 0;
  virtual void PhoneStepAsideForGuidance() = 0;

 protected:
  ~IGameLiveHost() = default;
};
