// At start, the temporary files that saves of the per-user files left when their process was ended
// mid-write (a kill, a power cut) are removed, each kind under the mutex its writers hold.
//
// Threads: any thread.
#pragma once

// The settings file and the beauty presets beside it, camera.json, the effect lists and the camera
// property files. Returns how many were removed.
int RemoveStaleSaves();
