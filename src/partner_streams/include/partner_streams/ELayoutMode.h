// The engine's layout modes, the value the application hands to the engine's SetLayoutMode.
#pragma once

#include <cstdint>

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
  LAYOUT_CUSTOM = 12,
};

inline bool IsGameLayoutMode(int mode) { return mode >= LAYOUT_GAME_PORTRAIT && mode <= LAYOUT_GAME_CAMERA2; }
