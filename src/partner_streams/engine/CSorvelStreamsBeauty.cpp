// The beauty pass and 3D output threads, and the 3D switches. The passes join with the camera
// sources and the red-cyan combiner; until then the beauty thread ends at once and the 3D thread
// idles at the output rate.
#include "CArrangerManager.h"
#include "CSorvelStreams.h"

namespace {
constexpr unsigned k3DIdleIntervalMs = 66;
}

unsigned CSorvelStreams::BeautyThreadProc(CSorvelStreams* /*engine*/) { return 0; }

unsigned CSorvelStreams::Output3DThreadProc(CSorvelStreams* engine) {
  while (!engine->SleepUnlessStopping(engine->m_3dStop, k3DIdleIntervalMs)) {
  }
  return 0;
}

void CSorvelStreams::Set3DOutput(bool on) { m_3dOutput.store(on); }

bool CSorvelStreams::Is3DOutputActive() { return m_3dOutput.load() && m_assistant3D.load(); }

void CSorvelStreams::Set3DParams(int shiftX, int shiftY) {
  m_3dShiftX.store(shiftX);
  m_3dShiftY.store(shiftY);
}
