#!/usr/bin/env bash
# Builds everything and runs every test: the model and link code under AddressSanitizer with the
# fuzz targets (scripts/sanitizers.sh), then the whole suite with the end-to-end tests, then the
# Debian packages built and checked (installed and removed again when run as root).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default
scripts/sanitizers.sh
ctest --preset default
scripts/package.sh
scripts/package-check.sh
