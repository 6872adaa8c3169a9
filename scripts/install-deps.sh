#!/usr/bin/env bash
# Installs what the tools and their tests need (Debian 12). Run as root, or with sudo available.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
packages=(
  cmake ninja-build g++ pkg-config lld
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools
  libgl-dev libquazip1-qt6-dev libsimpleini-dev libmodbus-dev
  socat lrzsz zip unzip xvfb xauth poppler-utils
  fonts-liberation2  # Arial's metrics, for the printed statistics reports
  python3 python3-pymodbus python3-serial python3-serial-asyncio
  clang libclang-rt-14-dev
  # the end-to-end tests: the programs driven through AT-SPI under Xvfb, closed and clicked through X
  dbus at-spi2-core python3-pyatspi python3-xlib
  # the Debian packages and their checks
  dpkg-dev file desktop-file-utils appstream lintian
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
