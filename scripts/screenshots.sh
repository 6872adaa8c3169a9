#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshots/) from the built programs in demo mode, each
# started as a user starts it and driven through the accessibility tree under a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default
FLOW_BIN_DIR="$PWD/build/default/bin" dbus-run-session -- /usr/bin/python3 -B -W ignore \
  tests/e2e/screenshots.py "$PWD/docs/screenshots" 2> >(grep -v -e 'dbus-daemon' -e 'SpiRegistry' >&2)
