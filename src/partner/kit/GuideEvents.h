// The new-user guide's events: the START_ names and the bits that UWM_START_GUIDE carries, and a
// tour as the tour file gives it. Whether a tour is due is GuideSchedule.h's.
//
// Threads: the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "win32/base.h"

struct GuideEventTable {
  uint32_t bit;
  uint32_t mask;  // the bit with the bit of the tour's other orientation
  wchar_t name[32];
};

// The 28 events, in the table's order.
const std::vector<GuideEventTable>& GetGuideEventTable();

// 0 for a null name or one not in the table; names compare exactly.
uint32_t GetGuideEventBit(const wchar_t* name);
uint32_t GetGuideEventMask(const wchar_t* name);
// The event whose bit equals the value exactly; null otherwise (a value of several bits names none).
const wchar_t* GetGuideEventName(uint32_t bit);

// One step of a tour as the tour file gives it.
struct GuideStep {
  HWND target = nullptr;     // resolved each time a tour starts
  std::wstring className;    // "CMasterWnd" is the main window
  std::wstring picturePath;  // the executable's folder, then "Path", then "Img"
  int32_t posX = 0;
  int32_t posY = 0;
  RECT clickRect{};  // relative to the picture's position
};

struct GuideRecord {
  std::wstring leastVersion;  // "LeastVersion4Dis"
  std::vector<GuideStep> steps;
};

// The tours by event name.
using GuideList = std::map<std::wstring, GuideRecord>;
