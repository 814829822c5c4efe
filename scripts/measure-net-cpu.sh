#!/usr/bin/env bash
# What a network game costs the machine next to a local one: the game's CPU seconds per
# minute (the run time of all its threads, /proc/PID/task/*/schedstat, to the nanosecond:
# the tick-sampled user and system times of /proc/PID/stat are too coarse for a program that
# runs a few per cent of the time) and its wake-ups per second (voluntary context switches
# of all its threads, /proc/PID/task/*/status), for four stretches:
#   local menu      one program idle in its menu
#   network lobby   a host idle in its menu and a joiner on its waiting screen, connected
#   local match     a match of two humans pressing nothing
#   network match   the same over loopback between the host and the joiner
#
#   bash scripts/measure-net-cpu.sh                  # 30 s per stretch
#   MEASURE_SECONDS=60 bash scripts/measure-net-cpu.sh
#
# Needs a built tree (build/, or $BUILD_DIR), Xvfb and xdotool. Loopback only. Each program
# runs in its own Xvfb with SDL's dummy sound driver.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD_DIR:-build}" && pwd)
seconds=${MEASURE_SECONDS:-30}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "measure-net-cpu: $tool is needed" >&2; exit 2; }
done
[[ -x "$build/corvana" ]] || { echo "measure-net-cpu: build corvana first" >&2; exit 2; }

work=$(mktemp -d /tmp/corvana-net-cpu-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
first=$(free_display 210)
start_x "$first"
second=$(free_display $((first + 1)))
start_x "$second"

key() {  # display, keysym
  DISPLAY=":$1" xdotool keydown "$2"
  sleep 0.1
  DISPLAY=":$1" xdotool keyup "$2"
}
# Escape cuts the intros short; a spare one in the menu asks whether to exit, which "n"
# answers.
past_intro() {  # displays...
  for _ in $(seq 10); do
    for d in "$@"; do key "$d" Escape; done
    sleep 1.3
  done
  sleep 1
  for d in "$@"; do key "$d" n; done
  sleep 2
}
# From the menu: "war days" up to 20, so that the match outlasts the stretch; then "start!".
start_match() {  # display
  key "$1" Down; sleep 0.3
  key "$1" Down; sleep 0.3
  for _ in $(seq 15); do key "$1" Right; sleep 0.2; done
  key "$1" Down; sleep 0.3
  key "$1" Down; sleep 0.3
  key "$1" Return
  sleep 5
}
game() {  # label, display, arguments...
  local label=$1 display=$2
  shift 2
  (cd "$build" && exec env DISPLAY=":$display" SDL_AUDIODRIVER=dummy ./corvana "$@" \
    >"$work/$label.log" 2>&1) &
  pids+=($!)
  last=$!
}
# CPU seconds so far, and voluntary context switches of every thread.
sample() {
  local cpu switches
  cpu=$(cat /proc/"$1"/task/*/schedstat 2>/dev/null |
    awk '{ ns += $1 } END { printf "%.4f", ns / 1e9 }')
  switches=$(cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s }')
  echo "$cpu $switches"
}
measure() {  # label, pids...
  local label=$1
  shift
  local before=() after=() p
  for p in "$@"; do before+=("$(sample "$p")"); done
  sleep "$seconds"
  for p in "$@"; do after+=("$(sample "$p")"); done
  local i
  for i in "${!before[@]}"; do
    read -r c0 w0 <<<"${before[i]}"
    read -r c1 w1 <<<"${after[i]}"
    awk -v l="$label" -v n="$((i + 1))" -v c0="$c0" -v c1="$c1" -v w0="$w0" -v w1="$w1" \
      -v s="$seconds" 'BEGIN { printf "%-16s program %d: %5.2f CPU s/min, %5.0f wake-ups/s\n",
                                      l, n, (c1 - c0) * 60 / s, (w1 - w0) / s }'
  done
}

game local "$first"
local_pid=$last
past_intro "$first"
measure "local menu" "$local_pid"
start_match "$first"
measure "local match" "$local_pid"
kill "$local_pid" 2>/dev/null || true

port=$((40000 + $$ % 10000))
game host "$first" --host "$port"
host_pid=$last
game join "$second" --join "127.0.0.1:$port"
join_pid=$last
past_intro "$first" "$second"
grep -q "the other player has joined" "$work/host.log" ||
  { echo "measure-net-cpu: the joiner did not connect" >&2; cat "$work"/*.log >&2; exit 1; }
measure "network lobby" "$host_pid" "$join_pid"
start_match "$first"
measure "network match" "$host_pid" "$join_pid"
grep -q "lost\|out of step" "$work/host.log" "$work/join.log" &&
  { echo "measure-net-cpu: the session broke off:" >&2; cat "$work"/*.log >&2; exit 1; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
