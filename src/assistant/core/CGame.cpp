/*
 * Runs a partner game program and lays its picture over the output. The control side stores the
 * camera format and then asks for a start, because a start without a valid format does nothing.
 * Each draw sizes the buffer, opens the shared-memory channel if needed, checks that the game is
 * alive, and only then reads and blends. Both sides share one process handle, which a start
 * replaces and a draw drops once the process has exited.
 */
#include "core/CGame.h"

#include <filesystem>
#include <string>

#include "CShmVideoChannel.h"
#include "core/GameBlend.h"
#include "log.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"

namespace {
constexpr const wchar_t* kGameChannel = L"SHM_COCOS_LENSFEED_DATA";
constexpr const char* kGameProgram = "VantryGame";
constexpr uint64_t kLookupIntervalMs = 1000;

}  // namespace

CGame* CGame::GetInstance() {
  static CGame instance;
  return &instance;
}

CGame::~CGame() {
  running_ = false;
  assist::CScopedLock guard(lock_);
  if (channel_) {
    channel_->Close();
    delete channel_;
    channel_ = nullptr;
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (gameProcess_) CloseHandle(gameProcess_);
  gameProcess_ = nullptr;
}

void CGame::PostMessage(int id, const void* data, int length) { QuorelSend(GAME_QUEUE_NAME, id, 0, data, length); }

void CGame::SetCameraFormat(int32_t width, int32_t height, int32_t fps) {
  assist::CScopedLock guard(lock_);
  cameraWidth_ = width;
  cameraHeight_ = height;
  cameraFps_ = fps;
}

bool CGame::FindGameProcess(PROCESSENTRY32W* out) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (!snapshot) return false;
  const std::wstring name = Utf8ToWide(kGameProgram);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool found = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Entry 0 is passed over, and the name must match in full, case included; the first match
    // wins.
    if (entry.th32ProcessID != 0 && name == entry.szExeFile) {
      if (out) *out = entry;
      found = true;
      break;
    }
  }
  CloseHandle(snapshot);
  return found;
}

bool CGame::KillGameProcess() {
  PROCESSENTRY32W entry{};
  if (!FindGameProcess(&entry)) return false;
  const std::string path = Win32ProcessImagePath(entry.th32ProcessID);
  if (Win32TerminateProcessOfImage(entry.th32ProcessID, path, 2000)) return true;
  LOGW("game program %u could not be ended", entry.th32ProcessID);
  return false;
}

void CGame::StartGameProcess() {
  assist::CScopedLock guard(lock_);
  // Covers a start asked for before SetCameraFormat, and keeps the division below from dividing by
  // zero.
  if (cameraWidth_ <= 0 || cameraHeight_ <= 0) return;
  // The reference is the format of the previous start, so only a change of orientation restarts.
  const int32_t cameraClass = cameraWidth_ / cameraHeight_;
  // Whole-number division gives the class: 1280x720 is 1 and 720x1280 is 0. Without a previous
  // start the reference is 0, so a landscape camera restarts a game that already runs, while a
  // portrait one leaves it.
  const int32_t referenceClass = previousHeight_ > 0 ? previousWidth_ / previousHeight_ : 0;
  // Stored before the returns below, so a start that launches nothing still sets the reference for
  // the next one.
  previousWidth_ = cameraWidth_;
  previousHeight_ = cameraHeight_;
  // A game told to end may outlive the wait on a busy machine: it is gone all the same, and the
  // new copy starts now rather than never.
  const bool killed = cameraClass != referenceClass && FindGameProcess(nullptr) && KillGameProcess();
  // After a successful kill the lookup is skipped, since the ending process may still be listed
  // and would block the new copy.
  if (!killed && FindGameProcess(nullptr)) return;

  const std::string program = (std::filesystem::path(Win32ExecutableDir()) / kGameProgram).string();
  std::error_code error;
  if (!std::filesystem::is_regular_file(program, error)) return;
  DWORD pid = 0;
  HANDLE child = Win32SpawnProcess(program, {}, -1, -1, &pid);
  if (!child) return;
  // The old handle is given up only once the new process exists; a failed spawn leaves it in
  // place.
  if (gameProcess_) CloseHandle(gameProcess_);
  gameProcess_ = child;
}

bool CGame::GameAliveLocked() {
  // A wait of zero only polls: a time-out means the process has not exited yet.
  if (gameProcess_ && WaitForSingleObject(gameProcess_, 0) == WAIT_TIMEOUT) return true;
  if (gameProcess_) CloseHandle(gameProcess_);
  gameProcess_ = nullptr;
  const uint64_t now = GetTickCount64();
  // Limits the process scan, which would otherwise run on every draw while no game is there. A
  // lastLookup_ of 0 means no scan was made yet, so the first draw looks at once.
  if (lastLookup_ != 0 && now - lastLookup_ < kLookupIntervalMs) return false;
  lastLookup_ = now;
  PROCESSENTRY32W entry{};
  if (FindGameProcess(&entry)) gameProcess_ = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
  return gameProcess_ != nullptr;
}

void CGame::DrawGameFrame(uint8_t* frame, int32_t W, int32_t H) {
  if (W <= 0 || H <= 0 || !frame) return;
  assist::CScopedLock guard(lock_);
  if (!running_) return;
  // In landscape the game fills the frame; otherwise it is a band in the ratio 540 to 480, so a
  // 540x960 frame gives G = 480 and, below, T = 104.
  const int32_t G = W > H ? H : static_cast<int32_t>(int64_t(W) * 480 / 540);
  if (G < 1) return;
  // The buffer follows the size asked for, so any accepted output size fits.
  buffer_.resize(static_cast<size_t>(W) * 4 * G);
  if (!channel_) {
    channel_ = new CShmVideoChannel();
    if (!channel_->Open(kGameChannel, L"test", W, G)) {
      // Dropped again so that the next draw makes a fresh attempt to open it.
      delete channel_;
      channel_ = nullptr;
      return;
    }
  }
  // A game that is gone leaves its last picture in the channel; it is not shown any more.
  if (!GameAliveLocked()) return;
  channel_->Read(buffer_.data(), static_cast<unsigned>(W), static_cast<unsigned>(G), 32);
  const int32_t T = W > H ? 0 : static_cast<int32_t>(int64_t(H) * 104 / 960);
  const RECT dst{0, T, W, T + G};
  const RECT src{0, 0, W, G};
  BlendFrame(frame, W, H, 24, &dst, buffer_.data(), W, G, 32, &src);
}
