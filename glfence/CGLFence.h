// Waiting for the GPU through ARB_sync fences, bounded, with glFinish behind it.
// Threads: the thread whose GL context is current.
#pragma once

#include <GL/glew.h>

class CGLFence {
 public:
  // A fence after the commands issued so far; null without ARB_sync.
  static GLsync Insert();
  // Waits until the fence is signalled (flushing this context's commands first). A wait that runs
  // out or fails, or a null fence, ends in glFinish, so the commands before it are done either way.
  // The fence is deleted and set to null.
  static void WaitAndDelete(GLsync& fence);

 private:
  static constexpr GLuint64 kWaitNs = 500ull * 1000 * 1000;
};
