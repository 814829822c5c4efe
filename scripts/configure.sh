#!/usr/bin/env bash
# Configures a build folder from a preset of CMakePresets.json, where every build's settings
# are written once. Run again on a folder already configured, it applies the preset again, so
# a changed setting (CORVANA_WERROR, say) takes effect; that costs a second or two and says
# nothing unless it fails.
#
#   scripts/configure.sh PRESET BUILD_DIR [-DVAR=VALUE...]
#   scripts/configure.sh werror build          # every warning an error
#   scripts/configure.sh sanitize build-asan
#
# A folder configured by hand (`cmake -S . -B build`, which picks CMake's default generator)
# keeps its generator: CMake refuses to switch one, and the presets' Ninja is a preference,
# not a need.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
dir=$2
shift 2
if [[ ! -f $dir/CMakeCache.txt ]]; then
  cmake --preset "$preset" -B "$dir" "$@"
  exit
fi
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt")
if ! log=$(cmake --preset "$preset" -B "$dir" ${generator:+-G "$generator"} "$@" 2>&1); then
  printf '%s\n' "$log"
  exit 1
fi
