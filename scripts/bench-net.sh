#!/usr/bin/env bash
# Network play on this machine, measured: two programs, each in its own Xvfb, play one long
# match against each other with random key presses on both sides, first directly over
# loopback, then through corvana-relay with 50 ms each way and 2 % loss. Each program prints
# a one-line summary at the end of a network match (frames, input delay, round trip, stalls,
# frame interval median and p99, bytes each way); this script prints both sides' lines.
#
#   bash scripts/bench-net.sh            # three minutes per run
#   PLAY_SECONDS=30 bash scripts/bench-net.sh
#   RELAY_OPTIONS="--delay 50 --loss 0" bash scripts/bench-net.sh   # other conditions
#   SKIP_LOOPBACK=1 bash scripts/bench-net.sh   # the relay run only
#   KEEP_WORK=1 bash scripts/bench-net.sh       # keep both programs' logs (the path is printed)
#
# Needs a built tree (build/, or $BUILD_DIR), Xvfb and xdotool. Loopback only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD_DIR:-build}" && pwd)
play_seconds=${PLAY_SECONDS:-180}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "bench-net: $tool is needed" >&2; exit 2; }
done
[[ -x "$build/corvana" && -x "$build/tools/relay/corvana-relay" ]] ||
  { echo "bench-net: build corvana and corvana-relay first" >&2; exit 2; }

work=$(mktemp -d /tmp/corvana-bench-net-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [[ -n ${KEEP_WORK:-} ]]; then
    echo "bench-net: logs kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# A display nobody uses.
free_display() {
  local n
  for n in $(seq "$1" 199); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      echo "$n"
      return
    fi
  done
  echo "bench-net: no free X display" >&2
  exit 1
}
start_x() {
  Xvfb ":$1" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$1 ]] && return
    sleep 0.1
  done
  echo "bench-net: Xvfb :$1 did not start" >&2
  exit 1
}
host_display=$(free_display 60)
start_x "$host_display"
join_display=$(free_display $((host_display + 1)))
start_x "$join_display"

key() {  # display, keysym, hold in seconds
  DISPLAY=":$1" xdotool keydown "$2"
  sleep "$3"
  DISPLAY=":$1" xdotool keyup "$2"
}
wait_for() {  # file, text, seconds; nudges both programs with space meanwhile
  for _ in $(seq $(($3 * 2))); do
    grep -q "$2" "$1" && return 0
    key "$host_display" space 0.05
    key "$join_display" space 0.05
    sleep 0.4
  done
  echo "bench-net: \"$2\" never appeared in $1" >&2
  cat "$1" >&2
  exit 1
}

left_keys=(a d w x Shift_L)
right_keys=(Left Right Up Down Shift_R)
random_keys() {  # display, keys..., until the deadline
  local display=$1
  shift
  local keys=("$@")
  local end=$((SECONDS + play_seconds))
  while ((SECONDS < end)); do
    key "$display" "${keys[RANDOM % ${#keys[@]}]}" "0.$((RANDOM % 4 + 1))"
  done
}

run() {  # label, host port, joiner's port
  local label=$1 port=$2 join_port=$3
  (cd "$build" && exec env DISPLAY=":$host_display" SDL_AUDIODRIVER=dummy ./corvana --host "$port" \
    >"$work/$label-host.log" 2>&1) &
  pids+=($!)
  local host_pid=$!
  (cd "$build" && exec env DISPLAY=":$join_display" SDL_AUDIODRIVER=dummy \
    ./corvana --join "127.0.0.1:$join_port" >"$work/$label-join.log" 2>&1) &
  pids+=($!)
  local join_pid=$!
  # Escape cuts the intros short (and at the title leaves it); a spare one in the menu or the
  # waiting screen asks whether to exit, which "n" then answers.
  for _ in $(seq 10); do
    key "$host_display" Escape 0.1
    key "$join_display" Escape 0.1
    sleep 1.3
  done
  sleep 1
  key "$host_display" n 0.1
  key "$join_display" n 0.1
  sleep 1
  wait_for "$work/$label-host.log" "the other player has joined" 30
  sleep 1
  # "war days" up to 20, so that the match outlasts the run; then "start!".
  key "$host_display" Down 0.1; sleep 0.3
  key "$host_display" Down 0.1; sleep 0.3
  for _ in $(seq 15); do key "$host_display" Right 0.1; sleep 0.2; done
  key "$host_display" Down 0.1; sleep 0.3
  key "$host_display" Down 0.1; sleep 0.3
  key "$host_display" Return 0.15
  random_keys "$host_display" "${left_keys[@]}" &
  local host_keys=$!
  random_keys "$join_display" "${right_keys[@]}" &
  local join_keys=$!
  wait "$host_keys" "$join_keys"
  key "$join_display" Escape 0.2
  sleep 2
  wait_for "$work/$label-join.log" "network session:" 30
  wait_for "$work/$label-host.log" "network session:" 30
  echo "$label"
  echo "  host:   $(grep 'network session:' "$work/$label-host.log" | tail -1)"
  echo "  joiner: $(grep 'network session:' "$work/$label-join.log" | tail -1)"
  if grep -q "out of step" "$work/$label-host.log" "$work/$label-join.log"; then
    echo "  OUT OF STEP"
  fi
  kill "$host_pid" "$join_pid" 2>/dev/null || true
  wait "$host_pid" "$join_pid" 2>/dev/null || true
}

base=$((40000 + $$ % 10000))
[[ -n ${SKIP_LOOPBACK:-} ]] || run "loopback, no delay" "$base" "$base"
read -r -a relay_options <<<"${RELAY_OPTIONS:---delay 50 --loss 2}"
"$build/tools/relay/corvana-relay" --listen $((base + 2)) --to "127.0.0.1:$((base + 1))" \
  "${relay_options[@]}" --seconds $((play_seconds + 180)) >"$work/relay.log" 2>&1 &
pids+=($!)
run "relay, ${relay_options[*]}" $((base + 1)) $((base + 2))
