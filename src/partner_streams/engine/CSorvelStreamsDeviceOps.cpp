// Engine operations on audio, recording, snapshots and devices: each hands the request to the object
// that does the work (the decoder manager for music and sound effects, the recorder, the snapshot
// writer, the camera helpers, the RTMP input, the AR gift manager, the device notification client)
// and answers with the default of its row when that object was not made.
//
// Threads: the application's threads, without engine locks; the decoder manager is used by the
// user-interface thread only.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "core/argift/CArGiftManager.h"
#include "core/audio/CAudioDecoderManager.h"
#include "core/audio/CMMNotificationClient.h"
#include "core/audio/CSoundCollector.h"
#include "core/base/CSorvelSnapshot.h"
#include "core/sources/CCamera.h"
#include "core/sources/CSourceStreamsManager.h"
#include "engine/CSorvelStreams.h"
#include "recorder/Recorder.h"
#include "win32/base.h"

namespace {

// The state a decoder slot reports when nothing plays.
constexpr int kDecoderStopped = 2;
// The device lists hold at most this many entries.
constexpr unsigned kMaxDeviceEntries = 64;

// The slot of a decoder group, taken from the process-wide manager the first time the group is used.
int TakeSlot(int32_t* slot) {
  if (*slot == -1) *slot = CAudioDecoderManager::GetInstance()->CreateDecoder();
  return *slot;
}

// The decoders' scale: 0 to 128 (full level).
constexpr unsigned kMaxDecoderVolume = 128;
constexpr unsigned kMaxVolumePercent = 100;

// A percent above 100 counts as 100: full level is the most the mix plays.
int32_t VolumePercent(unsigned percent) { return static_cast<int32_t>(std::min(percent, kMaxVolumePercent)); }

// Percent (0 to 100) to the decoders' 0 to 128.
int DecoderVolume(int32_t percent) { return percent * static_cast<int>(kMaxDecoderVolume) / 100; }

bool IsExistingPath(const wchar_t* path) {
  struct stat st {};
  return stat(WideToUtf8(path).c_str(), &st) == 0;
}

}  // namespace

// ---- camera helpers ----

bool CSorvelStreams::ShowCameraPropertyPage(const wchar_t* cameraName, int parentWindow) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return CCamera::ShowPropertyPages(cameraName, parentWindow);
}

bool CSorvelStreams::GetCameraProperties(const wchar_t* cameraName, cap::VideoProcAmpPropertyInfo* picture,
                                         cap::CameraControlPropertyInfo* control) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return CCamera::GetPropertyPagesInfos(cameraName, picture, control);
}

bool CSorvelStreams::SetCameraProperties(const wchar_t* cameraName, const cap::VideoProcAmpPropertyInfo& picture,
                                         const cap::CameraControlPropertyInfo& control) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return CCamera::SetPropertyPagesInfos(cameraName, picture, control);
}

int CSorvelStreams::Reserved50(int, int, int c, int, int, int) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return c;
}

unsigned CSorvelStreams::GetCameraList(wchar_t names[][256], unsigned capacity, wchar_t ids[][256], int numbers[]) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return CCamera::GetCameraList(names, capacity, ids, numbers);
}

unsigned CSorvelStreams::GetAudioInputDevices(wchar_t names[][256], unsigned capacity) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (capacity >= kMaxDeviceEntries || !names) return CCamera::GetAudioInputDevices(names);
  // The camera helper fills up to the whole list: give it room and hand on what the caller holds.
  std::unique_ptr<wchar_t[][256]> all(new (std::nothrow) wchar_t[kMaxDeviceEntries][256]);
  if (!all) return 0;
  const unsigned count = std::min(CCamera::GetAudioInputDevices(all.get()), capacity);
  for (unsigned i = 0; i < count; ++i) wcscpy(names[i], all[i]);
  return count;
}

const CameraFormatMap& CSorvelStreams::GetCameraFormats(const wchar_t* cameraName) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return CCamera::GetCameraFormats(cameraName);
}

const CameraFormatMap& CSorvelStreams::GetCameraResolutions(const wchar_t* cameraName) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return CCamera::GetCameraResolutions(cameraName);
}

const CameraFormatMap& CSorvelStreams::GetCameraFrameRates(const wchar_t* cameraName) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return CCamera::GetCameraFrameRates(cameraName);
}

void CSorvelStreams::SetDeviceNotifyTarget(HWND window, UINT message) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_notificationClient) m_notificationClient->SetTarget(window, message);
}

// ---- music ----

int CSorvelStreams::GetMusicState() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return CAudioDecoderManager::GetInstance()->GetState(TakeSlot(&m_musicSlot));
}

void CSorvelStreams::ResumeMusic() {
  LC_CHECK_THREAD(m_uiThreadRole);
  CAudioDecoderManager::GetInstance()->Resume(TakeSlot(&m_musicSlot));
}

void CSorvelStreams::PauseMusic() {
  LC_CHECK_THREAD(m_uiThreadRole);
  CAudioDecoderManager::GetInstance()->Pause(TakeSlot(&m_musicSlot));
}

bool CSorvelStreams::SeekMusic(double fraction) {
  LC_CHECK_THREAD(m_uiThreadRole);
  CAudioDecoderManager* decoders = CAudioDecoderManager::GetInstance();
  const int slot = TakeSlot(&m_musicSlot);
  // In 64 bits: a long track's microseconds do not fit 32. A target no integer holds seeks nowhere.
  const double target = static_cast<double>(decoders->GetDuration(slot)) * fraction;
  if (std::isfinite(target) && std::fabs(target) < 9.0e18) decoders->Seek(static_cast<int64_t>(target), slot);
  return true;
}

int CSorvelStreams::GetMusicDuration() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return static_cast<int>(CAudioDecoderManager::GetInstance()->GetDuration(TakeSlot(&m_musicSlot)));
}

int CSorvelStreams::GetMusicPosition() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return static_cast<int>(CAudioDecoderManager::GetInstance()->GetPosition(TakeSlot(&m_musicSlot)));
}

void CSorvelStreams::SetMusicVolume(unsigned percent) {
  LC_CHECK_THREAD(m_uiThreadRole);
  m_musicVolume = VolumePercent(percent);
  CAudioDecoderManager::GetInstance()->SetVolume(DecoderVolume(m_musicVolume), TakeSlot(&m_musicSlot));
}

bool CSorvelStreams::PlayMusic(const char* utf8Path) {
  LC_CHECK_THREAD(m_uiThreadRole);
  CAudioDecoderManager* decoders = CAudioDecoderManager::GetInstance();
  const int slot = TakeSlot(&m_musicSlot);
  const int volume = DecoderVolume(m_musicVolume);
  if (!decoders->HasDecoder(slot)) return true;
  decoders->Stop(slot);
  decoders->SetVolume(volume, slot);
  if (utf8Path) decoders->Play(utf8Path, slot);
  return true;
}

bool CSorvelStreams::IsMusicPlaying() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return GetMusicState() != kDecoderStopped;
}

void CSorvelStreams::StopMusic() {
  LC_CHECK_THREAD(m_uiThreadRole);
  CAudioDecoderManager::GetInstance()->Stop(TakeSlot(&m_musicSlot));
}

// ---- sound effects ----

void CSorvelStreams::SetEffectVolume(unsigned percent) {
  LC_CHECK_THREAD(m_uiThreadRole);
  m_effectVolume = VolumePercent(percent);
  CAudioDecoderManager::GetInstance()->SetVolume(DecoderVolume(m_effectVolume), TakeSlot(&m_effectSlot));
}

void CSorvelStreams::StopSoundEffect() {
  LC_CHECK_THREAD(m_uiThreadRole);
  CAudioDecoderManager::GetInstance()->Stop(TakeSlot(&m_effectSlot));
}

bool CSorvelStreams::PlaySoundEffect(const wchar_t* path, unsigned* durationMs, unsigned volume) {
  LC_CHECK_THREAD(m_uiThreadRole);
  CAudioDecoderManager* decoders = CAudioDecoderManager::GetInstance();
  const int slot = TakeSlot(&m_effectSlot);
  if (!decoders->HasDecoder(slot)) return true;
  decoders->Stop(slot);
  if (!path) return true;
  if (!IsExistingPath(path)) {
    OutputDebugStringA("*** PathFileExistsA FilePath error\n");
    return false;
  }
  // The volume is the decoders' own scale here, as the caller gives it; above it counts as full level.
  decoders->SetVolume(static_cast<int>(std::min(volume, kMaxDecoderVolume)), slot);
  decoders->Play(WideToUtf8(path).c_str(), slot);
  if (durationMs) *durationMs = static_cast<unsigned>(decoders->GetDuration(slot) / 1000);
  return true;
}

int64_t CSorvelStreams::GetMediaDuration(const char* utf8Path) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return ::GetMediaDuration(utf8Path);
}

// ---- sound collector ----

void CSorvelStreams::SetSoundCollectorParams(unsigned first, unsigned second) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (!m_soundCollector) m_soundCollector = new (std::nothrow) CSoundCollector();
  if (m_soundCollector) m_soundCollector->SetParams(static_cast<int32_t>(first), static_cast<int32_t>(second));
}

int CSorvelStreams::SetSoundCollectorParam(unsigned sampleRate) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (!m_soundCollector) m_soundCollector = new (std::nothrow) CSoundCollector();
  return m_soundCollector ? m_soundCollector->SetSampleRate(static_cast<int32_t>(sampleRate)) : 0;
}

// ---- recording and snapshots ----

bool CSorvelStreams::StartRecording(const wchar_t* text1, const wchar_t* filePath, const wchar_t* coverPath, bool flagA,
                                    bool flagB, const wchar_t* text3, int value7, int value8, int value9,
                                    int coverWidth, int coverHeight, uint64_t videoBitRate, uint64_t audioBitRate,
                                    int value16) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (!m_soundCollector) m_soundCollector = new (std::nothrow) CSoundCollector();
  if (m_soundCollector && m_soundCollector->IsRunning()) return false;
  if (!filePath || !*filePath || (!flagA && !flagB) || (flagB && (!text3 || !*text3))) return false;
  // The bit rates reach the recorder as their low 32 bits.
  const bool started =
      m_recorder &&
      m_recorder->Start(text1, value7, value8, value9, static_cast<int>(static_cast<uint32_t>(videoBitRate)), value16,
                        text3, static_cast<int>(static_cast<uint32_t>(audioBitRate)), filePath);
  // The cover picture is saved whether or not the recording started.
  SaveSnapshot(coverPath, static_cast<unsigned>(coverWidth), static_cast<unsigned>(coverHeight));
  return started;
}

void CSorvelStreams::StopRecording() {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_recorder) m_recorder->Stop();
}

bool CSorvelStreams::SaveSnapshot(const wchar_t* path, unsigned width, unsigned height) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (!m_snapshot) m_snapshot = new (std::nothrow) CSorvelSnapshot();
  if (!m_snapshot || !m_arranger) return false;
  SIZE output{};
  GetOutputSize(&output);
  return m_snapshot->Capture(path, static_cast<int>(width), static_cast<int>(height), this, output.cx, output.cy);
}

// ---- RTMP input ----

void CSorvelStreams::StopRtmpStream() {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_sources) m_sources->StopRtmpStream();
}

bool CSorvelStreams::StartRtmpServer(unsigned type, bool usb) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_sources && m_sources->StartRtmpServer(type, usb);
}

void CSorvelStreams::GetRtmpServerAddress(char* out) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_sources && out) m_sources->GetRtmpServerAddress(out);
}

unsigned CSorvelStreams::GetRtmpServerPort() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_sources ? static_cast<unsigned>(m_sources->GetRtmpServerPort()) : 0xFFFFFFFFu;
}

void CSorvelStreams::StopRtmpServer() {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_sources) m_sources->StopRtmpServer();
}

void CSorvelStreams::SetRtmpAudio(bool on) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_sources) m_sources->SetRtmpAudio(on);
}

void CSorvelStreams::SetRtmpCacheTime(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_sources) m_sources->SetRtmpCacheTime(value);
}

// ---- AR gifts ----

void CSorvelStreams::PlayDefaultArGift() {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_arGiftManager) m_arGiftManager->PlayDefaultGift();
}

int CSorvelStreams::GetArGiftState() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_arGiftManager ? m_arGiftManager->GetQueueSize() : 0;
}
