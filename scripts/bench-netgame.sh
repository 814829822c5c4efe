#!/usr/bin/env bash
# Finding a match by code, measured: the game itself (without a window) joins a host by its
# match code through corvana-server, in network namespaces behind routers the test builds:
# directly through port-keeping routers, through the relay behind a symmetric one, and over
# the home network, each timed from the joining program's start to its connection. The
# figures are the namespace test's own lines ("connected by code, WAY: N ms"); the test
# fails when a way takes longer than its budget (2 s direct and local, 5 s relay).
#
#   sudo bash scripts/bench-netgame.sh          # three runs
#   RUNS=10 sudo bash scripts/bench-netgame.sh
#
# Needs a built tree (build/, or $BUILD_DIR) with test_netns, root, ip and nft. Traffic stays
# inside the namespaces, which the test removes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD_DIR:-build}" && pwd)
runs=${RUNS:-3}
[[ -x "$build/tests/test_netns" && -x "$build/corvana" && -x "$build/corvana-server" ]] ||
  { echo "bench-netgame: build test_netns first" >&2; exit 2; }
status=0
for ((run = 1; run <= runs; run++)); do
  echo "== run $run of $runs"
  (cd "$build" && tests/test_netns --gtest_filter='GameNetns.ByCode*') >"/tmp/bench-netgame-$$.log" 2>&1 ||
    status=1
  grep -E '^connected by code|skipped|SKIPPED|Failure' "/tmp/bench-netgame-$$.log" || true
done
rm -f "/tmp/bench-netgame-$$.log"
exit $status
