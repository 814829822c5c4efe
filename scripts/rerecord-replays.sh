#!/usr/bin/env bash
# Re-records the golden replays in tests/data/replays from their key scripts (*.keys), each
# through the headless back end with a fixed seed. Run it on purpose when a change moves
# what the game does, and say in the commit why the replays changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=$(readlink -f "${BUILD_DIR:-build}")
cmake --build "$build_dir" --target corvana-script corvana_pack_data
cd "$build_dir"  # the game reads Corvana.dat from its working directory
seed=1
for keys in "$root"/tests/data/replays/*.keys; do
  name=$(basename "$keys" .keys)
  ./corvana-script "$keys" "$root/tests/data/replays/$name.cvr" "$seed"
  seed=$((seed + 1))
done
