// One page of a user-defined layout: an ordered list of elements, each binding a source stream to
// a rectangle of the output, plus a name, an element-id counter and a selected stream. Changes the
// user interface follows are posted to the owner window (protocol/WindowMessages.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/layouts/CArranger.h"
#include "partner_streams/LayoutItem.h"

// Not locked: every operation runs under the arranger manager's lock. Messages are posted while
// that lock is held and never waited for.
class CCustomArranger : public CArranger {
 public:
  static constexpr size_t kNameCapacity = 256;  // wide characters, terminator included

  // owner receives the change messages; null posts nothing.
  explicit CCustomArranger(HWND owner);
  ~CCustomArranger() override;

  // Element 0 or a null rect: false. An existing element takes the stream, the rectangle and the
  // type (keeping its flag); otherwise a new element with flag 1 goes to the end of the list.
  bool SetItem(uint32_t itemId, uint32_t streamId, const RECT* rect, int32_t type);
  // Erases the element; the selection is cleared when no remaining element shows its stream.
  bool RemoveItem(uint32_t itemId);
  // Empties the page: elements, name and id counter. Size, orientation and selection stay.
  bool Clear();
  bool SetItemRect(uint32_t itemId, const RECT* rect);
  bool SetItemFlag(uint32_t itemId, uint8_t flag);
  // The two elements exchange their places in the drawing order. False when either is missing
  // or the ids are equal.
  bool SwapItems(uint32_t itemIdA, uint32_t itemIdB);

  // Replaces out's content with every element, in drawing order (first drawn first).
  void GetItems(std::vector<LayoutItem>* out) const;
  int32_t GetItemType(uint32_t itemId) const;
  uint32_t GetItemStreamId(uint32_t itemId) const;
  bool GetItemFlag(uint32_t itemId) const;
  // The element's rectangle, {0, 0, 0, 0} when missing.
  RECT* GetItemRect(RECT* out, uint32_t itemId) const;
  // The rectangle of the first element showing the stream; false (out untouched) when none does.
  bool GetStreamRect(uint32_t streamId, RECT* out) const;
  // Clears out and appends every element showing the stream; true when any.
  bool GetItemsOfStream(uint32_t streamId, std::vector<LayoutItem>* out) const;

  // 0 clears the selection; an existing element selects its stream; a missing id changes nothing.
  bool SelectItem(uint32_t itemId);
  uint32_t GetSelectedStream() const { return m_selectedStream; }
  // Clears out and appends every element showing the selected stream; true when any.
  bool GetSelectedItems(std::vector<LayoutItem>* out) const;
  bool HasSelectedStream() const;

  // 1, 2, 3 … on a fresh or cleared page.
  uint32_t GenItemID();
  // Null: false. Stores the name cut to 255 characters; true.
  bool SetName(const wchar_t* name);
  // Copies the name into out (kNameCapacity wide characters), terminated. Null: false.
  bool GetName(wchar_t* out) const;

  // Rescales every element from the stored size to the new one. Sizes below 1 change nothing.
  void SetSize(int width, int height) override;

 private:
  std::vector<LayoutItem>::iterator Find(uint32_t itemId);
  std::vector<LayoutItem>::const_iterator Find(uint32_t itemId) const;
  bool ShowsStream(uint32_t streamId) const;
  void Post(UINT message, WPARAM wParam, LPARAM lParam) const;

  HWND m_owner;
  std::vector<LayoutItem> m_items;
  uint32_t m_selectedStream = 0;
  std::wstring m_name;
  uint32_t m_nextItemId = 1;
};

// Stream ids for the sources the engine binds to custom elements: 101, 102, … process-wide. Ids up
// to 100 are never handed out (they name the engine-wide sources). Any thread.
uint32_t NewStreamId();
// Tests only: the counter's value, so that the next id is value + 1 (or 101 after a wrap).
void SetStreamIdCounterForTesting(uint32_t value);
