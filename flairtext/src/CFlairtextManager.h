// The library's subtitle manager: one player per key, drawn oldest first over every output frame.
// Threads: see IFlairtextManager. The manager lock guards the key map in every operation except
// ReleaseGLObjects; the players' own threads never take it, so Stop may wait for them under it.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CFSObjsPlayer.h"
#include "LayerSlot.h"
#include "flairtext/IFlairtextManager.h"

class IGPUCombiner;

class CFlairtextManager : public IFlairtextManager {
 public:
  CFlairtextManager() = default;
  // Stops every player; releases no GL object (ReleaseGLObjects comes first).
  ~CFlairtextManager() override;
  CFlairtextManager(const CFlairtextManager&) = delete;
  CFlairtextManager& operator=(const CFlairtextManager&) = delete;

  void Start(const wchar_t* key, const wchar_t* groupName, const FlashPackageConfig* objects, unsigned objectCount,
             int x, int y, bool loop, int pauseMs) override;
  void Stop(const wchar_t* key) override;
  void StopAll() override;
  void Limit(const wchar_t* groupName, unsigned maxCount) override;
  bool GetItems(const wchar_t* groupName, SubtitleItem* items, unsigned* count) override;
  bool HitTest(const wchar_t* groupName, int x, int y, wchar_t* keyOut, RECT* rectOut) override;
  bool SetOption(const wchar_t* key, RECT* rect) override;
  bool GetBasePt(const wchar_t* key, POINT* out) override;
  void SetBasePt(const wchar_t* key, int x, int y) override;
  void SetText(const wchar_t* key, const SubtitleInfo* text) override;
  void SetTextStyle(const wchar_t* key, const BackgroundInfo* background) override;
  void RenderToBuffer(uint8_t* frame, int width, int height, float scale) override;
  void RenderToTexture(int width, int height, float scale) override;
  void ReleaseGLObjects() override;

 private:
  using Entry = std::pair<std::wstring, CFSObjsPlayer*>;
  // Non-null players, oldest start first (the draw order); with the manager lock held.
  std::vector<Entry> SortedPlayers(const wchar_t* groupName, bool playingOnly);
  CFSObjsPlayer* FindWithInsert(const wchar_t* key);
  void StopLocked(const std::wstring& key);
  static void ReleaseSlots(const LayerSlotList& slots, std::vector<unsigned>* textures);

  std::mutex lock_;
  std::map<std::wstring, CFSObjsPlayer*> players_;
  IGPUCombiner* combiner_ = nullptr;
  std::map<std::wstring, LayerSlotList> layers_;
};
