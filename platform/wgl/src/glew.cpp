// GLEW keeps one set of entry points per process; glewInit fills them and must not run on two
// threads at once.
#include <GL/glew.h>

#include <mutex>

#include "wgl/wgl.h"

int WglInitGlew() {
  static std::mutex lock;
  static bool done = false;
  std::lock_guard<std::mutex> guard(lock);
  if (done) return GLEW_OK;
  GLenum result = glewInit();
  // GLEW reports a context that does not come from GLX this way; the entry points are still filled.
  if (result == GLEW_ERROR_NO_GLX_DISPLAY) result = GLEW_OK;
  // A failure (no context current yet) is not kept: the next call tries again.
  if (result == GLEW_OK) done = true;
  return static_cast<int>(result);
}
