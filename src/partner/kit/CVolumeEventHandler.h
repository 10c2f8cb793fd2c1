// What the volume pop-up reports to: the live-effect board. UI thread only.
#pragma once

class CVolumeEventHandler {
 public:
  virtual ~CVolumeEventHandler() = default;
  virtual void OnVolumeChanged(int value) = 0;  // 0 to 100
};
