// Engine operations on picture effects, the face kit, subtitles and the path flags. Each forwards to
// the GPU library's effect managers or the subtitle library, which serialise their own calls, and
// does nothing (or returns the stated default) when that object was not made.
#include "core/layouts/CArrangerManager.h"
#include "core/sources/CSourceStreamsManager.h"
#include "engine/CSorvelStreams.h"
#include "flairtext/IVirtualSceneManager.h"
#include "shadeworks/IColorEffect.h"
#include "shadeworks/IGeometryEffects.h"
#include "shadeworks/INamaEffects.h"
#include "shadeworks/IShadeworks.h"

// Both flags are stored before the null checks, so a mirror chosen while neither object exists is
// kept. OpenCamera and BindCameraToRect read the stored flags and hand them to the registry before
// they open a camera. The geometry effects and the registry must get the same pair, so change both
// calls together.
void CSorvelStreams::SetMirror(bool horizontal, bool vertical) {
  LC_CHECK_THREAD(m_uiThreadRole);
  m_mirrorHorizontal.store(horizontal);
  m_mirrorVertical.store(vertical);
  if (m_geometryEffects) m_geometryEffects->SetMirror(horizontal, vertical);
  if (m_sources) m_sources->SetMirror(horizontal, vertical);
}

// The flag ends up in SetDoubleMirror of the colour effect. The engine keeps no copy, so a call
// made before that object exists has no later effect.
void CSorvelStreams::SetColorEffectFlag(bool on) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetDoubleMirror(on);
}

void CSorvelStreams::SetColorStyle(const char* resourcePath, const char* filterName) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetStyleFilter(resourcePath, filterName);
}

// The beauty pass reads the level back from the source for every frame.
void CSorvelStreams::SetSlimLevel(int level) {
  // The engine stores no level of its own: without a registry the value is dropped and has to be
  // sent again.
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_sources) m_sources->SetSlimLevel(level);
}

// Only the stored flag changes, with no object involved, so the call works at any point in the
// engine's life.
void CSorvelStreams::SetComposeEnabled(bool on) {
  LC_CHECK_THREAD(m_uiThreadRole);
  m_compose.store(on);
}

// The key is what StopFlairtext and the text, style and base point setters use later to name this
// subtitle, while groupName is what LimitFlairtexts, GetFlairtextItems and HitTestFlairtext work
// on. objects and objectCount describe one array and must agree, as nothing here checks them.
void CSorvelStreams::StartFlairtext(const wchar_t* key, const wchar_t* groupName, const FlashPackageConfig* objects,
                                    unsigned objectCount, int x, int y, bool loop, int pauseMs) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_flairtext) m_flairtext->Start(key, groupName, objects, objectCount, x, y, loop, pauseMs);
}

void CSorvelStreams::StopFlairtext(const wchar_t* key) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_flairtext) m_flairtext->Stop(key);
}

void CSorvelStreams::StopAllFlairtexts() {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_flairtext) m_flairtext->StopAll();
}

void CSorvelStreams::LimitFlairtexts(const wchar_t* groupName, unsigned maxCount) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_flairtext) m_flairtext->Limit(groupName, maxCount);
}

// Without the subtitle library the && stops before the call, so items and count are left
// unwritten. Callers must test the result before they read either.
bool CSorvelStreams::GetFlairtextItems(const wchar_t* groupName, SubtitleItem* items, unsigned* count) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_flairtext && m_flairtext->GetItems(groupName, items, count);
}

// As in GetFlairtextItems, a missing library means false with both outputs untouched. No capacity
// travels with keyOut, so the caller's buffer must be large enough for the longest key in use.
bool CSorvelStreams::HitTestFlairtext(const wchar_t* groupName, int x, int y, wchar_t* keyOut, RECT* rectOut) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_flairtext && m_flairtext->HitTest(groupName, x, y, keyOut, rectOut);
}

// rect is not const, so the library is free to write to it; pass a copy if the original must
// survive.
bool CSorvelStreams::SetFlairtextOption(const wchar_t* key, RECT* rect) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_flairtext && m_flairtext->SetOption(key, rect);
}

void CSorvelStreams::SetFlairtextBasePt(const wchar_t* key, int x, int y) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_flairtext) m_flairtext->SetBasePt(key, x, y);
}

bool CSorvelStreams::GetFlairtextBasePt(const wchar_t* key, POINT* out) {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_flairtext && m_flairtext->GetBasePt(key, out);
}

void CSorvelStreams::SetFlairtextText(const wchar_t* key, const SubtitleInfo* text) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_flairtext) m_flairtext->SetText(key, text);
}

void CSorvelStreams::SetFlairtextTextStyle(const wchar_t* key, const BackgroundInfo* style) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_flairtext) m_flairtext->SetTextStyle(key, style);
}

// This text goes to the arranger and not to the subtitle library. It has no key or group, so
// StopAllFlairtexts and the other keyed calls do not reach it.
void CSorvelStreams::SetGameSubtitleText(const wchar_t* text) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_arranger) m_arranger->SetSubtitleText(text);
}

void CSorvelStreams::SetSwapRedBlue(bool on) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_processor) m_processor->SetSwapRedBlue(on);
}

// Reports the flag last stored for the engine, without asking the GPU library whether acceleration
// is really in use.
bool CSorvelStreams::IsAccelerationEnabled() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_acceleration.load();
}

// Only a quarter turn and none are known; any other angle changes nothing.
void CSorvelStreams::SetCameraRotation(int degrees) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (!m_sources) return;
  // The registry counts quarter turns, not degrees: 90 becomes 1 and 0 becomes 0. Angles are not
  // reduced first, so 360 does not reset the rotation and -90 or 180 keeps the present one.
  if (degrees == 90)
    m_sources->SetRotation(1);
  else if (degrees == 0)
    m_sources->SetRotation(0);
}

// This setter and those down to SetBlue pass the value on with no clamping and keep no copy. A
// value sent before the colour effect exists is lost, and the valid range is whatever the effect
// accepts.
void CSorvelStreams::SetHue(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetHue(value);
}
void CSorvelStreams::SetSaturation(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetSaturation(value);
}
void CSorvelStreams::SetLuminance(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetLuminance(value);
}
void CSorvelStreams::SetContrast(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetContrast(value);
}
void CSorvelStreams::SetGamma(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetGamma(value);
}
void CSorvelStreams::SetTemperature(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetTemperature(value);
}
void CSorvelStreams::SetTint(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetTint(value);
}
void CSorvelStreams::SetRed(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetRed(value);
}
void CSorvelStreams::SetGreen(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetGreen(value);
}
void CSorvelStreams::SetBlue(int value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetBlue(value);
}

// The chroma key setters only hand over parameters; none of them switches the key on, which takes
// a separate call to EnableChromaKey.
void CSorvelStreams::SetChromaKeyBackground(const char* path) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetChromaKeyBackground(path);
}
// The components are passed on unscaled, so the caller must already use the colour effect's own
// float range.
void CSorvelStreams::SetChromaKeyColor(float r, float g, float b) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetChromaKeyColor(r, g, b);
}
void CSorvelStreams::SetChromaKeyThreshold(float value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetChromaKeyThreshold(value);
}
void CSorvelStreams::SetChromaKeySmoothing(float value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetChromaKeySmoothing(value);
}
void CSorvelStreams::SetChromaKeyColorMatch(float value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetChromaKeyColorMatch(value);
}
void CSorvelStreams::EnableChromaKey(bool on) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetChromaKeyEnabled(on);
}
// Takes a texture number where SetChromaKeyBackground takes a file path. The engine neither
// records nor deletes the texture.
void CSorvelStreams::SetChromaKeyTexture(unsigned texture) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_colorEffect) m_colorEffect->SetChromaKeyBackgroundTexture(texture);
}

// The third argument is unnamed and has no effect; flag reaches the scene manager unchanged.
void CSorvelStreams::PlayVirtualScene(const wchar_t* path, unsigned flag, unsigned /*reserved*/) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_virtualScene) m_virtualScene->Play(path, flag);
}

void CSorvelStreams::StopVirtualScene() {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_virtualScene) m_virtualScene->Stop();
}

void CSorvelStreams::RefreshBeautySettings() {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_namaEffects) m_namaEffects->RefreshSettings();
}

// The kit takes signed numbers, so kind and index are cast: 0xFFFFFFFF arrives as -1. Values up to
// 0x7FFFFFFF pass unchanged.
void CSorvelStreams::LoadEffectItem(const wchar_t* pathOrName, unsigned kind, unsigned index) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_namaEffects) m_namaEffects->SetItemFile(pathOrName, static_cast<int>(kind), static_cast<int>(index));
}

// Only value is turned into a signed number; code stays unsigned. A page that means -5 sends
// 0xFFFFFFFB, and the cast gives -5 back.
void CSorvelStreams::SetBeautyParam(unsigned code, unsigned value) {
  LC_CHECK_THREAD(m_uiThreadRole);
  // Pages may send negative values in the same 32 bits; the kit reads them as signed.
  if (m_namaEffects) m_namaEffects->SetBeautyParam(code, static_cast<int>(value));
}

// All four paths travel in one call, so a caller that wants to change one has to supply the other
// three again.
void CSorvelStreams::SetFaceKitPaths(const wchar_t* trackerData, const wchar_t* kitLibrary, const wchar_t* beautyBundle,
                                     const wchar_t* makeupBundle) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_namaEffects) m_namaEffects->SetPaths(trackerData, kitLibrary, beautyBundle, makeupBundle);
}

void CSorvelStreams::SetOldBeautyBundlePath(const wchar_t* path) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_namaEffects) m_namaEffects->SetOldBeautyPath(path);
}

// The [4] in the parameter is no check, since an array parameter is a plain pointer: rgba must
// point to at least four doubles.
void CSorvelStreams::SetMakeup(int part, int value, const double rgba[4], const wchar_t* texturePath) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_namaEffects) m_namaEffects->SetMakeup(part, value, rgba, texturePath);
}

// -1 stands for a missing processor; any other value is the processor's own answer.
int CSorvelStreams::GetGLVersion() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_processor ? m_processor->GetGLVersion() : -1;
}

// The pointer comes straight from the kit and is neither copied nor freed here. Without a kit it
// is null, so test it before using it as a string.
const char* CSorvelStreams::GetFaceKitVersion() {
  LC_CHECK_THREAD(m_uiThreadRole);
  return m_namaEffects ? m_namaEffects->GetVersion() : nullptr;
}

// out has no type or size, so the buffer must fit what GetLandmarks writes. Without a kit it stays
// untouched and nothing is reported, so clear it beforehand to notice that case.
void CSorvelStreams::GetFaceTrackData(void* out) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_namaEffects && out) m_namaEffects->GetLandmarks(out);
}

// Duration and priority are cast to signed numbers, so a duration above 0x7FFFFFFF would reach the
// kit as negative.
void CSorvelStreams::AddArItem(const wchar_t* path, unsigned durationMs, unsigned priority) {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_namaEffects) m_namaEffects->AddARItem(path, static_cast<int>(durationMs), static_cast<int>(priority));
}

void CSorvelStreams::StopCurrentAR() {
  LC_CHECK_THREAD(m_uiThreadRole);
  if (m_namaEffects) m_namaEffects->StopCurrentAR();
}

// Records the wish and nothing more: no effect or source is restarted here, and
// IsAccelerationEnabled returns the new value at once.
void CSorvelStreams::SetAcceleration(bool on) {
  LC_CHECK_THREAD(m_uiThreadRole);
  m_acceleration.store(on);
}
