#!/usr/bin/env bash
# Configures a build folder from a preset of CMakePresets.json, where every build's settings
# are written once. Run again on a folder already configured, it applies the preset again, so
# a changed setting (CORVANA_WERROR, say) takes effect; that costs a second or two and says
# nothing unless it fails.
#
#   scripts/configure.sh PRESET BUILD_DIR [-DVAR=VALUE...]
#   scripts/configure.sh werror build          # every warning an error
#   scripts/configure.sh sanitize build-asan
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
dir=$2
shift 2
if [[ ! -f $dir/CMakeCache.txt ]]; then
  cmake --preset "$preset" -B "$dir" "$@"
elif ! log=$(cmake --preset "$preset" -B "$dir" "$@" 2>&1); then
  printf '%s\n' "$log"
  exit 1
fi
