/*
 * Edits and queries one page of elements kept in a vector whose order is the drawing order. The
 * selection is stored as a stream id, not an element id, so it covers each element showing that
 * stream and has to be checked against the list again when elements change. Changes to an existing
 * element's rectangle, type or flag, and to the name, are posted to the owner window; adding,
 * removing, swapping and resizing post nothing. The stream id generator at the end is independent
 * of any page and shares one atomic counter across the process.
 */
#include "core/layouts/CCustomArranger.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <utility>

#include "partner_streams/StreamsMessages.h"
#include "win32/messages.h"

namespace {

constexpr uint32_t kLastReservedStreamId = 100;

// Holds the last id handed out, not the next one, so starting at 100 makes the first id 101.
std::atomic<uint32_t> g_streamIdCounter{kLastReservedStreamId};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// value x factor in single precision, truncated toward zero; kept inside the coordinate range.
LONG ScaleCoordinate(LONG value, float factor) {
  // Truncation drops the fraction on both sides of zero: 101 x 1.5 = 151.5 gives 151, and -101 x
  // 1.5 gives -151.
  const float scaled = std::trunc(static_cast<float>(value) * factor);
  // The negated comparison also catches NaN, which fails every ordering test; casting NaN or an
  // out-of-range float to LONG would be undefined behaviour.
  if (!(scaled > -2147483648.0f)) return std::numeric_limits<LONG>::min();
  // The bound is 2^31 because 2147483647 has no exact float representation.
  if (!(scaled < 2147483648.0f)) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(scaled);
}

}  // namespace

CCustomArranger::CCustomArranger(HWND owner) : m_owner(owner) {}

CCustomArranger::~CCustomArranger() = default;

// Linear search for the first match. The iterator is good only until the list is changed by
// push_back or erase.
std::vector<LayoutItem>::iterator CCustomArranger::Find(uint32_t itemId) {
  return std::find_if(m_items.begin(), m_items.end(), [&](const LayoutItem& i) { return i.itemId == itemId; });
}

std::vector<LayoutItem>::const_iterator CCustomArranger::Find(uint32_t itemId) const {
  return std::find_if(m_items.begin(), m_items.end(), [&](const LayoutItem& i) { return i.itemId == itemId; });
}

bool CCustomArranger::ShowsStream(uint32_t streamId) const {
  return std::any_of(m_items.begin(), m_items.end(), [&](const LayoutItem& i) { return i.streamId == streamId; });
}

// Posting queues the message and returns without waiting for the window to handle it, so it can be
// done while the manager's lock is held.
void CCustomArranger::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
  // Without an owner window a post would land in whatever thread's own queue called us.
  if (m_owner) PostMessageW(m_owner, message, wParam, lParam);
}

// Inserts or updates in one call. A new element posts no message, and neither does a changed
// stream on an existing one; a changed rectangle and a changed type are each reported separately,
// so one call can post two messages.
bool CCustomArranger::SetItem(uint32_t itemId, uint32_t streamId, const RECT* rect, int32_t type) {
  if (itemId == 0 || !rect) return false;
  auto it = Find(itemId);
  if (it == m_items.end()) {
    LayoutItem item;
    item.itemId = itemId;
    item.streamId = streamId;
    item.type = type;
    item.rect = *rect;
    item.flag = 1;
    m_items.push_back(item);
    return true;
  }
  it->streamId = streamId;
  if (!SameRect(it->rect, *rect)) {
    it->rect = *rect;
    Post(UWM_STREAMS_RECT_CHANGED, itemId, 0);
  }
  if (it->type != type) {
    it->type = type;
    Post(UWM_STREAMS_RECT_TYPE_CHANGED, itemId, 0);
  }
  return true;
}

bool CCustomArranger::RemoveItem(uint32_t itemId) {
  auto it = Find(itemId);
  if (it == m_items.end()) return false;
  m_items.erase(it);
  // Another element may still show the selected stream, so the selection is dropped only when the
  // last one is gone.
  if (m_selectedStream != 0 && !ShowsStream(m_selectedStream)) m_selectedStream = 0;
  return true;
}

bool CCustomArranger::Clear() {
  m_items.clear();
  // Ids start at 1 again, so an id kept from before the clear can later name a different element.
  m_nextItemId = 1;
  m_name.clear();
  return true;
}

bool CCustomArranger::SetItemRect(uint32_t itemId, const RECT* rect) {
  if (!rect) return false;
  auto it = Find(itemId);
  if (it == m_items.end()) return false;
  // The comparison needs the old rectangle, so it comes before the store. The message carries only
  // the element id; the receiver has to ask for the new rectangle.
  if (!SameRect(it->rect, *rect)) Post(UWM_STREAMS_RECT_CHANGED, itemId, 0);
  it->rect = *rect;
  return true;
}

bool CCustomArranger::SetItemFlag(uint32_t itemId, uint8_t flag) {
  auto it = Find(itemId);
  if (it == m_items.end()) return false;
  // Compares the raw byte, so a change from 1 to 2 is posted although GetItemFlag reports true for
  // both. The new flag travels in lParam.
  if (it->flag != flag) Post(UWM_STREAMS_RECT_FLAG_CHANGED, itemId, flag);
  it->flag = flag;
  return true;
}

// Finds both elements in one pass. With equal ids the matching element is taken as a, b stays null
// and the call returns false.
bool CCustomArranger::SwapItems(uint32_t itemIdA, uint32_t itemIdB) {
  LayoutItem* a = nullptr;
  LayoutItem* b = nullptr;
  for (LayoutItem& item : m_items) {
    if (!a && item.itemId == itemIdA) {
      a = &item;
    } else if (!b && item.itemId == itemIdB) {
      b = &item;
    }
    if (a && b) break;
  }
  if (!a || !b) return false;
  // Whole elements change places, ids included, so each id keeps its stream, rectangle, type and
  // flag and only the drawing order differs.
  std::swap(*a, *b);
  return true;
}

void CCustomArranger::GetItems(std::vector<LayoutItem>* out) const {
  if (out) *out = m_items;
}

// A missing element gives 0, which a caller cannot tell from an element whose type is 0.
int32_t CCustomArranger::GetItemType(uint32_t itemId) const {
  auto it = Find(itemId);
  return it == m_items.end() ? 0 : it->type;
}

uint32_t CCustomArranger::GetItemStreamId(uint32_t itemId) const {
  auto it = Find(itemId);
  return it == m_items.end() ? 0 : it->streamId;
}

bool CCustomArranger::GetItemFlag(uint32_t itemId) const {
  auto it = Find(itemId);
  return it != m_items.end() && it->flag != 0;
}

RECT* CCustomArranger::GetItemRect(RECT* out, uint32_t itemId) const {
  if (!out) return nullptr;
  auto it = Find(itemId);
  *out = it == m_items.end() ? RECT{0, 0, 0, 0} : it->rect;
  return out;
}

// With several elements on the same stream, the one drawn first wins.
bool CCustomArranger::GetStreamRect(uint32_t streamId, RECT* out) const {
  auto it = std::find_if(m_items.begin(), m_items.end(), [&](const LayoutItem& i) { return i.streamId == streamId; });
  if (it == m_items.end()) return false;
  if (out) *out = it->rect;
  return true;
}

bool CCustomArranger::GetItemsOfStream(uint32_t streamId, std::vector<LayoutItem>* out) const {
  if (!out) return false;
  out->clear();
  for (const LayoutItem& item : m_items) {
    if (item.streamId == streamId) out->push_back(item);
  }
  return !out->empty();
}

bool CCustomArranger::SelectItem(uint32_t itemId) {
  if (itemId == 0) {
    m_selectedStream = 0;
    return true;
  }
  auto it = Find(itemId);
  if (it == m_items.end()) return false;
  // Keeps the stream rather than the element, so selecting one element also selects its siblings
  // on that stream.
  m_selectedStream = it->streamId;
  return true;
}

bool CCustomArranger::GetSelectedItems(std::vector<LayoutItem>* out) const {
  if (!out) return false;
  out->clear();
  if (m_selectedStream == 0) return false;
  return GetItemsOfStream(m_selectedStream, out);
}

// The second test matters because Clear leaves the selection set and SetItem can move an element
// to another stream; either can leave a selected stream that no element shows.
bool CCustomArranger::HasSelectedStream() const { return m_selectedStream != 0 && ShowsStream(m_selectedStream); }

uint32_t CCustomArranger::GenItemID() { return m_nextItemId++; }

bool CCustomArranger::SetName(const wchar_t* name) {
  if (!name) return false;
  if (m_name != name) Post(UWM_STREAMS_LAYOUT_NAME_CHANGED, 0, 0);
  // wcsnlen stops after 255 characters, which leaves room for the terminator when GetName copies
  // into a buffer of kNameCapacity.
  m_name.assign(name, wcsnlen(name, kNameCapacity - 1));
  return true;
}

bool CCustomArranger::GetName(wchar_t* out) const {
  if (!out) return false;
  const size_t n = std::min(m_name.size(), kNameCapacity - 1);
  std::wmemcpy(out, m_name.data(), n);
  out[n] = L'\0';
  return true;
}

void CCustomArranger::SetSize(int width, int height) {
  // A size without area would scale every element to nothing or mirror it.
  if (width < 1 || height < 1) return;
  // The first valid size has nothing to scale from, so the rectangles are kept as they were given.
  if (m_size.width < 1 || m_size.height < 1) {
    CArranger::SetSize(width, height);
    return;
  }
  if (width == m_size.width && height == m_size.height) return;
  // The factors come from the stored size, so they must be computed before the base class receives
  // the new one. Going from 1280 x 720 to 1920 x 1080 makes both 1.5, and a left edge of 101
  // becomes 151. Truncated fractions are not recovered by scaling back.
  const float fx = static_cast<float>(width) / static_cast<float>(m_size.width);
  const float fy = static_cast<float>(height) / static_cast<float>(m_size.height);
  for (LayoutItem& item : m_items) {
    item.rect.left = ScaleCoordinate(item.rect.left, fx);
    item.rect.top = ScaleCoordinate(item.rect.top, fy);
    item.rect.right = ScaleCoordinate(item.rect.right, fx);
    item.rect.bottom = ScaleCoordinate(item.rect.bottom, fy);
  }
  CArranger::SetSize(width, height);
}

// Lock-free increment: when another thread changes the counter first, the exchange fails, reloads
// current and the loop computes a new candidate, so two callers do not get the same id from one
// step. From 0xFFFFFFFF the sum wraps to 0 and is raised to 101.
uint32_t NewStreamId() {
  uint32_t current = g_streamIdCounter.load();
  uint32_t next;
  do {
    next = current + 1;
    // After a wrap-around start again above the reserved ids.
    if (next <= kLastReservedStreamId) next = kLastReservedStreamId + 1;
  } while (!g_streamIdCounter.compare_exchange_weak(current, next));
  return next;
}

void SetStreamIdCounterForTesting(uint32_t value) { g_streamIdCounter.store(value); }
