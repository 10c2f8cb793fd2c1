// The assistant's lock interface: Lock and Unlock around short critical regions (the assistant has
// no scope guard). Kept in its own namespace: the publisher library and the desktop application
// have lock classes of the same names.
#pragma once

namespace assist {

class CLockBase {
 public:
  virtual ~CLockBase() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

}  // namespace assist
