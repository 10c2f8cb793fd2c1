#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
# Until the desktop application lands, the main job is the frame-channel demo: it writes a moving
# picture into the engine's channel for a few seconds while a reader copies it out.
exec build/bin/shm_channel_demo "$@"
