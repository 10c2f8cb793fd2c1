/*
 * Keeps one player per id together with the path last asked for. Opens and closes are counted on
 * the player, so several users can share an id; the last close stops it while its entry stays in
 * the map. Drawing requests find the player by id, turn to picture 50 when the id has no entry,
 * and finish under the lock so that a close cannot run in between. Operations call one another
 * with the lock held, so it has to allow a second entry by the same thread.
 */
#include "core/sources/CImagePlayerManager.h"

#include "log.h"

namespace {

constexpr int32_t kLastFixedId = 100;
constexpr int32_t kMainPictureId = 2;

const wchar_t kLandscapeDefault[] = L"/Skin/img/Default.png";
const wchar_t kPortraitDefault[] = L"/Skin/img/VDefault.png";

}  // namespace

// Nothing is inserted between folder and relative, so relative brings its own leading slash. With
// MAX_PATH at 260, a result of 259 characters passes and one of 260 comes back empty.
std::wstring CImagePlayerManager::ReservedPath(const wchar_t* relative) {
  std::wstring path = Utf8ToWide(Win32ExecutableDir()) + relative;
  if (path.size() > kPicturePathMax) {
    // A cut path would name another file: leave the picture out instead.
    LOGE("picture path too long (%zu characters)", path.size());
    return {};
  }
  return path;
}

CImagePlayerManager::CImagePlayerManager(HWND mainWindow) : m_mainWindow(mainWindow) {
  OpenReserved(kPictureDefault, kLandscapeDefault);
  OpenReserved(kPictureCameraError, L"/Skin/img/camera_error_bk.jpg");
  OpenReserved(kPictureError, L"/Skin/img/picture_error_bk.jpg");
  OpenReserved(kPictureScreenError, L"/Skin/img/screen_error_bk.jpg");
  OpenReserved(kPictureWindowError, L"/Skin/img/screenWnd_error_bk.jpg");
  OpenReserved(kPictureGameDefault, L"/Skin/img/game_default.jpg");
  OpenReserved(57, L"/Skin/img/game_bk_image_none.jpg");
  OpenReserved(59, L"/Skin/img/game_bk_image_in.jpg");
  OpenReserved(58, L"/Skin/img/game_bk_image_out.jpg");
  OpenReserved(64, L"/Skin/img/game_frame_bigger_1920.png");
  OpenReserved(65, L"/Skin/img/game_frame_smaller_1920.png");
  OpenReserved(66, L"/Skin/img/game_camera_frame_1920.png");
}

CImagePlayerManager::~CImagePlayerManager() {
  CLockGuard guard(&m_lock);
  for (auto& entry : m_players) {
    // Stops the player whatever its use count. Joining the play thread under the lock cannot
    // deadlock, because that thread does not take the manager lock.
    if (entry.second) entry.second->Close();
  }
  m_players.clear();
  m_paths.clear();
}

void CImagePlayerManager::OpenReserved(int32_t id, const wchar_t* relative) {
  const std::wstring path = ReservedPath(relative);
  if (!path.empty()) Open(id, path.c_str());
}

bool CImagePlayerManager::Open(int32_t id, const wchar_t* path) {
  CLockGuard guard(&m_lock);
  std::unique_ptr<CImagePlayer>& player = m_players[id];
  if (!player) {
    const bool notifies = id > kLastFixedId || id == kMainPictureId;
    player = std::make_unique<CImagePlayer>(notifies ? m_mainWindow : nullptr);
  }
  // The use is counted even for a null path, which starts nothing, so the caller still owes one
  // Close.
  player->AddUse();
  player->Open(path);
  m_paths[id] = path ? std::wstring(path).substr(0, kPicturePathMax) : std::wstring();
  return true;
}

bool CImagePlayerManager::ChangePath(int32_t id, const wchar_t* path) {
  CLockGuard guard(&m_lock);
  auto it = m_players.find(id);
  if (it == m_players.end() || !it->second) return true;
  it->second->SetPath(path);
  m_paths[id] = path ? std::wstring(path).substr(0, kPicturePathMax) : std::wstring();
  return true;
}

bool CImagePlayerManager::Close(int32_t id) {
  CLockGuard guard(&m_lock);
  auto it = m_players.find(id);
  if (it == m_players.end()) return false;
  if (!it->second) {
    m_players.erase(it);
    return false;
  }
  CImagePlayer* player = it->second.get();
  // A close without a matching open must not drive the count below zero, or the next pair of
  // openers would no longer share the player.
  if (player->GetUseCount() <= 0) return false;
  // With two opens, the first close leaves one use and returns false, the second stops the player
  // and returns true, and a third is turned away by the check above.
  if (player->ReleaseUse()) return false;
  player->Close();
  return true;
}

// The fallback depends on the map entry, not on the running state: id 52 without a player gives
// picture 50, while an id whose player was closed keeps its entry and gives null.
CImagePlayer* CImagePlayerManager::PlayerOrDefault(int32_t id) {
  auto it = m_players.find(id);
  if (it == m_players.end()) it = m_players.find(kPictureDefault);
  if (it == m_players.end() || !it->second || !it->second->IsRunning()) return nullptr;
  return it->second.get();
}

HRESULT CImagePlayerManager::GetTexture(int32_t id, unsigned* texture, IPBO* pbo, SIZE* size) {
  CLockGuard guard(&m_lock);
  CImagePlayer* player = PlayerOrDefault(id);
  return player && player->GetTexture(texture, pbo, size) ? S_OK : E_FAIL;
}

HRESULT CImagePlayerManager::DrawToRect(int32_t id, CFrameBuffer* destination, const RECT* rect) {
  CLockGuard guard(&m_lock);
  CImagePlayer* player = PlayerOrDefault(id);
  return player && player->DrawToRect(destination, rect) ? S_OK : E_FAIL;
}

bool CImagePlayerManager::IsPlaying(int32_t id) {
  CLockGuard guard(&m_lock);
  auto it = m_players.find(id);
  return it != m_players.end() && it->second && it->second->IsRunning();
}

bool CImagePlayerManager::GetPath(int32_t id, wchar_t* out) {
  CLockGuard guard(&m_lock);
  auto it = m_players.find(id);
  return it != m_players.end() && it->second && it->second->GetPath(out);
}

int32_t CImagePlayerManager::FindByPath(const wchar_t* path) {
  if (!path) return 0;
  CLockGuard guard(&m_lock);
  const std::wstring wanted(path);
  for (auto& entry : m_players) {  // ordered by id: the first match is the smallest
    // The loaded path is set by the play thread, so a path just requested is not found until that
    // thread has taken it up.
    if (entry.second && entry.second->GetLoadedPath() == wanted) return entry.first;
  }
  return 0;
}

bool CImagePlayerManager::Reload(int32_t id) {
  CLockGuard guard(&m_lock);
  auto it = m_paths.find(id);
  const std::wstring path = it != m_paths.end() ? it->second : std::wstring();
  return ChangePath(id, path.c_str());
}

// Opening a running player just switches its path. A value other than 0 and 1, such as 2, puts the
// portrait picture on id 50 and leaves id 51 alone.
bool CImagePlayerManager::UseLandscapeDefault(int landscape) {
  CLockGuard guard(&m_lock);
  if (landscape == 1) {
    OpenReserved(kPictureDefault, kLandscapeDefault);
  } else {
    OpenReserved(kPictureDefault, kPortraitDefault);
    if (landscape == 0) OpenReserved(kPictureDefaultHalf, kPortraitDefault);
  }
  return true;
}

void CImagePlayerManager::SetDefaultCrop(const RECT& rect, int width, int height) {
  CLockGuard guard(&m_lock);
  auto it = m_players.find(kPictureDefaultHalf);
  // The crop is not remembered: until id 51 has been opened, which the constructor does not do, a
  // call has no effect.
  if (it != m_players.end() && it->second) it->second->SetCropRect(rect, width, height);
}

void CImagePlayerManager::ReleaseGLResources() {
  CLockGuard guard(&m_lock);
  for (auto& entry : m_players) {
    if (entry.second) entry.second->ReleaseTexture();
  }
}
