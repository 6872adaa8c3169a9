#!/usr/bin/env bash
# Builds the Debian packages into build/default/packages: "flowmeters" (the launcher and the three
# tools) and "flowmeters-simulator" (metersim).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default
rm -rf build/default/packages
(cd build/default && cpack -G DEB)
ls build/default/packages/*.deb
