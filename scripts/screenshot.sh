#!/usr/bin/env bash
# Saves a picture of the desktop application's main window once it shows at its full size.
#   scripts/screenshot.sh OUT.png          the program already runs on $DISPLAY
#   scripts/screenshot.sh --start OUT.png  runs build/bin's program on a virtual display of its own,
#                                          with fresh per-user folders, takes the picture, ends it
set -euo pipefail
cd "$(dirname "$0")/.."

start=0
if [ "${1:-}" = "--start" ]; then start=1; shift; fi
out="${1:?usage: scripts/screenshot.sh [--start] OUT.png}"
title="$(sed -n 's/^#define EDITION_COMPANION_CAMERA_TITLE "\(.*\)"$/\1/p' build/generated/edition.h)"

cleanup() {
  [ -n "${app:-}" ] && kill -INT "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  [ -n "${home:-}" ] && rm -rf "$home"
}
trap cleanup EXIT

if [ "$start" = 1 ]; then
  home="$(mktemp -d)"
  Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 5>"$home/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 600); do [ -s "$home/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$home/display")"
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" TMPDIR="$home" LIVECOMPANION_NAMESPACE="shot$$" \
    build/bin/QuintarCam >/dev/null 2>&1 &
  app=$!
fi

# The window is shown 10 x 10 until the engine's first frame, then at its full size.
geometry=""
for _ in $(seq 1200); do
  info="$(xwininfo -name "$title" 2>/dev/null || true)"
  width="$(sed -n 's/^ *Width: //p' <<<"$info")"
  if [ -n "$width" ] && [ "$width" -gt 10 ] && grep -q "IsViewable" <<<"$info"; then
    x="$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")"
    y="$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")"
    height="$(sed -n 's/^ *Height: //p' <<<"$info")"
    geometry="$x $y $width $height"
    break
  fi
  sleep 0.1
done
[ -n "$geometry" ] || { echo "the main window did not show" >&2; exit 1; }
read -r x y width height <<<"$geometry"
# The preview is drawn by a timer: give it a few frames.
sleep 1
mkdir -p "$(dirname "$out")"
ffmpeg -loglevel error -y -f x11grab -video_size "${width}x${height}" -i "${DISPLAY}+${x},${y}" -frames:v 1 "$out"
echo "Saved a picture of the main window to $out"
