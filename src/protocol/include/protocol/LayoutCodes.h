// The layout codes that cross a process, once: the desktop application's engine layout modes (its
// SetLayoutMode values, reported to the assistant in MSG_PARTNER_LAYOUT) and the assistant's
// co-host layouts (MSG_MEETING_JOIN, MSG_VIDEO_LAYOUT, and the names the web page gives them).
// The two are different numberings.
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>

// ---- The engine's layout modes ---------------------------------------------------------------------
enum ELayoutMode : int32_t {
  LAYOUT_FULL = 1,
  LAYOUT_HALF = 2,
  LAYOUT_HALF70 = 3,
  LAYOUT_HALF80 = 4,
  LAYOUT_SPLIT = 5,
  LAYOUT_PIP = 6,
  LAYOUT_SCREEN_PIP = 7,
  LAYOUT_GAME_PORTRAIT = 8,
  LAYOUT_GAME = 9,
  LAYOUT_GAME_CAMERA = 10,
  LAYOUT_GAME_CAMERA2 = 11,
  LAYOUT_CUSTOM = 12,  // the custom pages; guidance mode, for the assistant
};

// A mode that names no layout: the engine's before it selects its first (no arranger's rule
// applies), and the assistant's while no desktop application reports one.
constexpr int32_t kNoLayoutMode = 0;

// ---- The assistant's co-host layouts ---------------------------------------------------------------
enum CoHostLayout : int32_t {
  COHOST_LAYOUT_PIP = 0,       // the local picture whole, the others in a column of small windows
  COHOST_LAYOUT_SPLIT = 1,     // side by side (two users) or a grid (four)
  COHOST_LAYOUT_FULL = 2,      // the local picture alone
  COHOST_LAYOUT_SPLIT_V2 = 3,  // two side by side
  COHOST_LAYOUT_CUSTOM = 4,    // the rectangles a request gives
};

// The web page's name of each co-host layout, by its number; compared exactly.
inline constexpr const char* kCoHostLayoutNames[] = {"pip", "split", "full", "split_v_2", "custom"};
inline constexpr int kCoHostLayoutCount = static_cast<int>(std::size(kCoHostLayoutNames));
static_assert(kCoHostLayoutCount == COHOST_LAYOUT_CUSTOM + 1, "one name for each co-host layout");

// The name of a co-host layout; null for a number outside the table.
constexpr const char* CoHostLayoutName(int32_t layout) {
  return layout >= 0 && layout < kCoHostLayoutCount ? kCoHostLayoutNames[layout] : nullptr;
}

// The layout named by the first `names` names of the table (all of them by default); fallback for
// any other text.
inline int32_t CoHostLayoutNamed(const char* name, int32_t fallback, int names = kCoHostLayoutCount) {
  for (int i = 0; i < names && i < kCoHostLayoutCount; ++i) {
    if (name && std::strcmp(name, kCoHostLayoutNames[i]) == 0) return i;
  }
  return fallback;
}
