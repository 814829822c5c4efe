#!/usr/bin/env bash
# The memory-safety pass of CI, from one clang build in build-asan with AddressSanitizer,
# UndefinedBehaviorSanitizer and the fuzzers' coverage: the test suite (the golden replays
# included, so they are also checked from a second compiler; of the long real-window runs
# one of each kind, see below), then a short run of every fuzz target. Any sanitizer report
# fails the step.
#
#   scripts/sanitize.sh                  # build, suite and fuzz targets
#   scripts/sanitize.sh build            # one stage: build, suite or fuzz (CI times each)
#   FUZZ_SECONDS=0 scripts/sanitize.sh   # the sanitizer suite only
#   FUZZ_JOBS=2 scripts/sanitize.sh      # two fuzz targets at a time (each its full time)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ASAN_BUILD_DIR:-build-asan}
stage=${1:-all}
case $stage in
  all | build | suite | fuzz) ;;
  *)
    echo "sanitize.sh: the stage is build, suite or fuzz (or none for all three)" >&2
    exit 2
    ;;
esac

# Timings under the sanitizers mean nothing, so the preset leaves the benchmarks out.
if [[ $stage == all || $stage == build ]]; then
  bash scripts/configure.sh sanitize "$build"
  cmake --build "$build" -j "$(nproc)"
fi

# Leaks are checked at every test process's exit; a UB report aborts (no recovery).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
# Left out here, and run by the ordinary suite: real-window runs whose minutes go to waiting
# for a live program in real time (they run one at a time) while the code they drive is also
# driven headless, and the computer players' tournament, whose hundred matches check
# strength, not memory. The real-window runs kept are one of each kind: title, menu and
# exit; a match; full screen; two networked programs; a watcher catching up; a match taken
# up again after a blackout.
sanitizer_skips=(
  'E2eStopTest\.Signals' 'E2eComputerTest\.' 'E2eReplayTest\.RecordedWindowRun' 'E2eOptionsTest\.'
  'E2eNetTest\.(ThroughASlowLossyRelay|AKilledJoiner|BehindASymmetricRouter|BehindTwoRouters)'
  'E2eNetTest\.(ACodeTypedOnTheNetworkScreen|AJoinerFindsTheHostByItsCode)'
  'E2eNetTest\.(AOneSecondBlackout|AHostStartedAgain|ABlackoutOfARelayedMatch)'
  'E2eWatchTest\.EightWatchers' 'ComputerLevelsTest\.HardBeatsNormal'
)
if [[ $stage == all || $stage == suite ]]; then
  skips=$(IFS='|' && echo "${sanitizer_skips[*]}")
  (cd "$build" && ctest --output-on-failure -j "$(nproc)" -E "$skips")
fi

# The same build holds the fuzz targets; the catalogue target starts from its own pack.
if [[ ($stage == all || $stage == fuzz) && ${FUZZ_SECONDS:-20} != 0 ]]; then
  FUZZ_BUILD_DIR=$build FUZZ_PRESET=sanitize CORVANA_FUZZ_PACK=$PWD/$build/Corvana.dat \
    bash scripts/fuzz.sh all "${FUZZ_SECONDS:-20}"
fi
