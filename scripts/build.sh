#!/usr/bin/env bash
# Configures and builds the tree in build/ (or in $BUILD_DIR). CORVANA_WERROR=ON makes every
# warning an error (CI does; a newer compiler's new warnings should not stop a player's
# build). Further arguments go to the configure step (-DVAR=VALUE).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
preset=default
[[ ${CORVANA_WERROR:-OFF} == ON ]] && preset=werror
bash scripts/configure.sh "$preset" "$build_dir" "$@"
cmake --build "$build_dir" -j "$(nproc)"
