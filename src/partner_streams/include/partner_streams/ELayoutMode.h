// The questions the engine and the application ask of a layout mode, each answered here once. The
// modes themselves cross to the assistant and are declared with the other layout codes.
#pragma once

#include "protocol/LayoutCodes.h"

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
