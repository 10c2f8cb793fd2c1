/*
 * Translates between the guide's event names and their bits by scanning one table from the top.
 * Name lookups go through FindRow, which serves both the bit and the mask getter, while
 * GetGuideEventName compares bits itself. The table is built on first use and never changed, so
 * the name pointers handed out stay valid until the program ends.
 */
#include "kit/GuideEvents.h"

#include <cstring>
#include <cwchar>

namespace {

const GuideEventTable* FindRow(const wchar_t* name) {
  if (!name) return nullptr;
  // Bound by reference because the address of the row is returned; a copy would be gone by then.
  for (const GuideEventTable& row : GetGuideEventTable()) {
    if (std::wcscmp(row.name, name) == 0) return &row;
  }
  return nullptr;
}

}  // namespace

const std::vector<GuideEventTable>& GetGuideEventTable() {
  // Rows for two orientations share a mask made of both bits, as 0x100 and 0x200 give 0x300; a row
  // without a partner has its own bit as mask. Each bit must be unique, and a name may have at
  // most 31 characters before its NUL.
  static const std::vector<GuideEventTable> table = {
      {0x1, 0x41, L"START_APP"},
      {0x40, 0x41, L"START_APP_VER"},
      {0x2, 0x2, L"START_BEAUTY"},
      {0x4, 0x4, L"START_HOR_GAME"},
      {0x8, 0x8, L"START_VER_GAME"},
      {0x10, 0x90, L"START_SUBTITLE"},
      {0x80, 0x90, L"START_SUBTITLE_VER"},
      {0x100, 0x300, L"START_SCENES"},
      {0x200, 0x300, L"START_SCENES_VER"},
      {0x400, 0xC00, L"START_WIDGETS"},
      {0x800, 0xC00, L"START_WIDGETS_VER"},
      {0x1000, 0x1000, L"START_SUBTITLE_TEMPLATE"},
      {0x2000, 0x6000, L"START_SUITE"},
      {0x4000, 0x6000, L"START_SUITE_VER"},
      {0x8000, 0x18000, L"START_EYE"},
      {0x10000, 0x18000, L"START_EYE_VER"},
      {0x20000, 0x60000, L"START_FACE"},
      {0x40000, 0x60000, L"START_FACE_VER"},
      {0x80000, 0x180000, L"START_HEAD"},
      {0x100000, 0x180000, L"START_HEAD_VER"},
      {0x200000, 0x600000, L"START_HEADWEAR"},
      {0x400000, 0x600000, L"START_HEADWEAR_VER"},
      {0x800000, 0x800000, L"START_GAME_IMAGE"},
      {0x1000000, 0x1000000, L"START_AIRANIMATION"},
      {0x2000000, 0x2000000, L"START_AMBIENCE"},
      {0x4000000, 0x4000000, L"START_MC"},
      {0x8000000, 0x8000000, L"START_MUSIC"},
      {0x10000000, 0x10000000, L"START_FUNNY"},
  };
  return table;
}

uint32_t GetGuideEventBit(const wchar_t* name) {
  const GuideEventTable* row = FindRow(name);
  // No row has bit 0, so 0 can only mean that the name was not found.
  return row ? row->bit : 0;
}

uint32_t GetGuideEventMask(const wchar_t* name) {
  const GuideEventTable* row = FindRow(name);
  return row ? row->mask : 0;
}

const wchar_t* GetGuideEventName(uint32_t bit) {
  for (const GuideEventTable& row : GetGuideEventTable()) {
    // Tests equality, not overlap: 0x100 gives START_SCENES, but 0x300 gives null.
    if (row.bit == bit) return row.name;
  }
  return nullptr;
}
