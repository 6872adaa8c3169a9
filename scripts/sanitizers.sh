#!/usr/bin/env bash
# Builds the model, link, operations and console libraries with AddressSanitizer and UBSan (clang, the asan preset), runs
# their tests, then every fuzz target on its seeds for a bounded time (FLOW_FUZZ_SECONDS, default
# 30). A sanitizer report, a crash or a slow input fails the run; findings go to build/asan/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FLOW_FUZZ_SECONDS:-30}"
cmake --preset asan
mapfile -t targets < <(ninja -C build/asan -t targets all |
  sed -n -E 's/^((model|link|operations|console)_tst_[A-Za-z]+|fuzz_[A-Za-z]+): .*/\1/p' | sort -u)
cmake --build --preset asan --target "${targets[@]}" metersim fuzz_corpus
ctest --preset asan -R '^(model|link|operations|console|fuzz)/'
findings="$PWD/build/asan/findings"
mkdir -p "$findings"
for fuzzer in build/asan/tests/fuzz/fuzz_*; do
  name="${fuzzer##*/fuzz_}"
  # The targets only: not the seed maker, not the build's own folders.
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] && [ "$name" != seeds ] || continue
  scratch=$(mktemp -d)
  log="$findings/$name.log"
  # New inputs go to the scratch folder, so the seed corpus stays as the build made it.
  status=0
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$scratch" "build/asan/tests/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz_$name: ${runs:-?} inputs in ${seconds} s, exit $status"
  if [ "$status" -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|Timeout|crash|leak' "$log" | head -n 20 >&2
    echo "fuzz_$name found a failing input; it is kept in $findings" >&2
    exit 1
  fi
done
