/*
 * Maps keys to players and passes calls on to them under one lock. Drawing and group queries walk
 * a list sorted by start, so the newest player lies on top and is hit first, and Limit removes
 * from the oldest end. RenderToTexture also keeps GL slots by key and frees them on the first
 * frame that finds no player for the key, so Stop itself needs no GL context. The combiner and the
 * slots are used without the lock, by RenderToTexture and ReleaseGLObjects alone, so these two
 * must run on the thread that owns the context.
 */
#include "CFlairtextManager.h"

#include <cstdint>

#include <GL/glew.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <set>

#include "shadeworks/CProcessorFactory.h"
#include "texelcore/CGLObjectFactory.h"

namespace {

// The target needs room for 260 characters: a key of 300 is cut to 259 plus the terminator.
void CopyKey(wchar_t* out, const std::wstring& key) {
  const size_t n = std::min<size_t>(key.size(), 259);
  std::wmemcpy(out, key.data(), n);
  out[n] = L'\0';
}

}  // namespace

CFlairtextManager::~CFlairtextManager() { StopAll(); }

// Keys are copied into the result, so a caller may erase from players_ while walking it. The
// player pointers stay good only while the lock is held and that player has not been stopped.
std::vector<CFlairtextManager::Entry> CFlairtextManager::SortedPlayers(const wchar_t* groupName, bool playingOnly) {
  struct Keyed {
    Entry entry;
    int64_t time;
    uint64_t sequence;
  };
  std::vector<Keyed> keyed;
  for (const auto& [key, player] : players_) {
    if (!player) continue;
    if (groupName && !player->MatchesGroup(groupName)) continue;
    if (playingOnly && player->GetState() != 2) continue;
    // A player whose object has not started yet has no start time: it is the newest, not the oldest.
    const int64_t started = player->GetStartTime();
    keyed.push_back(Keyed{Entry{key, player}, started ? started : INT64_MAX, player->GetStartSequence()});
  }
  // Whole seconds alone cannot order elements started in the same second; the start sequence can.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Two players started in second 100 with sequences 7 and 8 keep that order, so their stacking
    // does not change from frame to frame.
    return a.time != b.time ? a.time < b.time : a.sequence < b.sequence;
  });
  std::vector<Entry> out;
  out.reserve(keyed.size());
  for (Keyed& k : keyed) out.push_back(std::move(k.entry));
  return out;
}

// An unknown key gets a null entry as a side effect, so code that walks or searches the map has to
// expect null players. A later Start with that key fills the entry.
CFSObjsPlayer* CFlairtextManager::FindWithInsert(const wchar_t* key) { return players_[key]; }

void CFlairtextManager::Start(const wchar_t* key, const wchar_t* groupName, const FlashPackageConfig* objects,
                              unsigned objectCount, int x, int y, bool loop, int pauseMs) {
  if (!key || !groupName) return;
  std::lock_guard<std::mutex> lock(lock_);
  // A reference to the map's own entry, so a new player is stored by the assignment below; a known
  // key restarts its existing player.
  CFSObjsPlayer*& player = players_[key];
  if (!player) player = new CFSObjsPlayer();
  player->Start(groupName, objects, objectCount, x, y, loop, pauseMs);
}

// Needs lock_ held by the caller. Limit uses this and not Stop because std::mutex cannot be locked
// twice by one thread.
void CFlairtextManager::StopLocked(const std::wstring& key) {
  auto it = players_.find(key);
  if (it == players_.end() || !it->second) return;
  CFSObjsPlayer* player = it->second;
  players_.erase(it);
  player->Stop();
  delete player;
}

void CFlairtextManager::Stop(const wchar_t* key) {
  if (!key || !*key) return;
  std::lock_guard<std::mutex> lock(lock_);
  StopLocked(key);
}

void CFlairtextManager::StopAll() {
  std::lock_guard<std::mutex> lock(lock_);
  // Null entries need no test here, as delete accepts them.
  for (auto& [key, player] : players_) delete player;
  players_.clear();
}

// Counts players that are not playing yet as well. With five in the group and a maximum of 3, the
// two oldest are stopped; a maximum of 0 stops the whole group.
void CFlairtextManager::Limit(const wchar_t* groupName, unsigned maxCount) {
  if (!groupName) return;
  std::lock_guard<std::mutex> lock(lock_);
  const std::vector<Entry> sorted = SortedPlayers(groupName, false);
  // Also guards the unsigned subtraction below, which would wrap to a huge count if the group were
  // smaller than the maximum.
  if (sorted.size() <= maxCount) return;
  for (size_t i = 0; i < sorted.size() - maxCount; ++i) StopLocked(sorted[i].first);
}

bool CFlairtextManager::GetItems(const wchar_t* groupName, SubtitleItem* items, unsigned* count) {
  if (!groupName || !count) return false;
  std::lock_guard<std::mutex> lock(lock_);
  const std::vector<Entry> sorted = SortedPlayers(groupName, true);
  // With nothing playing, *count keeps the caller's value; check the result before reading it.
  if (sorted.empty()) return false;
  // *count is the capacity of items on entry: more playing elements than room must not overflow it.
  const unsigned capacity = items ? *count : 0;
  // Filled oldest first, so when room runs short the newest players are left out. Null items give
  // a count of 0 and still true, which tells only that something in the group plays.
  unsigned written = 0;
  for (const Entry& e : sorted) {
    if (written >= capacity) break;
    SubtitleItem& item = items[written++];
    CopyKey(item.key, e.first);
    item.bounds = RECT{0, 0, 0, 0};
    e.second->GetRect(&item.bounds, 1.0f);
  }
  *count = written;
  return true;
}

bool CFlairtextManager::HitTest(const wchar_t* groupName, int x, int y, wchar_t* keyOut, RECT* rectOut) {
  if (!groupName) return false;
  std::lock_guard<std::mutex> lock(lock_);
  const std::vector<Entry> sorted = SortedPlayers(groupName, true);
  // Walks backwards because the newest player is drawn last and covers the others. On a miss,
  // keyOut and rectOut are left untouched.
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    if (!it->second->HitTest(x, y, 1.0f)) continue;
    if (keyOut) CopyKey(keyOut, it->first);
    if (rectOut) it->second->GetRect(rectOut, 1.0f);
    return true;
  }
  return false;
}

// Reads in spite of its name: the player's current rectangle is written to rect and nothing in the
// player changes. The result tells only whether the key has a player.
bool CFlairtextManager::SetOption(const wchar_t* key, RECT* rect) {
  if (!key || !rect) return false;
  std::lock_guard<std::mutex> lock(lock_);
  auto it = players_.find(key);
  if (it == players_.end() || !it->second) return false;
  it->second->GetRect(rect, 1.0f);
  return true;
}

bool CFlairtextManager::GetBasePt(const wchar_t* key, POINT* out) {
  // Cleared before the checks, so an unknown key leaves 0, 0 and not stale values.
  if (out) *out = POINT{0, 0};
  if (!key) return false;
  std::lock_guard<std::mutex> lock(lock_);
  auto it = players_.find(key);
  if (it == players_.end() || !it->second) return false;
  return it->second->GetBasePt(out);
}

void CFlairtextManager::SetBasePt(const wchar_t* key, int x, int y) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!key) return;
  if (CFSObjsPlayer* player = FindWithInsert(key)) player->SetBasePt(x, y);
}

void CFlairtextManager::SetText(const wchar_t* key, const SubtitleInfo* text) {
  if (!key || !text) return;
  std::lock_guard<std::mutex> lock(lock_);
  if (CFSObjsPlayer* player = FindWithInsert(key)) player->SetText(text);
}

void CFlairtextManager::SetTextStyle(const wchar_t* key, const BackgroundInfo* background) {
  if (!key || !background) return;
  std::lock_guard<std::mutex> lock(lock_);
  if (CFSObjsPlayer* player = FindWithInsert(key)) player->SetTextStyle(background);
}

void CFlairtextManager::RenderToBuffer(uint8_t* frame, int width, int height, float scale) {
  if (!frame || width <= 0 || height <= 0) return;
  std::lock_guard<std::mutex> lock(lock_);
  // Oldest first, so newer players paint over older ones in the shared frame.
  for (const Entry& e : SortedPlayers(nullptr, false)) e.second->RenderToBuffer(frame, width, height, scale);
}

// Destroys the PBOs at once but only collects the texture names, so the caller can delete them in
// a single GL call. The slots hold dead handles afterwards and must be dropped from layers_.
void CFlairtextManager::ReleaseSlots(const LayerSlotList& slots, std::vector<unsigned>* textures) {
  for (const LayerSlot& slot : slots) {
    CGLObjectFactory::DestroyPBO(slot.pbo);
    if (slot.texture) textures->push_back(slot.texture);
  }
}

void CFlairtextManager::RenderToTexture(int width, int height, float scale) {
  // Created on the first frame, and again on the first one after ReleaseGLObjects.
  if (!combiner_) {
    combiner_ = CProcessorFactory::CreateCombiner();
    if (!combiner_) return;
    combiner_->Init();
  }
  std::set<std::wstring> undrawn;
  // Starts with all keys that own slots and loses those still backed by a player. With slots for a
  // and b and players b and c, a remains and is freed, while c gets a new list.
  for (const auto& [key, slots] : layers_) undrawn.insert(key);
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (const Entry& e : SortedPlayers(nullptr, false)) {
      // Slots belong to the key, not to the player object, so a key stopped and started again
      // between two frames goes on using its textures.
      LayerSlotList& slots = layers_[e.first];
      e.second->RenderToTexture(width, height, combiner_, &slots, scale);
      undrawn.erase(e.first);
    }
  }
  // Freed after the lock is released, so GL work does not hold up callers on other threads.
  std::vector<unsigned> textures;
  for (const std::wstring& key : undrawn) {
    auto it = layers_.find(key);
    ReleaseSlots(it->second, &textures);
    layers_.erase(it);
  }
  if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
}

// Needs the GL context current and must come before the manager is deleted, as the destructor
// frees no GL objects. Players are untouched, and a later RenderToTexture builds everything anew.
void CFlairtextManager::ReleaseGLObjects() {
  if (combiner_) {
    combiner_->Uninit();
    CProcessorFactory::DestroyCombiner(combiner_);
    combiner_ = nullptr;
  }
  std::vector<unsigned> textures;
  for (const auto& [key, slots] : layers_) ReleaseSlots(slots, &textures);
  layers_.clear();
  if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
}

extern "C" {

// Gives null when memory for the manager cannot be had. Hand the result back to
// DeleteFlairtextManager, so that the library that allocated it also frees it.
IFlairtextManager* CreateFlairtextManager() { return new (std::nothrow) CFlairtextManager(); }

void DeleteFlairtextManager(IFlairtextManager* manager) { delete manager; }
}
