// camera.json in the per-user data folder: the output size and frame rate the user chose, as the
// start-up and the settings window read it and the settings window writes it. The file's one
// description, shared with the assistant (which writes it too), is utils/CameraJson.h.
// Threads: any thread; every read and write holds the file's mutex.
#pragma once

#include <string>

#include "utils/CameraJson.h"

using CameraJsonValues = camera_json::Values;

// camera.json of the per-user data folder.
std::wstring CameraJsonPath();

// Loads the file at path. A missing file is written with 540 x 960 at 15 fps; a file that cannot be
// read gives those values and is left as it is. Each key reads as any number that fits an int, else
// 0. A width or height of 0 or less reads as 640 x 480 when the general section's displayMode is 0
// (landscape), else 540 x 960, leaving the file as it is.
CameraJsonValues ReadCameraJsonFile(const std::wstring& path);
// ReadCameraJsonFile of CameraJsonPath().
CameraJsonValues ReadCameraJson();

// Sets the three keys of the file at path, keeping its other members, and replaces it whole.
bool WriteCameraJsonFile(const std::wstring& path, int width, int height, int fps);
