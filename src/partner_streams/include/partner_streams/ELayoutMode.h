// The engine's layout modes, the value the application hands to the engine's SetLayoutMode, and the
// questions the engine and the application ask of a mode, each answered here once.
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

// The layouts the game arrangers lay out: the game picture in its frame, with the streamer's camera
// beside or inside it and a subtitle band.
inline bool IsGameLayoutMode(int mode) { return mode >= LAYOUT_GAME_PORTRAIT && mode <= LAYOUT_GAME_CAMERA2; }

// The game layouts the application's game windows choose for game live. The portrait game layout
// is not among them: only the engine's interface selects it.
inline bool IsGameLiveLayoutMode(int mode) { return mode >= LAYOUT_GAME && mode <= LAYOUT_GAME_CAMERA2; }

// The portrait game layout alone.
inline bool IsPortraitGameLayoutMode(int mode) { return mode == LAYOUT_GAME_PORTRAIT; }

// The layouts that other parts of the application arrange, the game layouts and the custom layout
// pages of guidance mode: the display-mode choices do not apply while one of them is on.
inline bool IsGameOrCustomLayoutMode(int mode) { return IsGameLayoutMode(mode) || mode == LAYOUT_CUSTOM; }

// The two-source layouts the user picks in the display-mode pop-up, split screen and picture in
// picture, whose sources can swap places.
inline bool IsSplitOrPipLayoutMode(int mode) { return mode == LAYOUT_SPLIT || mode == LAYOUT_PIP; }

// The half-screen layouts (50, 70 and 80 %), offered for portrait output only.
inline bool IsHalfScreenLayoutMode(int mode) { return mode >= LAYOUT_HALF && mode <= LAYOUT_HALF80; }
