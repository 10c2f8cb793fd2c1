// Holds the recording's sound settings that the engine hands over. It gathers no sound itself (the
// recorder takes its sound by its own means), so it never reports running.
//
// Threads: the engine's user-interface thread only.
#pragma once

#include <cstdint>

class CSoundCollector {
 public:
  CSoundCollector() = default;
  virtual ~CSoundCollector();
  CSoundCollector(const CSoundCollector&) = delete;
  CSoundCollector& operator=(const CSoundCollector&) = delete;

  void SetParams(int32_t first, int32_t second);
  // Stores the rate and returns the stored value (the engine's operation passes it on).
  int32_t SetSampleRate(int32_t sampleRate);
  bool IsRunning() const { return m_running != 0; }

  int32_t FirstSetting() const { return m_firstSetting; }
  int32_t SecondSetting() const { return m_secondSetting; }
  int32_t SampleRate() const { return m_sampleRate; }
  int32_t SamplesPerBlock() const { return m_samplesPerBlock; }
  int32_t ThirdSetting() const { return m_thirdSetting; }

 private:
  uint8_t m_running = 0;
  int32_t m_firstSetting = 0;
  int32_t m_secondSetting = 0;
  int32_t m_sampleRate = 44100;
  int32_t m_samplesPerBlock = 1024;
  int32_t m_thirdSetting = 3;
};
