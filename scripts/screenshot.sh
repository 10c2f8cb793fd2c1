#!/usr/bin/env bash
# Saves a picture of the desktop application's main window once it shows at its full size.
#   scripts/screenshot.sh OUT.png          the program already runs on $DISPLAY
#   scripts/screenshot.sh --walk OUT.png   the same, after clicking through the first start's tour
#                                          and opening the camera, as below
#   scripts/screenshot.sh --start OUT.png  runs build/bin's program on a virtual display of its own,
#                                          with fresh per-user folders, clicks through the first
#                                          start's tour and opens the camera (the synthetic one
#                                          where there is none), takes the picture, ends it
set -euo pipefail
cd "$(dirname "$0")/.."

start=0
walk=0
if [ "${1:-}" = "--start" ]; then start=1; walk=1; shift; fi
if [ "${1:-}" = "--walk" ]; then walk=1; shift; fi
out="${1:?usage: scripts/screenshot.sh [--start | --walk] OUT.png}"
title="$(sed -n 's/^#define EDITION_COMPANION_CAMERA_TITLE "\(.*\)"$/\1/p' build/generated/edition.h)"

cleanup() {
  [ -n "${app:-}" ] && kill -INT "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  [ -n "${home:-}" ] && rm -rf "$home"
  [ -n "${clicks:-}" ] && rm -f "$clicks"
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

# The colour of one screen pixel, as six hex digits.
pixel() { ffmpeg -nostdin -loglevel error -f x11grab -video_size 1x1 -i "${DISPLAY}+$1,$2" -frames:v 1 -f rawvideo -pix_fmt rgb24 - | xxd -p; }
# Waits until the pixel at (x, y) is no longer the colour given (or about 30 s pass).
wait_change() {
  for _ in $(seq 100); do [ "$(pixel "$1" "$2")" != "$3" ] && return 0; sleep 0.1; done
  return 1
}
# Waits until the pixel at (x, y) shows a card's blue button (or about 30 s pass): a point of the
# button beside its white words.
wait_button() {
  local c
  for _ in $(seq 100); do
    c="$(pixel "$1" "$2")"
    [ $((16#${c:0:2})) -lt 128 ] && [ $((16#${c:4:2})) -gt 192 ] && return 0
    sleep 0.1
  done
  return 1
}

if [ "$walk" = 1 ]; then
  # A first start shows the start tour over the window: click through it with the pointer, as a new
  # user does, at the buttons the installed tour file places on its cards. Each line: the button's
  # centre (where its white words are), then a point 10 pixels in from its left edge, where it is
  # blue whatever the words.
  clicks="$(mktemp)"
  tour=START_APP_VER
  [ "$width" -gt 900 ] && tour=START_APP
  for _ in $(seq 300); do xdotool search --class CGuideWnd >/dev/null 2>&1 && break; sleep 0.1; done
  python3 - "$tour" build/bin/guide/guide.json >"$clicks" <<'PY'
import json, sys
for guide in json.load(open(sys.argv[2]))["Guides"]:
    if guide["EventName"] == sys.argv[1]:
        for s in guide["Steps"]:
            cy = s["PosY"] + s["ClickRectY"] + s["ClickRectH"] // 2
            print(s["PosX"] + s["ClickRectX"] + s["ClickRectW"] // 2, cy, s["PosX"] + s["ClickRectX"] + 10, cy)
PY
  while read -r cx cy bx by; do
    wait_button "$((x + bx))" "$((y + by))" || true
    before="$(pixel "$((x + cx))" "$((y + cy))")"
    # Onto the button from beside it, so the card sees the pointer arrive, then a click.
    xdotool mousemove "$((x + cx + 2))" "$((y + cy))" sleep 0.2 mousemove "$((x + cx))" "$((y + cy))" sleep 0.2 click 1
    wait_change "$((x + cx))" "$((y + cy))" "$before" || true
  done <"$clicks"
  for _ in $(seq 300); do [ -z "$(xdotool search --onlyvisible --class CGuideWnd 2>/dev/null)" ] && break; sleep 0.1; done
  # Then the camera button ("打开摄像头"): in portrait the first-start window has it in the button
  # column left of the preview (the column starts 80 below the top; the program's layout points
  # put the button at 23, 101 in it, 64 x 50), in landscape under the preview.
  if [ "$width" -gt 900 ]; then cam_x=278 cam_y=610; else cam_x=55 cam_y=206; fi
  # The preview's middle shows the engine's grey picture until the camera's picture replaces it.
  px=$((x + (width > 900 ? 320 : 264))) py=$((y + 320))
  before="$(pixel "$px" "$py")"
  xdotool mousemove "$((x + cam_x + 2))" "$((y + cam_y))" sleep 0.2 mousemove "$((x + cam_x))" "$((y + cam_y))" sleep 0.2 click 1
  wait_change "$px" "$py" "$before" || echo "the camera's picture did not show" >&2
  xdotool mousemove 0 0
fi

# The preview is drawn by a timer: give it a few frames.
sleep 1
mkdir -p "$(dirname "$out")"
ffmpeg -loglevel error -y -f x11grab -video_size "${width}x${height}" -i "${DISPLAY}+${x},${y}" -frames:v 1 "$out"
echo "Saved a picture of the main window to $out"
