// camera.json in the per-user data folder: the output size and frame rate the user chose. One reader
// for the start-up and the settings window, and the desktop application's writer; the assistant
// writes the same file under the same mutex, also by replacing it whole.
// Threads: any thread; every read and write holds "json_manager_mutex".
#pragma once

#include <string>

struct CameraJsonValues {
  int width = 540;
  int height = 960;
  int fps = 15;
};

// camera.json of the per-user data folder.
std::wstring CameraJsonPath();

// Loads the file at path. A missing file is written with 540 x 960 at 15 fps; a file that cannot be
// read gives those values and is left as it is (a writer of ours never leaves it half written, so
// it is someone's file, not a moment of a write). Each key reads as any number that fits an int,
// else 0. A width or height of 0 or less reads as 640 x 480 when the general section's
// displayMode is 0 (landscape), else 540 x 960, leaving the file as it is.
CameraJsonValues ReadCameraJsonFile(const std::wstring& path);
// ReadCameraJsonFile of CameraJsonPath().
CameraJsonValues ReadCameraJson();

// Sets the three keys of the file at path, keeping its other members, and replaces it whole.
bool WriteCameraJsonFile(const std::wstring& path, int width, int height, int fps);
