#!/usr/bin/env bash
# Configures (once) and builds the tree in build/ (or in $BUILD_DIR). CORVANA_WERROR=ON
# makes every warning an error (CI does; a newer compiler's new warnings should not stop a
# player's build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  cmake -S . -B "$build_dir" "${generator[@]}" -DCORVANA_WERROR="${CORVANA_WERROR:-OFF}" "$@"
fi
cmake --build "$build_dir" -j "$(nproc)"
