// What the settings window uses of the main window: its message ids (the system's one table) and its
// preview timer, which the settings window arms with the output's frame period, and the start timer
// it replaces.
#pragma once

#include "protocol/WindowMessages.h"

constexpr uintptr_t kTimerPreview = 4137;
constexpr uintptr_t kTimerPreviewStart = 4144;
