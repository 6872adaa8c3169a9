#!/usr/bin/env bash
# Runs the libFuzzer targets, each for RUNS executions (default 10000000) or, with FLOW_FUZZ_SECONDS
# set, at most that many seconds; all targets unless some are named (fuzz_X or X):
#   scripts/fuzz.sh [RUNS] [TARGET...]
# They are built with the fuzz preset (ASan and UBSan at -O1) unless FLOW_FUZZ_PRESET names another
# (CI's short run takes the asan build it already has). Inputs grow to FLOW_FUZZ_MAX_LEN bytes
# (default 4096): the shipped structure files and dictionaries run to 200 KB, and mutating whole
# files is ten times slower for the same coverage; ctest runs the seeds whole. New inputs are kept
# in build/<preset>/fuzz-corpus/<unit>, so a campaign run in parts (FLOW_FUZZ_SECONDS, or stopped
# with Ctrl+C) goes on from what the earlier parts found; delete the folder to start afresh.
# Findings (crash, sanitizer report, leak, an input that takes longer than FLOW_FUZZ_TIMEOUT
# seconds, default 10: raise it for a run at low priority) go to build/<preset>/findings, each
# target's log to build/<preset>/findings/<unit>.log. Prints one line per target:
#   fuzz_<unit>  <executions>  <coverage>  <features>  <findings 0/1>  <seconds>
# and exits 1 when any target found something or was stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10000000}"
[ $# -gt 0 ] && shift
case "$runs" in '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [RUNS] [TARGET...]" >&2; exit 2 ;; esac

preset="${FLOW_FUZZ_PRESET:-fuzz}"
build="build/$preset"
[ -f "$build/build.ninja" ] || cmake --preset "$preset" >&2
if [ $# -gt 0 ]; then
  targets=("${@/#/fuzz_}")
  targets=("${targets[@]/#fuzz_fuzz_/fuzz_}")
else
  mapfile -t targets < <(ninja -C "$build" -t targets all |
    sed -n -E 's/^(fuzz_[A-Za-z]+): .*/\1/p' | grep -v -x -E 'fuzz_(seeds|corpus)' | sort -u)
fi
cmake --build "$build" --target "${targets[@]}" fuzz_corpus >&2

findings="$PWD/$build/findings"
# The INI targets write each input to a file and save it (with fsync): in memory where there is some.
if [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
mkdir -p "$findings"
limit=()
[ -n "${FLOW_FUZZ_SECONDS:-}" ] && limit=(-max_total_time="$FLOW_FUZZ_SECONDS")
failed=0
for target in "${targets[@]}"; do
  unit="${target#fuzz_}"
  log="$findings/$unit.log"
  kept="$PWD/$build/fuzz-corpus/$unit"
  mkdir -p "$kept"
  start=$(date +%s)
  status=0
  # Recording the allocation stack of every malloc takes a fifth of the time of the INI targets; a
  # finding is run again below with the full report.
  # The kept inputs come first: libFuzzer adds new inputs to the first folder, so the seed corpus
  # stays as the build made it.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_context_size=0" \
    "$build/tests/fuzz/$target" -runs="$runs" "${limit[@]}" -timeout="${FLOW_FUZZ_TIMEOUT:-10}" -max_len="${FLOW_FUZZ_MAX_LEN:-4096}" \
    -print_final_stats=1 -artifact_prefix="$findings/$unit-" "$kept" "$build/tests/fuzz/corpus/$unit" >"$log" 2>&1 ||
    status=$?
  seconds=$(($(date +%s) - start))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  coverage=$(sed -n -E 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  features=$(sed -n -E 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  if [ -z "$executions" ]; then
    # No final stats after a crash: the last status line has the count.
    executions=$(sed -n -E 's/^#([0-9]+).*/\1/p' <<<"$last")
  fi
  found=0
  if [ "$status" -eq 72 ]; then
    # libFuzzer's status after Ctrl+C: the count so far is in the log, the inputs are kept, and
    # the targets after it wait for another run.
    printf '%-22s %10s %6s %7s %2s %7s stopped\n' "$target" "${executions:-?}" "${coverage:-?}" "${features:-?}" 0 "$seconds"
    failed=1
    break
  elif [ "$status" -ne 0 ]; then
    found=1
    failed=1
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    if [ -n "$artifact" ] && [ -f "$artifact" ]; then
      echo "== the finding again, with allocation stacks" >>"$log"
      "$build/tests/fuzz/$target" -timeout="${FLOW_FUZZ_TIMEOUT:-10}" "$artifact" >>"$log" 2>&1 || true
    fi
  fi
  printf '%-22s %10s %6s %7s %2s %7s\n' "$target" "${executions:-?}" "${coverage:-?}" "${features:-?}" "$found" "$seconds"
  if [ "$found" -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|Timeout|crash|leak|Test unit written' "$log" | head -n 20 >&2 || true
  fi
done
exit "$failed"
