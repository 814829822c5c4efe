#!/usr/bin/env bash
# Puts the match server under the load it is sized for, on loopback, and prints what it
# costs: 1000 waiting rooms and 200 relayed matches at a match's real rate (about 26
# datagrams and 2.7 KB a second each way), the round trip through the relay against a
# direct one, the server's share of one core and its memory; then two programs that find
# each other by code on loopback, and how long that took.
#
#   bash scripts/bench-server.sh [ROOMS [MATCHES [SECONDS]]]     # 1000 200 20 unless told
#
# Targets: connected by code within 2 s directly, the relay adding at most 1 ms to the round
# trip, the server under 10 % of one core and 64 MB resident. Bounded: every step has a
# timeout, and the server is stopped however the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rooms=${1:-1000}
matches=${2:-200}
seconds=${3:-20}

[[ -f $build/CMakeCache.txt ]] || bash scripts/configure.sh default "$build"
cmake --build "$build" --target corvana-server corvana-server-load corvana-netprobe >/dev/null

# One socket for every room host and player.
ulimit -n 8192

work=$(mktemp -d "${TMPDIR:-/tmp}/corvana-bench-server.XXXXXX")
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/corvana-server" --bind 127.0.0.1 --port 0 --stats-every 0 --max-rooms $((rooms + matches + 64)) \
  2>"$work/server.log" &
server_pid=$!
port=
for _ in $(seq 1 50); do
  port=$(sed -n 's/.*listening on UDP port \([0-9]*\).*/\1/p' "$work/server.log")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || { cat "$work/server.log"; echo "bench-server.sh: the server did not start" >&2; exit 1; }

echo "== $rooms waiting rooms and $matches relayed matches for ${seconds} s (server on 127.0.0.1:$port)"
timeout $((seconds + 60)) "$build/corvana-server-load" "$port" "$server_pid" "$rooms" "$matches" "$seconds"

echo "== two programs by code on loopback"
timeout 20 "$build/corvana-netprobe" host "127.0.0.1:$port" 1 >"$work/host.out" &
probe=$!
code=
for _ in $(seq 1 50); do
  code=$(sed -n 's/^code //p' "$work/host.out")
  [[ -n $code ]] && break
  sleep 0.1
done
[[ -n $code ]] || { cat "$work/host.out"; echo "bench-server.sh: the host got no code" >&2; exit 1; }
timeout 20 "$build/corvana-netprobe" join "127.0.0.1:$port" "$code" 1 | grep -E "^(path|connected)"
wait "$probe" || true

kill -TERM "$server_pid"
wait "$server_pid" || true
server_pid=
echo "== the server's counters"
grep '^counters:' "$work/server.log"
