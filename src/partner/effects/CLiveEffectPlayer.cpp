/*
 * Play looks the effect up by the cell's name, ends whatever is running, then branches on the
 * path's extension. An animation is unpacked, loaded into m_package, scaled to the output's shape
 * and handed to the engine; a sound gets its length from the engine, and that length drives the
 * cover. The cover and its control are remembered between plays, so a window that owns the control
 * must call ReleaseCoverControl before it goes.
 */
#include "effects/CLiveEffectPlayer.h"

#include <cwchar>
#include <cwctype>
#include <string>

#include "core/FlashPackageFile.h"
#include "core/TextConvert.h"
#include "kit/CButtonLayoutUI.h"
#include "log.h"
#include "models/CEffectsDepository.h"
#include "models/EffectPackages.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "utils/ArchiveUnpack.h"
#include "win32/windows.h"

namespace {
// The engine's sound-effect level is 0 to 128; the player keeps percent, as the effect-volume call
// takes it.
unsigned EngineLevel(int percent) {
  // Clamped first, so the result stays within 0 to 128. The division cuts down: the default 40
  // percent gives 40 * 128 / 100 = 51.
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  return static_cast<unsigned>(percent * 128 / 100);
}

// Portrait output stretches an animation made for landscape: x values by one factor, y by another,
// each product cut towards zero.
void ScaleMoving(MovingInfo& moving, double fx, double fy) {
  // With the portrait factors 0.84375 and 2.0, a left edge of 100 becomes 84 and a top edge of 100
  // becomes 200.
  moving.moving_rect.left = static_cast<LONG>(moving.moving_rect.left * fx);
  moving.moving_rect.right = static_cast<LONG>(moving.moving_rect.right * fx);
  moving.moving_rect.top = static_cast<LONG>(moving.moving_rect.top * fy);
  moving.moving_rect.bottom = static_cast<LONG>(moving.moving_rect.bottom * fy);
  moving.start_pos.x = static_cast<LONG>(moving.start_pos.x * fx);
  moving.start_pos.y = static_cast<LONG>(moving.start_pos.y * fy);
  moving.speed_in_pixels_per_sec = static_cast<int32_t>(static_cast<unsigned>(moving.speed_in_pixels_per_sec) * fx);
}
}  // namespace

CLiveEffectPlayer* GetLiveEffectPlayer() {
  static CLiveEffectPlayer player;
  return &player;
}

CLiveEffectPlayer::CLiveEffectPlayer() : m_cover(new CControlCover) {}

CLiveEffectPlayer::~CLiveEffectPlayer() { delete m_cover; }

DuiLib::CControlUI* CLiveEffectPlayer::GetCoverOwner() const {
  return m_cover && m_cover->IsRunning() ? m_cover->GetReferenceButton() : nullptr;
}

bool CLiveEffectPlayer::IsZipFile(const wchar_t* path) {
  if (!path) return false;
  const std::wstring text(path);
  const size_t slash = text.find_last_of(L"/\\");
  const size_t dot = text.rfind(L'.');
  // A dot before the last slash belongs to a folder: "a.b/sound" has no extension of its own.
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
  std::wstring extension = text.substr(dot);
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L".zip";
}

void CLiveEffectPlayer::Play(EffectCategory category, CButtonLayoutUI* cell, DuiLib::CControlUI* coverControl) {
  CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(category);
  // These checks come before anything is stopped, so a play refused here leaves the running effect
  // alone.
  if (!m_cover || !list || !cell || !m_streams) return;
  const wchar_t* keyName = cell->GetCustomAttribute(L"key_name");
  if (!keyName || !*keyName) return;
  EffectItem item{};
  list->GetItemByName(keyName, item);

  StopFlash();
  StopAudio();
  if (m_cover->IsRunning()) m_cover->Stop();
  // The previous control is hidden now because the new effect may count down over another list's
  // control, or over none when it is an animation.
  if (m_coverControl) m_coverControl->SetVisible(false);

  if (IsZipFile(item.effectPath)) {
    PlayFlashEffect(item);
    return;
  }
  const int duration = PlayAudio(item.effectPath);
  m_coverControl = coverControl;
  if (!coverControl) return;
  m_cover->SetCategory(category);
  m_cover->SetPath(item.effectPath);
  POINT origin{0, 0};
  if (DuiLib::CControlUI* parent = cell->GetParent()) origin = POINT{parent->GetPos().left, parent->GetPos().top};
  m_cover->Start(coverControl, cell->GetButton(), duration, &origin);
}

int CLiveEffectPlayer::PlayAudio(const wchar_t* file) {
  // The engine leaves the duration untouched when it fails or has no channel.
  unsigned duration = 0;
  if (!m_streams->PlaySoundEffect(file, &duration, EngineLevel(m_volume))) {
    if (m_masterWnd) PostMessageW(m_masterWnd, UWM_TIP_SPEAKER_MISSING, 0, 0);
    return 0;
  }
  return static_cast<int>(duration);
}

void CLiveEffectPlayer::PlayFlashEffect(EffectItem item) {
  if (!m_streams) return;
  const wchar_t* element = GetFlashElementName(kCategoryAiranimation);
  m_streams->LimitFlairtexts(element, 0);
  SIZE output{0, 0};
  m_streams->GetOutputSize(&output);
  // Only an output narrower than it is high counts as portrait; a square one, or a size left at 0
  // by 0, keeps both factors at 1.
  const bool portrait = output.cx < output.cy;
  const double fx = portrait ? 0.84375 : 1.0, fy = portrait ? 2.0 : 1.0;
  if (!LoadFlashPackage(item)) return;
  // The entries are scaled in place, which is right only because LoadFlashPackage has just read
  // them anew; scaling a kept package again would stretch it twice.
  for (uint32_t i = 0; i < m_package.count; ++i) {
    FlashPackageConfig& entry = m_package.entries[i];
    if (entry.flash) ScaleMoving(entry.flash->moving_info, fx, fy);
    if (entry.subtitle) ScaleMoving(entry.subtitle->moving_info, fx, fy);
  }
  m_streams->StartFlairtext(element, element, m_package.entries, m_package.count, 0, 0, false, 0);
}

bool CLiveEffectPlayer::LoadFlashPackage(EffectItem item) {
  std::wstring folder = item.thumbnailPath;
  const size_t slash = folder.find_last_of(L"/\\");
  // A thumbnail "fx/rain.png" and the name "rain" give "fx/rain/", the folder the configuration is
  // read from.
  folder = (slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1)) + item.name + L"/";
  if (!std::wcsstr(item.effectPath, L".zip")) return false;
  // A configuration that cannot be read leaves nothing to play, not the animation played before.
  if (OwnPackageFolder(item, {kCategoryAiranimation, kCategoryCommon}).empty()) {
    LOGW("animation '%s' has no folder of its own in the animations' folders: refused", WideToUtf8(item.name).c_str());
    ClearPackages();
    return false;
  }
  UnzipPackage(item.effectPath, item.name);
  ClearPackages();
  return LoadFlashPackageFile(folder, &m_package);
}

void CLiveEffectPlayer::UnzipPackage(const wchar_t* zipPath, const wchar_t* name) {
  if (!zipPath || !name) return;
  // A missing or broken archive unpacks nothing: a configuration unpacked before is read all the
  // same. The archive's files are written into the package's own folder one by one.
  utils::UnpackZipArchiveInto(WideToUtf8(zipPath), FolderOfPackagePath(zipPath), WideToUtf8(name),
                              utils::kPackageMaxUnpackedBytes, utils::kPackageMaxArchiveEntries, nullptr);
}

void CLiveEffectPlayer::ClearPackages() { ClearFlashPackage(&m_package); }

void CLiveEffectPlayer::StopAudio() {
  if (m_streams) m_streams->StopSoundEffect();
}

void CLiveEffectPlayer::StopFlash() {
  if (m_streams) m_streams->LimitFlairtexts(GetFlashElementName(kCategoryAiranimation), 0);
}

// m_coverControl is kept, so that the next Play can still hide it and ReleaseCoverControl still
// recognises it.
void CLiveEffectPlayer::StopAll() {
  StopFlash();
  StopAudio();
  if (m_cover) m_cover->Stop();
}

void CLiveEffectPlayer::ReleaseCoverControl(DuiLib::CControlUI* control) {
  // A control other than the remembered one is ignored, so a closing window does not end a
  // countdown shown elsewhere.
  if (!control || m_coverControl != control) return;
  if (m_cover) m_cover->Stop();
  m_coverControl = nullptr;
}

// The percent is kept even without an engine, since PlayAudio reads it at each play. PlayAudio's
// level is clamped, but this call passes the value on as it is, so callers keep to 0 to 100.
void CLiveEffectPlayer::SetVolume(int percent) {
  m_volume = percent;
  if (m_streams) m_streams->SetEffectVolume(static_cast<unsigned>(percent));
}
