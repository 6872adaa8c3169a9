#!/usr/bin/env bash
# Builds the model, link, operations and console libraries with AddressSanitizer and UBSan (clang, the asan preset), runs
# their tests, then every fuzz target on its seeds for a bounded time (FLOW_FUZZ_SECONDS, default
# 10; scripts/fuzz.sh runs them). A sanitizer report, a crash or a slow input fails the run; findings go to build/asan/findings.
# The kill tests of tst_TornFiles are about processes, not memory: they run in the default build only.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FLOW_FUZZ_SECONDS:-10}"
cmake --preset asan
mapfile -t targets < <(ninja -C build/asan -t targets all |
  sed -n -E 's/^((model|link|operations|console)_tst_[A-Za-z]+|fuzz_[A-Za-z]+): .*/\1/p' |
  grep -v '^operations_tst_TornFiles$' | sort -u)
cmake --build --preset asan --target "${targets[@]}" metersim fuzz_corpus
ctest --preset asan -R '^(model|link|operations|console|fuzz)/' -E '^operations/tst_TornFiles$'
# Every fuzz target on its seeds for a bounded time; a finding fails the run.
FLOW_FUZZ_PRESET=asan FLOW_FUZZ_SECONDS="$seconds" scripts/fuzz.sh
