// The process-wide table of audio-file decoders: eight slots, each empty or holding one decoder,
// addressed by slot index (the last argument of every operation). The engine takes one slot for
// background music and one for sound effects. A bad slot (outside 0..7, or empty) gives false, -1
// or 2 as each operation says, and changes nothing.
//
// Threads: the engine's user-interface thread only; the manager has no lock (its callers serialise
// their use). GetInstance is first called before any other thread uses the manager.
#pragma once

#include <cstdint>
#include <string>

class CAudioDecoder;

class CAudioDecoderManager {
 public:
  static constexpr int kSlotCount = 8;

  // Made on first use; lives to the end of the process.
  static CAudioDecoderManager* GetInstance();

  // Deletes (and so stops and joins) every decoder a slot holds.
  virtual ~CAudioDecoderManager();

  // Index of the first empty slot, now holding a new decoder; -1 when all eight are taken.
  int CreateDecoder();
  // Deletes the slot's decoder: when it returns, none of its threads runs.
  void DestroyDecoder(int slot);
  bool HasDecoder(int slot) const;
  bool Play(const char* utf8Path, int slot);
  void Stop(int slot);
  void Pause(int slot);
  void Resume(int slot);
  void Seek(int64_t targetUs, int slot);
  void SetVolume(int volume, int slot);
  int64_t GetDuration(int slot);  // microseconds; -1 for a bad slot
  int64_t GetPosition(int slot);  // milliseconds; -1 for a bad slot
  int32_t GetState(int slot);     // 1 playing, 2 stopped, 3 paused; 2 for a bad slot

 private:
  CAudioDecoderManager() = default;
  CAudioDecoder* At(int slot) const;

  CAudioDecoder* m_slots[kSlotCount] = {};
};

// The duration of a local media file in microseconds, without playing it; 0 when the file cannot be
// opened or read. Any thread.
int64_t GetMediaDuration(const char* utf8Path);
