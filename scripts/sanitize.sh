#!/usr/bin/env bash
# The memory-safety pass of CI: the whole test suite (end-to-end tests included) built with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan, then a short run of every
# fuzz target in build-fuzz, and the golden replays verified by the clang build there. Any
# sanitizer report fails the step.
#
#   scripts/sanitize.sh            # both
#   FUZZ_SECONDS=0 scripts/sanitize.sh   # the sanitizer suite only
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ASAN_BUILD_DIR:-build-asan}

# Timings under the sanitizers mean nothing, so the preset leaves the benchmarks out.
bash scripts/configure.sh sanitize "$build"
cmake --build "$build" -j "$(nproc)"

# Leaks are checked at every test process's exit; a UB report aborts (no recovery).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
(cd "$build" && ctest --output-on-failure -j "$(nproc)")

if [[ ${FUZZ_SECONDS:-20} != 0 ]]; then
  bash scripts/fuzz.sh all "${FUZZ_SECONDS:-20}"
fi

# The golden replays once more from the clang build the fuzz targets use: the game must play
# out the same whichever compiler built it. The pack is the ordinary build's (the same bytes).
if [[ ${FUZZ_SECONDS:-20} != 0 ]]; then
  fuzz_build=${FUZZ_BUILD_DIR:-build-fuzz}
  cmake --build "$fuzz_build" -j "$(nproc)" --target corvana
  cp "${BUILD_DIR:-build}/Corvana.dat" "$fuzz_build/Corvana.dat"
  (cd "$fuzz_build" && ctest --output-on-failure -L '^replay$')
fi
