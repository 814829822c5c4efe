#!/usr/bin/env bash
# Getting back into a match after the link went dark, measured: a host and a joiner, each in
# its own Xvfb, play a match over loopback through corvana-relay; BLACKOUT_SECONDS into it
# the relay cuts the link for BLACKOUT_SECONDS. Prints, for each of ROUNDS rounds, how long
# after the link came back each side played again ("the other player is back"), and the
# summary lines with their interruptions.
#
#   bash scripts/bench-rejoin.sh                   # 3 rounds of a 10 s blackout
#   ROUNDS=1 BLACKOUT_SECONDS=20 bash scripts/bench-rejoin.sh
#   KEEP_WORK=1 bash scripts/bench-rejoin.sh       # keep the logs (the path is printed)
#
# Needs a built tree (build/, or $BUILD_DIR), Xvfb and xdotool. Loopback only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD_DIR:-build}" && pwd)
rounds=${ROUNDS:-3}
blackout=${BLACKOUT_SECONDS:-10}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "bench-rejoin: $tool is needed" >&2; exit 2; }
done
[[ -x "$build/corvana" && -x "$build/tools/relay/corvana-relay" ]] ||
  { echo "bench-rejoin: build corvana and corvana-relay first" >&2; exit 2; }

# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
scratch bench-rejoin
host_display=$(free_display 170)
start_x "$host_display"
join_display=$(free_display $((host_display + 1)))
start_x "$join_display"

run() {  # log, command...
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  pids+=($!)
  round_pids+=($!)
}
wait_for() {  # file, text, seconds
  for _ in $(seq $(($3 * 4))); do
    grep -q "$2" "$1" && return 0
    sleep 0.25
  done
  echo "bench-rejoin: \"$2\" never appeared in $1" >&2
  cat "$1" >&2
  exit 1
}
# The wall clock in milliseconds when the text appears in the file (looked at every 10 ms).
appears() {  # file, text, seconds
  for _ in $(seq $(($3 * 100))); do
    grep -q "$2" "$1" && { date +%s%3N; return 0; }
    sleep 0.01
  done
  echo "bench-rejoin: \"$2\" never appeared in $1" >&2
  exit 1
}

round() {  # number, port
  local n=$1 port=$2 relay_port=$(($2 + 1))
  round_pids=()
  run "$work/$n-relay.log" "$build/tools/relay/corvana-relay" --listen "$relay_port" \
    --to "127.0.0.1:$port" --blackout "$blackout" --seconds 600
  local relay_pid=$!
  (cd "$build" && DISPLAY=":$host_display" SDL_AUDIODRIVER=dummy exec ./corvana --host "$port" \
    >"$work/$n-host.log" 2>&1) &
  pids+=($!)
  round_pids+=($!)
  (cd "$build" && DISPLAY=":$join_display" SDL_AUDIODRIVER=dummy exec ./corvana \
    --join "127.0.0.1:$relay_port" >"$work/$n-join.log" 2>&1) &
  pids+=($!)
  round_pids+=($!)
  for _ in $(seq 10); do
    key "$host_display" Escape 0.1
    key "$join_display" Escape 0.1
    sleep 1.3
  done
  sleep 1
  key "$host_display" n 0.1
  key "$join_display" n 0.1
  wait_for "$work/$n-host.log" "the other player has joined" 30
  sleep 1
  for _ in 1 2 3 4; do key "$host_display" Down 0.1; sleep 0.3; done
  key "$host_display" Return 0.15
  sleep "$((4 + blackout))"
  local dark light host_back join_back
  dark=$(date +%s%3N)
  kill -USR1 "$relay_pid"
  light=$((dark + blackout * 1000))
  # Both say it the moment their lockstep goes on: the host as it gives the seat back, the
  # joiner a round trip later.
  host_back=$(appears "$work/$n-host.log" "the other player is back" $((blackout + 30)))
  join_back=$(appears "$work/$n-join.log" "the other player is back" 5)
  sleep 3
  key "$join_display" Escape 0.2
  for _ in $(seq 20); do
    grep -q "network session:" "$work/$n-host.log" && grep -q "network session:" "$work/$n-join.log" && break
    key "$host_display" space 0.05
    key "$join_display" space 0.05
    sleep 0.5
  done
  echo "round $n: playing again $((host_back - light)) ms (host), $((join_back - light)) ms (joiner) after the link came back"
  echo "  host:   $(grep 'network session:' "$work/$n-host.log" | tail -1 | grep -o '[0-9]* interruption.*)' || true)"
  echo "  joiner: $(grep 'network session:' "$work/$n-join.log" | tail -1 | grep -o '[0-9]* interruption.*)' || true)"
  if grep -q "out of step" "$work/$n"-*.log; then
    echo "  OUT OF STEP"
  fi
  for pid in "${round_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${round_pids[@]}" 2>/dev/null || true
}

base=$((42000 + $$ % 10000))
for n in $(seq "$rounds"); do
  round "$n" $((base + 2 * n))
done
