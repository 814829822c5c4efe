#!/usr/bin/env bash
# Runs one fuzz target, or all of them one after the other, for a given time each.
#
#   scripts/fuzz.sh all 20          # every target, 20 s each (what CI does)
#   scripts/fuzz.sh wav 3600        # one target for an hour
#   SAVE_CORPUS=1 scripts/fuzz.sh uan 600   # also merge what was found into fuzz/corpus/uan
#   FUZZ_OPTIONS="-runs=10000000" scripts/fuzz.sh wav 0   # extra libFuzzer options
#   FUZZ_JOBS=2 scripts/fuzz.sh all 20   # two targets at a time, each for its full time
#
# Builds the targets in $FUZZ_BUILD_DIR (build-fuzz, preset $FUZZ_PRESET: fuzz) with clang
# first. The saved corpus in
# fuzz/corpus/<target>/ seeds every run; new inputs collect in the build folder. Any crash,
# leak, timeout or out-of-memory input is written to fuzz/regressions/<target>/, where the
# ordinary test suite replays it; the script then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
seconds=${2:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(pack pack_bmp wav uan catalogue journal net rendezvous seat)
if [[ $target != all ]]; then
  targets=("$target")
fi

jobs=${FUZZ_JOBS:-1}
bash scripts/configure.sh "${FUZZ_PRESET:-fuzz}" "$build"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# The catalogue starts from the ordinary build's generated pack (scripts/build.sh makes it).
export CORVANA_FUZZ_PACK=${CORVANA_FUZZ_PACK:-$PWD/${BUILD_DIR:-build}/Corvana.dat}
if [[ ! -f $CORVANA_FUZZ_PACK ]]; then
  BUILD_DIR=${BUILD_DIR:-build} bash scripts/build.sh
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}

# One target's run; its report comes out in one piece, so that runs side by side do not
# interleave their lines.
fuzz_one() {
  local t=$1 work=$build/fuzz-work/$1 status=0 report
  mkdir -p "$work" "fuzz/regressions/$t" "fuzz/corpus/$t"
  local options=(-rss_limit_mb=512 -malloc_limit_mb=64 -timeout=2 -max_total_time="$seconds"
                 -print_final_stats=1 -artifact_prefix="fuzz/regressions/$t/")
  [[ -f fuzz/dict/$t.dict ]] && options+=(-dict="fuzz/dict/$t.dict")
  # shellcheck disable=SC2206 # word splitting is how several options come in
  options+=(${FUZZ_OPTIONS:-})
  # The catalogue's inputs replace whole entries: let them grow as large as a picture.
  # Each of its inputs loads every asset of a 10 MB pack (about 0.2 s unloaded), so it gets a
  # longer timeout than the single readers.
  [[ $t == catalogue ]] && options+=(-max_len=65536 -timeout=10)
  "$build/fuzz/fuzz_$t" "${options[@]}" "$work" "fuzz/corpus/$t" >"$build/fuzz-$t.log" 2>&1 ||
    status=1
  report="== fuzz_$t for ${seconds}s"$'\n'
  if [[ $status != 0 ]]; then
    report+="fuzz_$t: FINDING, see $build/fuzz-$t.log and fuzz/regressions/$t/"$'\n'
  fi
  report+=$(grep -E "^(#[0-9]+.*DONE|stat::)" "$build/fuzz-$t.log" || tail -n 3 "$build/fuzz-$t.log")
  printf '%s\n' "$report"
  if [[ ${SAVE_CORPUS:-0} == 1 ]]; then
    "$build/fuzz/fuzz_$t" -merge=1 "fuzz/corpus/$t" "$work" >/dev/null 2>&1
  fi
  return $status
}

failed=0
running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
