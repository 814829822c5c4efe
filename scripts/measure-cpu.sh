#!/usr/bin/env bash
# What a minute of play costs the machine under a window system: starts Xvfb at the given
# size with a window manager (openbox), plays a minute of computer against computer in the
# real game on the sdl back end (bench_pacing, sound through SDL's dummy driver), and prints
# the game's and the X server's CPU seconds over that minute and the game's peak memory.
#   scripts/measure-cpu.sh [WIDTHxHEIGHT] [fullscreen|window]
# Defaults: 1280x960 fullscreen. "window" switches to a window (F11) and sizes it to
# 640 x 480, so the page is shown at its own size. The first 10 s (start-up, loading) are left
# out; the minute after them is measured. BUILD_DIR picks the build folder (default build);
# MEASURE_SECONDS the length of the measured stretch (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-1280x960}
mode=${2:-fullscreen}
build=${BUILD_DIR:-build}
seconds=${MEASURE_SECONDS:-60}
warmup=10
[[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || { echo "size must look like 1280x960" >&2; exit 2; }
[[ "$mode" == fullscreen || "$mode" == window ]] || { echo "mode: fullscreen or window" >&2; exit 2; }
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
cmake --build "$build" --target bench_pacing >/dev/null
bench="$PWD/$build/bench/bench_pacing"

# A free display: neither its lock nor its socket exists.
display=
for ((n = 300 + $$ % 50; n < 600; ++n)); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
    display=$n
    break
  fi
done
[[ -n "$display" ]] || { echo "no free X display" >&2; exit 1; }

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.1
done
[[ -e /tmp/.X11-unix/X$display ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
openbox >/dev/null 2>&1 &
pids+=("$!")
sleep 1

log=$(mktemp)
CORVANA_PACING_SECONDS=$((warmup + seconds + 5)) SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  "$bench" >"$log" 2>&1 &
game=$!
pids+=("$game")

# CPU seconds (user + system) a process has used so far.
cpu() {
  awk -v tck="$(getconf CLK_TCK)" '{ split($0, a, ") "); split(a[2], f, " ");
                                     printf "%.3f", (f[12] + f[13]) / tck }' "/proc/$1/stat"
}

if [[ "$mode" == window ]]; then
  window=$(xdotool search --sync --name '^Corvana!$' | head -1)
  sleep 2
  xdotool windowfocus --sync "$window" key F11 2>/dev/null || xdotool key F11
  sleep 1
  xdotool windowsize "$window" 640 480
  sleep 1
  xdotool getwindowgeometry "$window" | grep -q 'Geometry: 640x480' ||
    { echo "the window is not 640 x 480" >&2; exit 1; }
fi

sleep "$warmup"
kill -0 "$game" 2>/dev/null || { echo "the game ended early:" >&2; cat "$log" >&2; exit 1; }
game0=$(cpu "$game")
x0=$(cpu "$xvfb")
sleep "$seconds"
game1=$(cpu "$game")
x1=$(cpu "$xvfb")
rss=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$game/status")
wait "$game" || true

per_minute() { awk -v a="$1" -v b="$2" -v s="$seconds" 'BEGIN { printf "%.2f", (b - a) * 60 / s }'; }
echo "screen ${size}, ${mode}, ${seconds} s of computer against computer"
echo "game CPU s/min:     $(per_minute "$game0" "$game1")"
echo "X server CPU s/min: $(per_minute "$x0" "$x1")"
echo "game peak RSS MB:   $rss"
echo "load average:       $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "frame intervals:    $(grep -Eo '\b(median_ms|p99_ms)=[0-9.]+' "$log" | tr '\n' ' ' || true)"
rm -f "$log"
