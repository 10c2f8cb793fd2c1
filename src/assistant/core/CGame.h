// The assistant's side of the partner game program: whether the web page has switched the game on,
// the send to the game's queue, starting the game program, and blending its picture (the frame
// channel "SHM_COCOS_LENSFEED_DATA", 32-bit blue, green, red, alpha, bottom-up) over the output.
// Threads: SetRunning on the REST thread, SetCameraFormat and StartGameProcess on the control
// thread, DrawGameFrame on the frame thread; the lock guards the channel, the buffer, the camera
// format and the game process. The running flag is read and written without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/CLock.h"
#include "win32/base.h"

class CShmVideoChannel;

class CGame {
 public:
  // The process-wide object, made on first use (thread-safe).
  static CGame* GetInstance();
  // Clears the running flag, closes the channel and frees the buffer.
  virtual ~CGame();
  CGame(const CGame&) = delete;
  CGame& operator=(const CGame&) = delete;

  void SetRunning(bool running) { running_.store(running, std::memory_order_relaxed); }
  bool IsRunning() const { return running_.load(std::memory_order_relaxed); }

  // One send to the game program's queue; fire-and-forget (no game program: nothing happens).
  void PostMessage(int id, const void* data, int length);

  void SetCameraFormat(int32_t width, int32_t height, int32_t fps);
  // Starts the game program beside the assistant unless it runs; a running game is restarted when
  // the camera's aspect class (landscape or portrait) differs from the one of the previous start.
  void StartGameProcess();
  // True, with `out` filled, when a process of the game's executable name runs.
  bool FindGameProcess(PROCESSENTRY32W* out);
  // Ends the running game program; true when it was told to end (it may take a moment to go).
  bool KillGameProcess();
  // Blends the game's newest picture over a 24-bit bottom-up output frame while the game is on and
  // its program runs; otherwise the frame is left as it is.
  void DrawGameFrame(uint8_t* frame, int32_t width, int32_t height);

 private:
  CGame() = default;
  // With the lock held: true while the game program runs (looked up at most once a second).
  bool GameAliveLocked();

  std::atomic<bool> running_{false};
  assist::CLock lock_;
  CShmVideoChannel* channel_ = nullptr;
  std::vector<uint8_t> buffer_;
  int32_t cameraWidth_ = 0, cameraHeight_ = 0, cameraFps_ = 0;
  int32_t previousWidth_ = 0, previousHeight_ = 0;
  HANDLE gameProcess_ = nullptr;
  uint64_t lastLookup_ = 0;
};
