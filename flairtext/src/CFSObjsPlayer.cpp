/*
 * Plays a list of objects one after another, each on its own thread, by signalling the next when
 * one reports a finished pass. Start copies the caller's records and creates the objects;
 * OnPlayedOnce then drives the turns through PlayFrom, which wraps to the first item when looping.
 * Objects are kept between rounds and freed in Stop, after their threads have been joined. Drawing
 * and geometry calls go to the current object, placed relative to base_.
 */
#include "CFSObjsPlayer.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "log.h"

namespace {

// Incremented before use, so a started player has at least 1 and 0 means it was never started.
std::atomic<uint64_t> g_startSequence{0};

template <typename T>
T* CopyRecord(const T* source) {
  return source ? new T(*source) : nullptr;
}

}  // namespace

CFSObjsPlayer::~CFSObjsPlayer() {
  Stop();
  std::lock_guard<std::mutex> lock(lock_);
  ClearItems();
}

// The pointer is used after the lock is released. That holds because published objects are freed
// only in Stop, which the manager's lock keeps apart from the calls using the pointer.
CFlairtext* CFSObjsPlayer::Current() {
  std::lock_guard<std::mutex> lock(lock_);
  return current_;
}

int CFSObjsPlayer::GetState() {
  CFlairtext* current = Current();
  return current ? current->GetState() : 0;
}

int64_t CFSObjsPlayer::GetStartTime() {
  CFlairtext* current = Current();
  return current ? current->GetStartTime() : 0;
}

void CFSObjsPlayer::Start(const wchar_t* groupName, const FlashPackageConfig* objects, unsigned count, int x, int y,
                          bool loop, int pauseMs) {
  if (GetState() != 0) return;
  base_ = POINT{x, y};
  rememberedTopLeft_ = POINT{x, y};
  // Base and top-left start out equal, so a SetBasePt before the first GetRect places the base
  // itself at the given point.
  rememberedBase_ = base_;
  pauseMs_ = pauseMs;
  loop_ = loop;
  const wchar_t* group = groupName ? groupName : L"";
  std::wcsncpy(group_, group, 259);
  group_[259] = L'\0';
  sequence_ = ++g_startSequence;
  SetObjects(objects, count);
  PlayFrom(0);
  std::lock_guard<std::mutex> lock(lock_);
  index_ = 0;
}

void CFSObjsPlayer::ClearItems() {
  for (FlairtextItem& item : items_) {
    delete item.flash;
    delete item.subtitle;
    delete item.background;
  }
  items_.clear();
}

// The items own deep copies, so the caller may free its records on return; a null layer stays
// null. Objects already created are not changed here.
void CFSObjsPlayer::SetObjects(const FlashPackageConfig* objects, unsigned count) {
  std::lock_guard<std::mutex> lock(lock_);
  ClearItems();
  if (!objects) return;
  items_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    FlairtextItem item;
    item.flash = CopyRecord(objects[i].flash);
    item.subtitle = CopyRecord(objects[i].subtitle);
    item.background = CopyRecord(objects[i].bkground);
    item.playTimes = objects[i].playTimes;
    items_.push_back(item);
  }
}

void CFSObjsPlayer::PausePlaying() {
  const int32_t pause = pauseMs_;
  if (pause <= 0) return;
  if (pause <= 100) {
    Sleep(DWORD(pause));
    return;
  }
  // Sleeps in slices so that Stop waits for about one slice at most. The pause is rounded up: 250
  // ms takes three slices, 300 ms.
  for (int32_t slept = 0; slept < pause && !stop_; slept += 100) Sleep(100);
}

void CFSObjsPlayer::PlayFrom(unsigned index) {
  bool pause = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (items_.empty()) return;
    // With 3 items, index 3 wraps to 0 when looping; otherwise it ends the sequence and the last
    // object stays current.
    if (index >= items_.size()) {
      if (!loop_) return;
      index %= unsigned(items_.size());
    }
    index_ = index;
    if (index != 0) {
      if (!stop_ && index < objects_.size() && objects_[index]) {
        current_ = objects_[index];
        current_->Signal();
      }
      return;
    }
    // Existing objects mean this is a later round, so the pause applies; the first call from Start
    // skips it. With no current object, nothing is drawn during the pause.
    if (!objects_.empty() && !stop_) {
      current_ = nullptr;
      pause = true;
    }
  }
  // The pause runs on the finished object's thread; Stop cuts it short through the stop flag.
  if (pause) PausePlaying();
  // The lock is not held during the pause, since Stop and the queries need it. The state may have
  // changed meanwhile and is checked again.
  std::lock_guard<std::mutex> lock(lock_);
  // Stop copies the object list under this lock after raising the flag: no object may appear later.
  if (items_.empty() || stop_) return;
  if (objects_.size() < items_.size()) objects_.resize(items_.size(), nullptr);
  for (size_t i = 0; i < items_.size(); ++i) {
    // Objects from an earlier round are reused; only empty slots are filled.
    if (objects_[i]) continue;
    auto* object = new CFlairtext();
    object->SetEventHandler(this);
    // A failed start leaves the slot null and returns before the signal below, so the first item
    // is signalled only once all items have an object.
    if (!object->Start(items_[i], loop_)) {
      delete object;
      return;
    }
    objects_[i] = object;
  }
  if (!stop_ && objects_[0]) {
    current_ = objects_[0];
    current_->Signal();
  }
}

// Runs on the finished object's thread. The lock is released before PlayFrom, which takes the same
// non-recursive mutex.
void CFSObjsPlayer::OnPlayedOnce() {
  unsigned next;
  {
    std::lock_guard<std::mutex> lock(lock_);
    next = index_ + 1;
  }
  LOGT("Flairtext Played one time, next=%d", int(next));
  PlayFrom(next);
}

void CFSObjsPlayer::Stop() {
  // Raised before the lock is taken, so a running pause ends early and PlayFrom creates or signals
  // nothing more.
  stop_ = true;
  std::vector<CFlairtext*> objects;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // An index at the end and no looping make a late OnPlayedOnce return at once from PlayFrom.
    index_ = unsigned(items_.size());
    loop_ = false;
    // Joining works on a copy with the lock released: a thread waiting for it inside PlayFrom
    // could otherwise never end.
    objects = objects_;
  }
  // Every thread is joined before any object is freed: a thread still in PlayFrom may signal a
  // sibling, which must stay alive until all of them have ended.
  for (CFlairtext* object : objects)
    if (object) object->Stop();
  for (CFlairtext* object : objects) delete object;
  std::lock_guard<std::mutex> lock(lock_);
  objects_.clear();
  current_ = nullptr;
  // Lowered only after the threads are gone, so that the player can be started again.
  stop_ = false;
}

void CFSObjsPlayer::RenderToBuffer(uint8_t* frame, int width, int height, float scale) {
  if (CFlairtext* current = Current()) current->RenderToBuffer(frame, width, height, base_, scale);
}

void CFSObjsPlayer::RenderToTexture(int width, int height, IGPUCombiner* combiner, LayerSlotList* slots, float scale) {
  if (CFlairtext* current = Current()) current->RenderToTexture(width, height, combiner, slots, base_, scale);
}

bool CFSObjsPlayer::HitTest(int x, int y, float scale) {
  CFlairtext* current = Current();
  return current && current->HitTest(POINT{x - base_.x, y - base_.y}, scale);
}

bool CFSObjsPlayer::GetRect(RECT* out, float scale) {
  CFlairtext* current = Current();
  if (!current || !out) return false;
  RECT bounds{0, 0, 0, 0};
  const bool ok = current->GetBounds(scale, &bounds);
  *out = OffsetRectBy(bounds, base_.x, base_.y);
  // Remembers where the rectangle lay for this base; SetBasePt measures its move from this pair.
  rememberedTopLeft_ = POINT{out->left, out->top};
  rememberedBase_ = base_;
  return ok;
}

bool CFSObjsPlayer::GetBasePt(POINT* out) {
  if (!out) return false;
  *out = base_;
  return true;
}

// x and y are the wanted top-left of the rectangle, not of the base. With base x 100 and a
// remembered left of 120, asking for 150 moves the base to 130. The remembered pair stays, so
// repeated calls during a drag do not add up.
void CFSObjsPlayer::SetBasePt(int x, int y) {
  if (!Current()) return;
  base_ = POINT{rememberedBase_.x + (x - rememberedTopLeft_.x), rememberedBase_.y + (y - rememberedTopLeft_.y)};
}

// Changes the first item that has a text layer. Its stored record is updated as well, so an object
// created from it later starts with the new text.
void CFSObjsPlayer::SetText(const SubtitleInfo* text) {
  if (!text) return;
  CFlairtext* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i].subtitle) continue;
      *items_[i].subtitle = *text;
      if (i < objects_.size()) object = objects_[i];
      break;
    }
  }
  // Called after the player lock is released, so the object's own work does not hold up the
  // playing threads.
  if (object) object->SetText(text);
}

// Works like SetText, for the first item that has a background; items without one do not gain it.
void CFSObjsPlayer::SetTextStyle(const BackgroundInfo* background) {
  if (!background) return;
  CFlairtext* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i].background) continue;
      *items_[i].background = *background;
      if (i < objects_.size()) object = objects_[i];
      break;
    }
  }
  if (object) object->SetBackground(background);
}

bool CFSObjsPlayer::MatchesGroup(const wchar_t* name) const {
  if (!name) return false;
  const wchar_t* a = name;
  const wchar_t* b = group_;
  for (; *a && *b; ++a, ++b)
    if (std::towlower(wint_t(*a)) != std::towlower(wint_t(*b))) return false;
  // Both names must end together, so a prefix such as "ab" does not match "abc". Names over 259
  // characters never match, because group_ is cut there.
  return *a == *b;
}
