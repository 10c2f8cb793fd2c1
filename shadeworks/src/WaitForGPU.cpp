#include "src/WaitForGPU.h"

#include <GL/glew.h>

#include "CGLFence.h"
#include "win32/base.h"

namespace Utils {

void WaitForGPU() {
  GLsync fence = CGLFence::Insert();
  if (!fence) {
    glFlush();
    Sleep(2);
  }
  // A null fence ends in glFinish.
  CGLFence::WaitAndDelete(fence);
}

}  // namespace Utils
