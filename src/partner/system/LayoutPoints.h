// Where the main window's seven function buttons go for each output orientation: the top-left
// corners of "GameOpt", "takePhotoBtn", "openCamBtn", "specialEffBtn", "screenCaptureBtn",
// "frameManagerBtn" and "qrcodeBtn", in that order.
#pragma once

#include <vector>

#include "win32/base.h"

constexpr int kLayoutPointCount = 7;

// Orientation 1: portrait; any other value: landscape.
std::vector<POINT> GetLayoutPoints(int orientation);
