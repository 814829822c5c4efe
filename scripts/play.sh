#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd build
if [[ -x ./corvana ]]; then
  exec ./corvana
fi
echo "Built. The game binary is not part of this build yet."
