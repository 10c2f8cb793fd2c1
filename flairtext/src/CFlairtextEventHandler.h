// The subtitle library's event sink: an object tells its owner from its own playing thread.
#pragma once

class CFlairtextEventHandler {
 public:
  virtual void OnStart() {}
  virtual void OnPlayedOnce() {}
  virtual void OnFinish() {}
  virtual ~CFlairtextEventHandler() = default;
};
