/*
 * Keeps the image and flash sources drawn into the assistant's frame, each with its capture
 * object. Add converts the record's position to the camera size, creates and starts the capture,
 * and stores the source under its key, replacing an earlier one. Draw then rescales the sources
 * and draws those whose visibility matches the pass. The list's lock covers each of these steps.
 */
#include "core/PlaySourceList.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "core/CFlashPlay.h"
#include "core/CImagePlay.h"
#include "log.h"

namespace {
// Numbers the keys made up when no GUID can be made.
int32_t g_keyCounter = 0;

}  // namespace

// The rate is copied once, with 15 for a null pointer; later changes to the caller's value do not
// reach the list.
PlaySourceList::PlaySourceList(const int32_t* fps) : fps_(fps ? *fps : 15) {}

PlaySourceList::~PlaySourceList() { Clear(); }

// Add calls this with the lock held, so it takes none itself.
std::string PlaySourceList::MakeKey() {
  char text[64];
  // std::random_device may throw when it has no source of randomness; a running number then serves
  // as the key.
  try {
    std::random_device device;
    uint8_t g[16];
    for (int i = 0; i < 16; i += 4) {
      const uint32_t v = device();
      for (int b = 0; b < 4; ++b) g[i + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    g[6] = static_cast<uint8_t>((g[6] & 0x0F) | 0x40);  // version 4
    g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
    const uint32_t data1 = g[0] | (g[1] << 8) | (g[2] << 16) | (uint32_t(g[3]) << 24);
    const unsigned data2 = g[4] | (g[5] << 8), data3 = g[6] | (g[7] << 8);
    std::snprintf(text, sizeof(text), "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3, g[8],
                  g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  } catch (...) {
    std::snprintf(text, sizeof(text), "%d", g_keyCounter++);
  }
  return text;
}

void PlaySourceList::Add(FlashOperationRecord record, int32_t height, int32_t width) {
  assist::CScopedLock guard(lock_);
  if (record.file_type != 0 && record.file_type != 1) {
    LOGE("play source of file type %d refused", record.file_type);
    return;
  }
  // Positions refer to a page 960 wide, or 540 wide in portrait, and both axes scale by width. At
  // 1920x1080 s is 2, so a start_x of 100 becomes 200.
  const float s = static_cast<float>(width) / (height > width ? 540.0f : 960.0f);
  record.start_x = static_cast<int32_t>(record.start_x * s);
  record.start_y = static_cast<int32_t>(record.start_y * s);
  record.move_step = static_cast<int32_t>(record.move_step * s);

  CPlayDataBase* source = nullptr;
  if (record.file_type == 0) {
    source = new CImagePlay(record, fps_);
    source->capture = cap::create_capture_image(source->path);
  } else {
    CFlashPlay* flash = new CFlashPlay(record, fps_);
    flash->capture = cap::create_capture_flash(flash->path, record.play_count);
    // Set before Open and Start, so the flash source is in place before the capture begins to run.
    if (flash->capture) flash->capture->SetCallback(flash);
    source = flash;
  }
  // A source whose capture could not be created is still stored in the list.
  if (source->capture) {
    source->capture->Open();
    source->capture->Start();
  }
  const float R = width > height ? 720.0f : 960.0f;
  // Converts a distance from the top into one from the bottom. At 1920x1080 with a scaled start_y
  // of 100 and a source height of 360, y is 980 - 360 * 1080 / 720 = 440.
  source->y = static_cast<float>(height - record.start_y) -
              static_cast<float>(source->SourceHeight()) * static_cast<float>(height) / R;

  // The map key is the whole text; the source's own field keeps what fits.
  std::string key(record.key, strnlen(record.key, sizeof(record.key)));
  // Without a made-up key, records with an empty key would replace one another.
  if (key.empty()) key = MakeKey();
  const auto old = sources_.find(key);
  if (old != sources_.end()) {
    delete old->second;  // releases its capture object once
    sources_.erase(old);
  }
  sources_[key] = source;
}

void PlaySourceList::Remove(const char* key) {
  if (!key) return;
  assist::CScopedLock guard(lock_);
  const auto found = sources_.find(key);
  if (found == sources_.end()) return;
  delete found->second;
  sources_.erase(found);
}

void PlaySourceList::SetOption(const char* key, const void* data, int32_t length) {
  if (!key) return;
  assist::CScopedLock guard(lock_);
  const auto found = sources_.find(key);
  // Options for an unknown key or a source without a capture are dropped silently.
  if (found == sources_.end() || !found->second->capture) return;
  found->second->capture->SetOption(key, data, length);
}

void PlaySourceList::Draw(uint8_t* frame, int32_t width, int32_t height, bool visibleToOthers, int32_t fps) {
  assist::CScopedLock guard(lock_);
  for (auto& [key, source] : sources_) {
    // Runs before the visibility test, so sources skipped in this pass also follow the frame size.
    // The map's key order is the drawing order.
    source->Rescale(width, height, fps);
    if ((source->view_to_other != 0) == visibleToOthers) source->GetVideoData(frame);
  }
}

void PlaySourceList::Clear() {
  assist::CScopedLock guard(lock_);
  for (auto& [key, source] : sources_) delete source;
  sources_.clear();
}

size_t PlaySourceList::Count() {
  assist::CScopedLock guard(lock_);
  return sources_.size();
}

// The lock is released on return, so the pointer holds only until its source is replaced or
// removed.
CPlayDataBase* PlaySourceList::Find(const std::string& key) {
  assist::CScopedLock guard(lock_);
  const auto found = sources_.find(key);
  return found == sources_.end() ? nullptr : found->second;
}
