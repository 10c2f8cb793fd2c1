#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git ccache
  clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-utils dbus-daemon libdbus-1-dev libudev-dev
  libx11-dev libxext-dev libxrandr-dev libxcomposite-dev libxtst-dev libxi-dev
  libgl-dev libgl1-mesa-dri libglx-mesa0 mesa-utils libglew-dev freeglut3-dev
  libavformat-dev libavcodec-dev libavutil-dev libavdevice-dev libswscale-dev libswresample-dev ffmpeg
  libsdl2-dev
  libcurl4-openssl-dev libssl-dev ca-certificates
  libjsoncpp-dev libcjson-dev libtinyxml-dev
  zlib1g-dev libminizip-dev
  libqrencode-dev zbar-tools iproute2 util-linux
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev
  libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-zenhei liblzma-dev
  libboost-dev wrk
  xcompmgr libxdamage-dev libxfixes-dev xdotool
  iproute2
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
