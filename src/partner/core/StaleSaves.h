// At start, what the program's writers left when their process was ended mid-way (a kill, a power
// cut) is removed: the temporary files of saves, each kind under the mutex its writers hold, and the
// temporaries of the other writers, each only when no live process holds it.
//
// Threads: any thread.
#pragma once

// The settings file and the beauty presets beside it, camera.json, the effect lists, the camera
// property files and the desktop session's autostart entry. Returns how many were removed.
int RemoveStaleSaves();

// The hidden temporaries that seeding and downloads (files ".<name>.XXXXXX") and unpacking
// (folders ".unpack.XXXXXX" and ".<name>.XXXXXX", and the latter with ".old" after it while an older
// folder is moved aside) make in the effect lists' folder, below the effects' folder and in the
// gifts' folder "VR", and the list refresh's folder "Temp" with its downloaded lists. Every such
// writer locks its temporary while it works on it (flock), so one a live process holds (the
// assistant's, another start's) is kept; links are neither followed nor removed. Returns how many
// were removed.
int RemoveLeftoverTemporaries();
