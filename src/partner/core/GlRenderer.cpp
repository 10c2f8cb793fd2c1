/*
 * Finds out which GL renderer the machine uses and derives the first-start acceleration choice
 * from it. The name comes from an environment variable or else from a short-lived context on a
 * hidden device context; it is then matched against known software rasterisers.
 */
#include "core/GlRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "log.h"
#include "wgl/wgl.h"

namespace {

constexpr char kRendererVariable[] = "LIVECOMPANION_GL_RENDERER";

std::string ProbeRenderer() {
  std::string renderer;
  HDC dc = WglCreateHiddenDC(1, 1);
  if (!dc) return renderer;
  if (HGLRC context = wglCreateContext(dc)) {
    // The probe runs before the engine's contexts exist; whatever the thread had current is restored.
    HGLRC previous = wglGetCurrentContext();
    HDC previousDc = wglGetCurrentDC();
    if (wglMakeCurrent(dc, context)) {
      // The text belongs to GL, so it is copied while the context is still current; a null result
      // leaves the name empty.
      if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = text;
      wglMakeCurrent(previousDc, previous);
    }
    wglDeleteContext(context);
  }
  WglReleaseDC(dc);
  return renderer;
}

}  // namespace

std::string GlRendererName() {
  if (const char* named = std::getenv(kRendererVariable); named && *named) return named;
  // Initialised on the first call that gets past the variable, once even with several threads. A
  // failed probe is kept as well, as an empty name, and not tried again.
  static const std::string probed = ProbeRenderer();
  return probed;
}

bool IsSoftwareGlRenderer(std::string_view renderer) {
  std::string lower(renderer);
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

int FirstRunAcceleration() {
  const std::string renderer = GlRendererName();
  // An empty name matches no rasteriser, so a failed probe also starts with acceleration on.
  if (!IsSoftwareGlRenderer(renderer)) return 1;
  LOGI("GL is drawn in software (%s): acceleration starts off", renderer.c_str());
  return 0;
}
