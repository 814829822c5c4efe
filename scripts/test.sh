#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
started=$SECONDS
BUILD_DIR=${BUILD_DIR:-build} bash scripts/build.sh
built=$SECONDS
cd "${BUILD_DIR:-build}"
status=0
ctest --output-on-failure -j "$(nproc)" || status=$?
awk -v b=$((built - started)) -v t=$((SECONDS - built)) \
  'BEGIN { printf "test.sh: build %.1f min, ctest %.1f min\n", b / 60, t / 60 }'
exit "$status"
