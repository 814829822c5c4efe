#!/usr/bin/env bash
# Watching on this machine, measured: a host and a joiner, each in its own Xvfb, play a match
# with random key presses on both sides over loopback, first alone, then watched by WATCHERS
# programs (each in its own Xvfb): all but one from the start, the last one starting
# LATE_SECONDS into the match and catching up. Prints the players' summary lines of both runs
# (input delay, frame interval p99, bytes sent: the difference is what the watchers cost),
# each watcher's last line and the late one's "caught up" line (frames played and the time
# it took; a frame is 38 ms of real time).
#
#   bash scripts/bench-watch.sh                    # 60 s per run, 8 watchers
#   PLAY_SECONDS=30 WATCHERS=4 bash scripts/bench-watch.sh
#   KEEP_WORK=1 bash scripts/bench-watch.sh        # keep the logs (the path is printed)
#
# Needs a built tree (build/, or $BUILD_DIR), Xvfb and xdotool. Loopback only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD_DIR:-build}" && pwd)
play_seconds=${PLAY_SECONDS:-60}
watchers=${WATCHERS:-8}
((watchers >= 1)) || { echo "bench-watch: WATCHERS is at least 1" >&2; exit 2; }
late_seconds=${LATE_SECONDS:-$((play_seconds / 2))}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "bench-watch: $tool is needed" >&2; exit 2; }
done
[[ -x "$build/corvana" ]] || { echo "bench-watch: build corvana first" >&2; exit 2; }

# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
scratch bench-watch
displays=()
next=160
for _ in $(seq $((watchers + 3))); do
  d=$(free_display "$next")
  start_x "$d"
  displays+=("$d")
  next=$((d + 1))
done
host_display=${displays[0]}
join_display=${displays[1]}

wait_for() {  # file, text, seconds; nudges both players with space meanwhile
  for _ in $(seq $(($3 * 2))); do
    grep -q "$2" "$1" && return 0
    key "$host_display" space 0.05
    key "$join_display" space 0.05
    sleep 0.4
  done
  echo "bench-watch: \"$2\" never appeared in $1" >&2
  cat "$1" >&2
  exit 1
}
random_keys() {  # display, keys..., until the deadline
  local display=$1
  shift
  local keys=("$@")
  local end=$((SECONDS + play_seconds))
  while ((SECONDS < end)); do
    key "$display" "${keys[RANDOM % ${#keys[@]}]}" "0.$((RANDOM % 4 + 1))"
  done
}
game() {  # display, log, arguments...
  local display=$1 log=$2
  shift 2
  (cd "$build" && exec env DISPLAY=":$display" SDL_AUDIODRIVER=dummy ./corvana "$@" >"$log" 2>&1) &
  pids+=($!)
  games+=($!)
}
# Escape through a watcher's intro until it watches (in a match Escape would stop it).
through_intro() {  # display, log
  for _ in $(seq 40); do
    grep -q "watching a match" "$2" && return 0
    key "$1" Escape 0.1
    sleep 0.7
  done
}

run() {  # label, port, watchers
  local label=$1 port=$2 count=$3
  game "$host_display" "$work/$label-host.log" --host "$port"
  game "$join_display" "$work/$label-join.log" --join "127.0.0.1:$port"
  for i in $(seq "$count"); do
    game "${displays[$((i + 1))]}" "$work/$label-watch$i.log" --watch "127.0.0.1:$port"
  done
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
  key "$host_display" Down 0.1; sleep 0.3
  key "$host_display" Down 0.1; sleep 0.3
  for _ in $(seq 15); do key "$host_display" Right 0.1; sleep 0.2; done
  key "$host_display" Down 0.1; sleep 0.3
  key "$host_display" Down 0.1; sleep 0.3
  key "$host_display" Return 0.15
  for i in $(seq "$count"); do
    through_intro "${displays[$((i + 1))]}" "$work/$label-watch$i.log" &
  done
  random_keys "$host_display" a d w x Shift_L &
  local host_keys=$!
  random_keys "$join_display" Left Right Up Down Shift_R &
  local join_keys=$!
  if [[ $label == watched ]]; then
    sleep "$late_seconds"
    local late=${displays[$((watchers + 2))]}
    game "$late" "$work/$label-late.log" --watch "127.0.0.1:$port"
    through_intro "$late" "$work/$label-late.log"
  fi
  wait "$host_keys" "$join_keys"
  key "$join_display" Escape 0.2
  sleep 2
  wait_for "$work/$label-join.log" "network session:" 30
  wait_for "$work/$label-host.log" "network session:" 30
  sleep 3
  echo "$label"
  echo "  host:   $(grep 'network session:' "$work/$label-host.log" | tail -1)"
  echo "  joiner: $(grep 'network session:' "$work/$label-join.log" | tail -1)"
  for log in "$work/$label"-watch*.log "$work/$label"-late.log; do
    [[ -e $log ]] || continue
    echo "  $(basename "$log" .log): $(grep -E 'watched a match|caught up' "$log" | tr '\n' ' ')"
  done
  if grep -q "out of step" "$work/$label"-*.log; then
    echo "  OUT OF STEP"
  fi
  for pid in "${games[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${games[@]}" 2>/dev/null || true
  games=()
}

games=()
base=$((40000 + $$ % 10000))
run "alone" "$base" 0
run "watched" $((base + 1)) $((watchers - 1))
