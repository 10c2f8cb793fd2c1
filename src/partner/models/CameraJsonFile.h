// camera.json in the per-user data folder: the output size and frame rate the user chose. Read as
// the settings window reads it; only that window (and the assistant) writes new values.
// Threads: any thread; every read holds "json_manager_mutex".
#pragma once

struct CameraJsonValues {
  int width = 540;
  int height = 960;
  int fps = 15;
};

// Loads camera.json. A file that cannot be read is written with 540 x 960 at 15 fps, which are then
// returned; a width or height of 0 or less reads as 640 x 480 when the general section's
// displayMode is 0 (landscape), else 540 x 960, leaving the file as it is.
CameraJsonValues ReadCameraJson();
