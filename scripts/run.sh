#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job: the desktop application. Without a display it
# runs on a virtual one of its own, where nobody can click: the first start's tour is clicked
# through and the camera opened for the user, and a picture of the main window saved. Ctrl-C, or
# closing the window, ends it in order.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target QuintarCam

xvfb=""
shot=""
cleanup() {
  [ -n "$shot" ] && kill "$shot" 2>/dev/null || true
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  displayfile="$(mktemp)"
  # A session of its own, so Ctrl-C reaches the application and not the display under it.
  setsid Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 5>"$displayfile" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 600); do [ -s "$displayfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$displayfile")"
  rm -f "$displayfile"
  picture="build/main-window.png"
  echo "No display is set: the application runs on the virtual display $DISPLAY."
  echo "A picture of its main window will be saved to $picture once it shows (after the first"
  echo "start's tour, clicked through, with the camera open)."
  bash scripts/screenshot.sh --walk "$picture" &
  shot=$!
fi

build/bin/QuintarCam &
app=$!
# Ctrl-C and termination requests go to the application, which ends in order.
trap 'kill -INT "$app" 2>/dev/null || true' INT TERM
status=0
while kill -0 "$app" 2>/dev/null; do
  wait "$app" && status=0 || status=$?
done
exit "$status"
