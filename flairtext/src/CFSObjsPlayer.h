// Plays the objects of one subtitle key in turn, wrapping around after a pause when the subtitle
// loops, and answers the manager's geometry queries through the object that is current.
// Threads: Start, Stop, the setters, the queries and the render calls run under the manager's lock
// (UI and output threads); OnPlayedOnce and PlayFrom after the first run on an object's playing
// thread. The player lock guards the item list, the object list and the current object and index
// that those threads exchange; it is never held while an object's thread is joined.
// When Stop returns no object thread is running and none will call back.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "CFlairtext.h"
#include "CFlairtextEventHandler.h"
#include "LayerSlot.h"
#include "flairtext/SubtitleRecords.h"

class IGPUCombiner;

class CFSObjsPlayer : public CFlairtextEventHandler {
 public:
  CFSObjsPlayer() = default;
  ~CFSObjsPlayer() override;
  CFSObjsPlayer(const CFSObjsPlayer&) = delete;
  CFSObjsPlayer& operator=(const CFSObjsPlayer&) = delete;

  int GetState();
  int64_t GetStartTime();
  // Orders players started within the same second: larger is started later.
  uint64_t GetStartSequence() const { return sequence_; }
  void Start(const wchar_t* groupName, const FlashPackageConfig* objects, unsigned count, int x, int y, bool loop,
             int pauseMs);
  void SetObjects(const FlashPackageConfig* objects, unsigned count);
  void PlayFrom(unsigned index);
  void OnPlayedOnce() override;
  void Stop();
  void RenderToBuffer(uint8_t* frame, int width, int height, float scale);
  void RenderToTexture(int width, int height, IGPUCombiner* combiner, LayerSlotList* slots, float scale);
  bool HitTest(int x, int y, float scale);
  bool GetRect(RECT* out, float scale);
  bool GetBasePt(POINT* out);
  void SetBasePt(int x, int y);
  void SetText(const SubtitleInfo* text);
  void SetTextStyle(const BackgroundInfo* background);
  bool MatchesGroup(const wchar_t* name) const;

 private:
  void ClearItems();
  CFlairtext* Current();
  void PausePlaying();

  std::atomic<bool> stop_{false};
  wchar_t group_[260] = {};
  std::mutex lock_;
  std::vector<FlairtextItem> items_;
  POINT base_{0, 0};
  std::atomic<bool> loop_{false};
  std::atomic<int32_t> pauseMs_{0};
  unsigned index_ = 0;
  CFlairtext* current_ = nullptr;
  std::vector<CFlairtext*> objects_;  // index i plays item i; null where an object failed to start
  POINT rememberedTopLeft_{0, 0};
  POINT rememberedBase_{0, 0};
  uint64_t sequence_ = 0;
};
