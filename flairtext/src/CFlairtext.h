// One object of a subtitle: a Flash layer, a text layer and a background panel, moved by its own
// playing thread at 33 ms a step and drawn by the output thread.
// Threads: Start, Stop, Signal and the setters on the caller's thread; render and geometry calls on
// the output thread; the playing thread moves and counts; host events arrive on the host's thread.
// Each group of fields has its own lock; the renderer lock is always taken before the text-geometry
// and background locks. When Stop returns the playing thread has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "CFlairtextEventHandler.h"
#include "LayerSlot.h"
#include "flairtext/SubtitleRecords.h"
#include "swfhost/ISwfhost.h"

class CTextRenderer;
class CSubtitleBackground;
class IGPUCombiner;

// One entry of a player's item list; the records are owned by the player.
struct FlairtextItem {
  FlashInfo* flash = nullptr;
  SubtitleInfo* subtitle = nullptr;
  BackgroundInfo* background = nullptr;
  int32_t playTimes = 0;
};

class CFlairtext : public CSwfhostEventHandler {
 public:
  CFlairtext();
  ~CFlairtext() override;

  bool Start(const FlairtextItem& item, bool loop);
  void Stop();
  void Signal();
  int GetState();
  int64_t GetStartTime() const { return startTime_; }
  void SetEventHandler(CFlairtextEventHandler* owner) { owner_ = owner; }
  void SetText(const SubtitleInfo* text);
  void SetBackground(const BackgroundInfo* background);
  bool GetBounds(float scale, RECT* out);
  bool HitTest(POINT p, float scale);
  void RenderToTexture(int W, int H, IGPUCombiner* combiner, LayerSlotList* slots, POINT base, float scale);
  void RenderToBuffer(uint8_t* frame, int W, int H, POINT base, float scale);
  void OnPlayedOnce(ENUM_FILE_TYPE type) override;

 private:
  struct Geometry {
    RECT rect{0, 0, 0, 0};
    POINT start{0, 0};
    POINT pos{0, 0};
    int direction = 0;
    float speed = 0.f;  // pixels per step
    bool cyclic = false;
    float remainder = 0.f;  // one per layer, so two moving layers each keep their pace
  };
  static void TakeMoving(Geometry* g, const MovingInfo& m);
  void PlayingProc();
  bool FlashSize(int* w, int* h);
  void TextSize(int* w, int* h);
  bool FlashMoves();
  bool TextMoves();
  void MoveLayer(bool flash);
  bool EndReached(bool flash);
  void EndThread();

  std::atomic<CFlairtextEventHandler*> owner_{nullptr};
  std::atomic<int32_t> playTimes_{0};
  std::atomic<int32_t> remaining_{0};
  std::atomic<int64_t> startTime_{0};
  std::mutex flashGeoLock_;
  Geometry flashGeo_;
  std::atomic<bool> flashCyclicPlay_{false};
  std::mutex textGeoLock_;
  Geometry textGeo_;
  std::mutex hostLock_;
  ISwfhost* host_ = nullptr;
  std::mutex rendererLock_;
  CTextRenderer* renderer_ = nullptr;
  std::atomic<bool> stop_{false};
  // Set while a signalled round runs: every object's movie plays from Start, but only the round's
  // own passes may be counted and reported, once per round.
  std::atomic<bool> inRound_{false};
  std::atomic<int> state_{0};
  std::thread thread_;
  HANDLE go_ = nullptr;
  std::mutex backgroundLock_;
  BackgroundInfo background_;
  CSubtitleBackground* panel_ = nullptr;
  std::vector<uint8_t> stage_;
  std::atomic<bool> loop_{false};
  uint64_t lastStep_ = 0;
  bool flashMoves_ = false, textMoves_ = false;
};
