/*
 * Forwards each playback call to the decoder held in a slot of a fixed table. The slot operations
 * reach their decoder through At, which gives null for an index out of range and for an empty slot
 * alike, so one null test covers both. A slot must be filled by CreateDecoder before Play can
 * succeed on it. GetMediaDuration stands apart: it opens the file in its own format context and
 * touches no slot.
 */
#include "core/audio/CAudioDecoderManager.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/audio/CAudioDecoder.h"
#include "core/audio/MediaFileInput.h"

CAudioDecoderManager* CAudioDecoderManager::GetInstance() {
  static CAudioDecoderManager* instance = new CAudioDecoderManager();
  return instance;
}

CAudioDecoderManager::~CAudioDecoderManager() {
  for (CAudioDecoder*& decoder : m_slots) {
    delete decoder;
    decoder = nullptr;
  }
}

CAudioDecoder* CAudioDecoderManager::At(int slot) const {
  return slot >= 0 && slot < kSlotCount ? m_slots[slot] : nullptr;
}

int CAudioDecoderManager::CreateDecoder() {
  // The lowest empty slot wins, so indexes are reused: with 0 and 1 taken and 0 then destroyed,
  // the next call returns 0, not 2.
  for (int i = 0; i < kSlotCount; ++i) {
    if (!m_slots[i]) {
      m_slots[i] = new CAudioDecoder();
      return i;
    }
  }
  return -1;
}

void CAudioDecoderManager::DestroyDecoder(int slot) {
  if (!At(slot)) return;
  delete m_slots[slot];
  // Null marks the slot as empty again; without it At would hand out the deleted decoder.
  m_slots[slot] = nullptr;
}

bool CAudioDecoderManager::HasDecoder(int slot) const { return At(slot) != nullptr; }

bool CAudioDecoderManager::Play(const char* utf8Path, int slot) {
  CAudioDecoder* decoder = At(slot);
  return decoder && decoder->Open(utf8Path);
}

void CAudioDecoderManager::Stop(int slot) {
  if (CAudioDecoder* decoder = At(slot)) decoder->Stop();
}

void CAudioDecoderManager::Pause(int slot) {
  if (CAudioDecoder* decoder = At(slot)) decoder->Pause();
}

void CAudioDecoderManager::Resume(int slot) {
  if (CAudioDecoder* decoder = At(slot)) decoder->Resume();
}

void CAudioDecoderManager::Seek(int64_t targetUs, int slot) {
  if (CAudioDecoder* decoder = At(slot)) decoder->Seek(targetUs);
}

void CAudioDecoderManager::SetVolume(int volume, int slot) {
  if (CAudioDecoder* decoder = At(slot)) decoder->SetVolume(volume);
}

int64_t CAudioDecoderManager::GetDuration(int slot) {
  CAudioDecoder* decoder = At(slot);
  return decoder ? decoder->GetDuration() : -1;
}

int64_t CAudioDecoderManager::GetPosition(int slot) {
  CAudioDecoder* decoder = At(slot);
  return decoder ? decoder->GetPosition() : -1;
}

int32_t CAudioDecoderManager::GetState(int slot) {
  CAudioDecoder* decoder = At(slot);
  return decoder ? decoder->GetState() : CAudioDecoder::kStopped;
}

int64_t GetMediaDuration(const char* utf8Path) {
  if (!utf8Path) return 0;
  AVFormatContext* context = nullptr;
  // A failed open leaves no context to close, since FFmpeg frees it itself on failure.
  if (OpenLocalMediaFile(&context, utf8Path) != 0) return 0;
  if (avformat_find_stream_info(context, nullptr) < 0) {
    avformat_close_input(&context);
    return 0;
  }
  // FFmpeg marks an unknown duration with a negative value, which becomes 0 here.
  const int64_t duration = context->duration < 0 ? 0 : context->duration;
  avformat_close_input(&context);
  return duration;
}
