// The engine's sound as a frame consumer would read it: no operations (the recorder takes its sound
// by its own means).
#pragma once

class IAudioDataGetter {
 protected:
  virtual ~IAudioDataGetter() = default;
};
