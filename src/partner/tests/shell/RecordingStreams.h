// The engine as the beauty pages and the settings window see it in tests: every call goes on to the
// real engine, and the beauty calls are also written down in order, so a test reads exactly what a
// page sent. The colour adjustment, makeup and camera-move calls have lists of their own.
// Threads: the UI thread, as the pages call it.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "partner_streams/ISorvelStreams.h"

// Stands between a caller and another ISorvelStreams: each override hands its arguments to m_real
// and returns whatever that gives back. The few calls a test wants to see first append an entry to
// one of four lists, so an entry tells what the caller asked for, not whether the engine accepted
// it. Order is kept within a list but not between lists. The lists only grow until the test clears
// them through the accessors, and nothing here locks them. A call that the wrapped engine makes on
// itself does not pass through this object and leaves no entry.
class RecordingStreams : public ISorvelStreams {
 public:
  // Negative, because this pseudo-code shares the Calls() list with the codes of SetBeautyParam,
  // which arrive unsigned. The two stay apart as long as no real code is so large that its cast to
  // int turns negative: 0xFFFFFFFF would read as -1 and look like a slim call.
  static constexpr int kSlim = -1;     // SetSlimLevel (level)
  // Must differ from kSlim and from the beauty codes in use, since the first number of the pair is
  // all that tells the entries of Calls() apart.
  static constexpr int kCompare = -2;  // SetCompareMode (on)
  using Call = std::pair<int, int>;    // (code, value)
  // The colour stage's operations, as codes of ColourCalls.
  enum Colour { kRed, kGreen, kBlue, kLuminance, kSaturation, kHue, kContrast, kGamma, kTemperature, kSwap };
  // One SetMakeup call with its pointer arguments copied by value, so an entry stays readable
  // after the caller's colour array and path string are gone. The members' order matters:
  // SetMakeup fills the struct by position.
  struct Makeup {
    int part;
    int strength;
    // Tells a null colour pointer from a colour that is all zeros, since rgba holds four zeros in
    // both cases.
    bool hasColour;
    double rgba[4];
    // Tells a null path from an empty one, since path is an empty string in both cases.
    bool hasPath;
    std::wstring path;
    // Compares member by member, the four doubles included, with no tolerance. An expected colour
    // must therefore be computed the same way as the sent one: 0.1f widened to double does not
    // equal 0.1. Entries without a colour still compare equal to each other, because SetMakeup
    // leaves their rgba at zero.
    bool operator==(const Makeup&) const = default;
  };

  // Keeps the bare pointer without a check and without taking ownership. The engine must not be
  // null and must outlive the last call made through this object, because every override
  // dereferences it.
  explicit RecordingStreams(ISorvelStreams* real) : m_real(real) {}
  // Gives out the list itself, not a copy, so a test can clear it before the step it wants to look
  // at. The reference to the vector stays good, but a reference or iterator to one entry may
  // dangle after the next recorded call, when the vector grows.
  std::vector<Call>& Calls() { return m_calls; }
  // Holds the swap flag as well as the slider values, all as (Colour code, value) pairs in the
  // order they came in.
  std::vector<Call>& ColourCalls() { return m_colour; }
  // Kept apart from Calls() because a makeup call does not fit into a pair of ints. How makeup and
  // beauty calls interleaved can therefore not be read from the lists.
  std::vector<Makeup>& MakeupCalls() { return m_makeup; }
  // SetComposeEnabled's flags, in order.
  std::vector<bool>& ComposeCalls() { return m_compose; }

  // The entry is made before the call goes on, so it is there even if the engine calls back into
  // the caller during the call. The casts only fit the pair's type: the engine still gets the
  // unsigned originals, while a value above INT_MAX would be listed as negative.
  void SetBeautyParam(unsigned code, unsigned value) override {
    m_calls.emplace_back(static_cast<int>(code), static_cast<int>(value));
    m_real->SetBeautyParam(code, value);
  }
  // Shares the list with SetBeautyParam so that the order between the two can be tested:
  // SetBeautyParam(3, 40) followed by SetSlimLevel(2) leaves {3, 40}, {-1, 2}.
  void SetSlimLevel(int level) override {
    m_calls.emplace_back(kSlim, level);
    m_real->SetSlimLevel(level);
  }
  // The flag becomes 1 or 0 in the entry. Switching compare mode on and off again leaves {-2, 1},
  // {-2, 0}, and setting the same state twice leaves two entries, as nothing is merged.
  void SetCompareMode(bool on) override {
    m_calls.emplace_back(kCompare, on ? 1 : 0);
    m_real->SetCompareMode(on);
  }

  // From here on an override that only forwards leaves no trace in any list. If a test needs to
  // see such a call, add the entry before the forward, as the beauty setters do. The override
  // keyword makes the compiler refuse a signature that has drifted from the interface.
  void StartOutputThread() override { m_real->StartOutputThread(); }
  void CloseAllStreams() override { m_real->CloseAllStreams(); }
  bool SelectLayoutPage(unsigned page) override { return m_real->SelectLayoutPage(page); }
  bool SetLayoutName(const wchar_t* name) override { return m_real->SetLayoutName(name); }
  // The buffer comes without a length and is passed on untouched, so its required size is a matter
  // between the caller and the engine; nothing is checked or terminated here. The same goes for
  // the other name, path and title buffers below.
  bool GetLayoutName(wchar_t* out) override { return m_real->GetLayoutName(out); }
  bool SelectRect(unsigned elementId) override { return m_real->SelectRect(elementId); }
  bool SetRect(unsigned elementId, const RECT* rect) override { return m_real->SetRect(elementId, rect); }
  bool FitCaptureRects(unsigned streamId, int fitMode, int captureWidth, int captureHeight) override {
    return m_real->FitCaptureRects(streamId, fitMode, captureWidth, captureHeight);
  }
  bool SetRectFlag(unsigned elementId, bool flag) override { return m_real->SetRectFlag(elementId, flag); }
  bool SwapRects(unsigned elementIdA, unsigned elementIdB) override {
    return m_real->SwapRects(elementIdA, elementIdB);
  }
  bool CloseRectStream(unsigned elementId) override { return m_real->CloseRectStream(elementId); }
  bool RemoveRect(unsigned elementId) override { return m_real->RemoveRect(elementId); }
  bool ReopenRectStream(unsigned elementId) override { return m_real->ReopenRectStream(elementId); }
  unsigned GenItemID() override { return m_real->GenItemID(); }
  void OpenCamera(const CameraConfigs* config) override { m_real->OpenCamera(config); }
  bool BindCameraToRect(unsigned elementId, const RECT* rect, const CameraConfigs* config) override {
    return m_real->BindCameraToRect(elementId, rect, config);
  }
  bool OpenHookgrab(const char* gameName) override { return m_real->OpenHookgrab(gameName); }
  bool OpenMonitorCapture(unsigned monitorIndex) override { return m_real->OpenMonitorCapture(monitorIndex); }
  bool OpenWindowCapture(HWND window) override { return m_real->OpenWindowCapture(window); }
  bool OpenRegionCapture(const RECT* region) override { return m_real->OpenRegionCapture(region); }
  bool OpenHookgrabStream(unsigned streamId, unsigned reserved, const char* gameName) override {
    return m_real->OpenHookgrabStream(streamId, reserved, gameName);
  }
  bool OpenMonitorCaptureStream(unsigned streamId, unsigned reserved, unsigned monitorIndex) override {
    return m_real->OpenMonitorCaptureStream(streamId, reserved, monitorIndex);
  }
  bool BindWindowCaptureToRect(unsigned elementId, const RECT* rect, HWND window, const wchar_t* title) override {
    return m_real->BindWindowCaptureToRect(elementId, rect, window, title);
  }
  bool BindRegionCaptureToRect(unsigned elementId, const RECT* rect, const RECT* region) override {
    return m_real->BindRegionCaptureToRect(elementId, rect, region);
  }
  bool BindImageToRect(unsigned elementId, const RECT* rect, const wchar_t* imagePath) override {
    return m_real->BindImageToRect(elementId, rect, imagePath);
  }
  bool SetFillRect(unsigned elementId, const RECT* rect) override { return m_real->SetFillRect(elementId, rect); }
  bool OpenObsInput(unsigned elementId) override { return m_real->OpenObsInput(elementId); }
  bool IsRectStreamActive(unsigned elementId) override { return m_real->IsRectStreamActive(elementId); }
  bool GetRectFlag(unsigned elementId) override { return m_real->GetRectFlag(elementId); }
  bool GetSelectedRects(std::vector<LayoutItem>* out) override { return m_real->GetSelectedRects(out); }
  bool GetStreamRect(unsigned elementId, RECT* out) override { return m_real->GetStreamRect(elementId, out); }
  void GetAllRects(std::vector<LayoutItem>* out) override { m_real->GetAllRects(out); }
  // Returns the pointer the engine returns and not out itself, so a caller sees the engine's own
  // answer even if the two should differ. The other getters that return a RECT or SIZE pointer
  // work the same way.
  RECT* GetRect(RECT* out, unsigned elementId) override { return m_real->GetRect(out, elementId); }
  int GetRectType(unsigned elementId) override { return m_real->GetRectType(elementId); }
  int GetLayoutPageIndex() override { return m_real->GetLayoutPageIndex(); }
  unsigned GetRectStreamId(unsigned elementId) override { return m_real->GetRectStreamId(elementId); }
  RECT* GetLayoutBounds(RECT* out) override { return m_real->GetLayoutBounds(out); }
  SIZE* GetStreamSize(SIZE* out, unsigned streamId) override { return m_real->GetStreamSize(out, streamId); }
  RECT* GetMainRect(RECT* out, unsigned reserved) override { return m_real->GetMainRect(out, reserved); }
  int GetRectCount() override { return m_real->GetRectCount(); }
  // The caller's vector goes straight to the engine, so whether old contents are replaced or added
  // to is the engine's doing, not this wrapper's.
  void GetStreamList(std::vector<std::pair<uint32_t, uint32_t>>* out) override { m_real->GetStreamList(out); }
  bool GetCameraStreamInfo(unsigned streamId, CameraConfigs* out) override {
    return m_real->GetCameraStreamInfo(streamId, out);
  }
  bool GetHookgrabName(unsigned streamId, char* out) override { return m_real->GetHookgrabName(streamId, out); }
  bool GetMonitorCaptureIndex(unsigned streamId, unsigned* out) override {
    return m_real->GetMonitorCaptureIndex(streamId, out);
  }
  bool GetWindowCaptureInfo(unsigned streamId, HWND* out, wchar_t* title) override {
    return m_real->GetWindowCaptureInfo(streamId, out, title);
  }
  bool GetRegionCaptureRect(unsigned streamId, RECT* out) override {
    return m_real->GetRegionCaptureRect(streamId, out);
  }
  bool GetImageStreamPath(unsigned streamId, wchar_t* out) override {
    return m_real->GetImageStreamPath(streamId, out);
  }
  bool ShowCameraPropertyPage(const wchar_t* cameraName, int parentWindow) override {
    return m_real->ShowCameraPropertyPage(cameraName, parentWindow);
  }
  bool GetCameraProperties(const wchar_t* cameraName, cap::VideoProcAmpPropertyInfo* picture,
                           cap::CameraControlPropertyInfo* control) override {
    return m_real->GetCameraProperties(cameraName, picture, control);
  }
  bool SetCameraProperties(const wchar_t* cameraName, const cap::VideoProcAmpPropertyInfo& picture,
                           const cap::CameraControlPropertyInfo& control) override {
    return m_real->SetCameraProperties(cameraName, picture, control);
  }
  int Reserved50(int a, int b, int c, int d, int e, int f) override { return m_real->Reserved50(a, b, c, d, e, f); }
  void SetMirror(bool horizontal, bool vertical) override { m_real->SetMirror(horizontal, vertical); }
  // Not listed among the colour calls, as Colour has no code for it. A test that reads
  // ColourCalls() learns nothing about this flag.
  void SetColorEffectFlag(bool on) override { m_real->SetColorEffectFlag(on); }
  void SetColorStyle(const char* resourcePath, const char* filterName) override {
    m_real->SetColorStyle(resourcePath, filterName);
  }
  // Has a list of plain flags to itself, so its place among the beauty or colour calls is not
  // known afterwards; only the order of the flags is.
  void SetComposeEnabled(bool on) override {
    m_compose.push_back(on);
    m_real->SetComposeEnabled(on);
  }
  void StartFlairtext(const wchar_t* key, const wchar_t* groupName, const FlashPackageConfig* objects,
                      unsigned objectCount, int x, int y, bool loop, int pauseMs) override {
    m_real->StartFlairtext(key, groupName, objects, objectCount, x, y, loop, pauseMs);
  }
  void StopFlairtext(const wchar_t* key) override { m_real->StopFlairtext(key); }
  void StopAllFlairtexts() override { m_real->StopAllFlairtexts(); }
  void LimitFlairtexts(const wchar_t* groupName, unsigned maxCount) override {
    m_real->LimitFlairtexts(groupName, maxCount);
  }
  bool GetFlairtextItems(const wchar_t* groupName, SubtitleItem* items, unsigned* count) override {
    return m_real->GetFlairtextItems(groupName, items, count);
  }
  bool HitTestFlairtext(const wchar_t* groupName, int x, int y, wchar_t* keyOut, RECT* rectOut) override {
    return m_real->HitTestFlairtext(groupName, x, y, keyOut, rectOut);
  }
  bool SetFlairtextOption(const wchar_t* key, RECT* rect) override { return m_real->SetFlairtextOption(key, rect); }
  void SetFlairtextBasePt(const wchar_t* key, int x, int y) override { m_real->SetFlairtextBasePt(key, x, y); }
  bool GetFlairtextBasePt(const wchar_t* key, POINT* out) override { return m_real->GetFlairtextBasePt(key, out); }
  void SetFlairtextText(const wchar_t* key, const SubtitleInfo* text) override { m_real->SetFlairtextText(key, text); }
  void SetFlairtextTextStyle(const wchar_t* key, const BackgroundInfo* style) override {
    m_real->SetFlairtextTextStyle(key, style);
  }
  void Reserved67(unsigned a, unsigned b) override { m_real->Reserved67(a, b); }
  void SetGameSubtitleText(const wchar_t* text) override { m_real->SetGameSubtitleText(text); }
  // State queries are answered by the real engine and never from the lists. A test that needs a
  // certain answer has to bring the engine into that state, as there are no canned values here.
  int GetMusicState() override { return m_real->GetMusicState(); }
  void ResumeMusic() override { m_real->ResumeMusic(); }
  void PauseMusic() override { m_real->PauseMusic(); }
  bool SeekMusic(double fraction) override { return m_real->SeekMusic(fraction); }
  int GetMusicDuration() override { return m_real->GetMusicDuration(); }
  int GetMusicPosition() override { return m_real->GetMusicPosition(); }
  void SetMusicVolume(unsigned percent) override { m_real->SetMusicVolume(percent); }
  void SetEffectVolume(unsigned percent) override { m_real->SetEffectVolume(percent); }
  // Several neighbouring parameters have the same type, five ints in a row and two bit rates among
  // them. Swapping two of them in the forward would compile without a word, so keep the order of
  // the argument list identical to the signature.
  bool StartRecording(const wchar_t* text1, const wchar_t* filePath, const wchar_t* coverPath, bool flagA, bool flagB,
                      const wchar_t* text3, int value7, int value8, int value9, int coverWidth, int coverHeight,
                      uint64_t videoBitRate, uint64_t audioBitRate, int value16) override {
    return m_real->StartRecording(text1, filePath, coverPath, flagA, flagB, text3, value7, value8, value9, coverWidth,
                                  coverHeight, videoBitRate, audioBitRate, value16);
  }
  void StopRecording() override { m_real->StopRecording(); }
  bool SaveSnapshot(const wchar_t* path, unsigned width, unsigned height) override {
    return m_real->SaveSnapshot(path, width, height);
  }
  // Goes into the colour list as {9, 1} or {9, 0}, so a test can see whether the swap came before
  // or after a change of the red, green or blue value.
  void SetSwapRedBlue(bool on) override {
    m_colour.emplace_back(kSwap, on ? 1 : 0);
    m_real->SetSwapRedBlue(on);
  }
  bool Is3DOutputActive() override { return m_real->Is3DOutputActive(); }
  bool IsAccelerationEnabled() override { return m_real->IsAccelerationEnabled(); }
  void ReleaseStream(unsigned streamIdOrType) override { m_real->ReleaseStream(streamIdOrType); }
  void UpdateCameraStream(const CameraConfigs* config) override { m_real->UpdateCameraStream(config); }
  bool PlayMusic(const char* utf8Path) override { return m_real->PlayMusic(utf8Path); }
  bool OpenImage(const wchar_t* path) override { return m_real->OpenImage(path); }
  bool UseLandscapeDefaultImage() override { return m_real->UseLandscapeDefaultImage(); }
  void SwitchScreens() override { m_real->SwitchScreens(); }
  void SetLayoutMode(int mode) override { m_real->SetLayoutMode(mode); }
  int GetLayoutMode() override { return m_real->GetLayoutMode(); }
  bool IsSourceActive(unsigned streamIdOrType) override { return m_real->IsSourceActive(streamIdOrType); }
  bool IsPrioritySourceActive() override { return m_real->IsPrioritySourceActive(); }
  bool IsMusicPlaying() override { return m_real->IsMusicPlaying(); }
  void StopMusic() override { m_real->StopMusic(); }
  unsigned GetCameraList(wchar_t names[][256], unsigned capacity, wchar_t ids[][256], int numbers[]) override {
    return m_real->GetCameraList(names, capacity, ids, numbers);
  }
  unsigned GetAudioInputDevices(wchar_t names[][256], unsigned capacity) override {
    return m_real->GetAudioInputDevices(names, capacity);
  }
  void StopSoundEffect() override { m_real->StopSoundEffect(); }
  bool PlaySoundEffect(const wchar_t* path, unsigned* durationMs, unsigned volume) override {
    return m_real->PlaySoundEffect(path, durationMs, volume);
  }
  // Must go on returning a reference to the engine's own map. Returning a local copy would leave
  // the caller with a dangling reference. How long the map stays valid is decided by the engine,
  // and the same holds for the two getters that follow.
  const CameraFormatMap& GetCameraFormats(const wchar_t* cameraName) override {
    return m_real->GetCameraFormats(cameraName);
  }
  const CameraFormatMap& GetCameraResolutions(const wchar_t* cameraName) override {
    return m_real->GetCameraResolutions(cameraName);
  }
  const CameraFormatMap& GetCameraFrameRates(const wchar_t* cameraName) override {
    return m_real->GetCameraFrameRates(cameraName);
  }
  void SetDeviceNotifyTarget(HWND window, UINT message) override { m_real->SetDeviceNotifyTarget(window, message); }
  void SetSoundCollectorParams(unsigned first, unsigned second) override {
    m_real->SetSoundCollectorParams(first, second);
  }
  int SetSoundCollectorParam(unsigned sampleRate) override { return m_real->SetSoundCollectorParam(sampleRate); }
  int64_t GetMediaDuration(const char* utf8Path) override { return m_real->GetMediaDuration(utf8Path); }
  void SetCameraRotation(int degrees) override { m_real->SetCameraRotation(degrees); }
  void Set3DOutput(bool on) override { m_real->Set3DOutput(on); }
  DWORD SuspendWorker(bool suspend) override { return m_real->SuspendWorker(suspend); }
  void StopRtmpStream() override { m_real->StopRtmpStream(); }
  bool StartRtmpServer(unsigned type, bool usb) override { return m_real->StartRtmpServer(type, usb); }
  void GetRtmpServerAddress(char* out) override { m_real->GetRtmpServerAddress(out); }
  unsigned GetRtmpServerPort() override { return m_real->GetRtmpServerPort(); }
  void StopRtmpServer() override { m_real->StopRtmpServer(); }
  void SetHue(int value) override {
    // The unscoped enumerator converts to int by itself, which is why Colour is not an enum class.
    // Its number is its position in the enum, counted from 0, so SetHue(30) is listed as {5, 30}.
    // Tests should compare with the names, since inserting an enumerator shifts the numbers after
    // it.
    m_colour.emplace_back(kHue, value);
    m_real->SetHue(value);
  }
  void SetSaturation(int value) override {
    m_colour.emplace_back(kSaturation, value);
    m_real->SetSaturation(value);
  }
  void SetLuminance(int value) override {
    m_colour.emplace_back(kLuminance, value);
    m_real->SetLuminance(value);
  }
  void SetContrast(int value) override {
    m_colour.emplace_back(kContrast, value);
    m_real->SetContrast(value);
  }
  void SetGamma(int value) override {
    m_colour.emplace_back(kGamma, value);
    m_real->SetGamma(value);
  }
  void SetTemperature(int value) override {
    m_colour.emplace_back(kTemperature, value);
    m_real->SetTemperature(value);
  }
  // Forwards without an entry: Colour has no code for tint, so an empty ColourCalls() does not
  // prove that tint was left alone.
  void SetTint(int value) override { m_real->SetTint(value); }
  void SetRed(int value) override {
    m_colour.emplace_back(kRed, value);
    m_real->SetRed(value);
  }
  void SetGreen(int value) override {
    m_colour.emplace_back(kGreen, value);
    m_real->SetGreen(value);
  }
  // Entries are neither merged nor filtered: SetRed(10), SetBlue(20), SetRed(0) leaves {0, 10},
  // {2, 20}, {0, 0}. A test can thus check repeated calls and resets to zero, not just the final
  // values.
  void SetBlue(int value) override {
    m_colour.emplace_back(kBlue, value);
    m_real->SetBlue(value);
  }
  void SetChromaKeyBackground(const char* path) override { m_real->SetChromaKeyBackground(path); }
  void SetChromaKeyColor(float r, float g, float b) override { m_real->SetChromaKeyColor(r, g, b); }
  void SetChromaKeyThreshold(float value) override { m_real->SetChromaKeyThreshold(value); }
  void SetChromaKeySmoothing(float value) override { m_real->SetChromaKeySmoothing(value); }
  void SetChromaKeyColorMatch(float value) override { m_real->SetChromaKeyColorMatch(value); }
  void EnableChromaKey(bool on) override { m_real->EnableChromaKey(on); }
  void SetChromaKeyTexture(unsigned texture) override { m_real->SetChromaKeyTexture(texture); }
  void PlayVirtualScene(const wchar_t* path, unsigned flag, unsigned reserved) override {
    m_real->PlayVirtualScene(path, flag, reserved);
  }
  void StopVirtualScene() override { m_real->StopVirtualScene(); }
  // Leaves no entry, and values the engine applies to itself in response are not listed either, so
  // Calls() shows only what was set through this object.
  void RefreshBeautySettings() override { m_real->RefreshBeautySettings(); }
  void LoadEffectItem(const wchar_t* pathOrName, unsigned kind, unsigned index) override {
    m_real->LoadEffectItem(pathOrName, kind, index);
  }
  void SetFaceKitPaths(const wchar_t* trackerData, const wchar_t* kitLibrary, const wchar_t* beautyBundle,
                       const wchar_t* makeupBundle) override {
    m_real->SetFaceKitPaths(trackerData, kitLibrary, beautyBundle, makeupBundle);
  }
  void SetOldBeautyBundlePath(const wchar_t* path) override { m_real->SetOldBeautyBundlePath(path); }
  // Both rgba and texturePath may be null here, and the entry keeps that apart from zeros and an
  // empty string. For example part 2, value 50, colour {1, 0, 0, 1} and a null path give {2, 50,
  // true, {1, 0, 0, 1}, false, L""}. Despite its [4], rgba is a plain pointer, so the compiler
  // does not check how many doubles lie behind it.
  void SetMakeup(int part, int value, const double rgba[4], const wchar_t* texturePath) override {
    // The empty braces zero the colour, so that entries without one compare equal instead of
    // holding stray values. The null test on the path is needed because building a std::wstring
    // from a null pointer is undefined.
    Makeup call{part, value, rgba != nullptr, {}, texturePath != nullptr, texturePath ? texturePath : L""};
    // Reads exactly four doubles, so a colour that is not null must have at least that many.
    if (rgba) std::copy(rgba, rgba + 4, call.rgba);
    m_makeup.push_back(call);
    // Passes the caller's own pointers and not the copies in the entry, so a null stays null for
    // the engine instead of turning into a zero colour or an empty path.
    m_real->SetMakeup(part, value, rgba, texturePath);
  }
  int GetGLVersion() override { return m_real->GetGLVersion(); }
  const char* GetFaceKitVersion() override { return m_real->GetFaceKitVersion(); }
  void GetFaceTrackData(void* out) override { m_real->GetFaceTrackData(out); }
  void AddArItem(const wchar_t* path, unsigned durationMs, unsigned priority) override {
    m_real->AddArItem(path, durationMs, priority);
  }
  void PlayDefaultArGift() override { m_real->PlayDefaultArGift(); }
  void StopCurrentAR() override { m_real->StopCurrentAR(); }
  int GetArGiftState() override { return m_real->GetArGiftState(); }
  void SetPrioritySource(unsigned type) override { m_real->SetPrioritySource(type); }
  void SetGameBackgroundImage(const wchar_t* picture) override { m_real->SetGameBackgroundImage(picture); }
  void SetRtmpAudio(bool on) override { m_real->SetRtmpAudio(on); }
  void SetRtmpCacheTime(int value) override { m_real->SetRtmpCacheTime(value); }
  void Set3DParams(int shiftX, int shiftY) override { m_real->Set3DParams(shiftX, shiftY); }
  // The data pointer and its length travel together and nothing is copied here, so the caller's
  // buffer must stay valid at least until the engine's call returns.
  int SendQueueMessage(const wchar_t* queueName, int id, int reserved, const void* data, int length) override {
    return m_real->SendQueueMessage(queueName, id, reserved, data, length);
  }
  void CheckCaptureMonitorSize() override { m_real->CheckCaptureMonitorSize(); }
  void ApplyCameraConfig(const wchar_t* name, int width, int height, int fps) override {
    m_real->ApplyCameraConfig(name, width, height, fps);
  }
  SIZE* GetOutputSize(SIZE* out) override { return m_real->GetOutputSize(out); }
  int GetOutputFps() override { return m_real->GetOutputFps(); }
  void StartComposeThread() override { m_real->StartComposeThread(); }
  void StartQueueReceiveThread() override { m_real->StartQueueReceiveThread(); }
  void SetAcceleration(bool on) override { m_real->SetAcceleration(on); }
  float GetPreviewScale() override { return m_real->GetPreviewScale(); }
  void RenderPreview() override { m_real->RenderPreview(); }
  void Render3DPreview() override { m_real->Render3DPreview(); }
  bool HasFirstFrame() override { return m_real->HasFirstFrame(); }

 private:
  // Borrowed: there is no destructor that would delete it, and it is not reassigned after
  // construction, so one recorder serves one engine.
  ISorvelStreams* m_real;
  // Mixes three sources: codes from SetBeautyParam, kSlim and kCompare. Searching for one kind
  // means filtering by the first number of the pair.
  std::vector<Call> m_calls;
  std::vector<Call> m_colour;
  std::vector<Makeup> m_makeup;
  // A vector<bool> packs its flags, so indexing gives a proxy and not a bool&. Copy an element
  // into a declared bool rather than auto if it has to outlive a clear() or another recorded call.
  std::vector<bool> m_compose;
};
