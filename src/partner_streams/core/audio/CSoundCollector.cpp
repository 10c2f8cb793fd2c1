/*
 * Stores the sound settings exactly as given, with no range check, for the getters to read back;
 * the destructor only clears the running flag.
 */
#include "core/audio/CSoundCollector.h"

#include "win32/base.h"

CSoundCollector::~CSoundCollector() {
  OutputDebugStringW(L"==Destruct CAudioDecoder==start\r\n");
  m_running = 0;
  OutputDebugStringW(L"==Destruct CAudioDecoder==end\r\n");
}

void CSoundCollector::SetParams(int32_t first, int32_t second) {
  m_firstSetting = first;
  m_secondSetting = second;
}

int32_t CSoundCollector::SetSampleRate(int32_t sampleRate) {
  m_sampleRate = sampleRate;
  return m_sampleRate;
}
