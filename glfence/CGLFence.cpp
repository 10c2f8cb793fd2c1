/*
 * Marks a point in the GL command stream and later waits for it at most half a second, falling
 * back to glFinish.
 */
#include "CGLFence.h"

GLsync CGLFence::Insert() {
  if (!GLEW_ARB_sync) return nullptr;
  return glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void CGLFence::WaitAndDelete(GLsync& fence) {
  bool signalled = false;
  if (fence) {
    GLenum result = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNs);
    signalled = result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
    glDeleteSync(fence);
    fence = nullptr;
  }
  if (!signalled) glFinish();
}
