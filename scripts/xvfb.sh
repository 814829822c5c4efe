# shellcheck shell=bash
# Virtual X servers for the scripts that play real programs in windows (sourced, not run):
# a scratch folder whose programs end with the script, free displays, servers, key presses.
# The servers' process ids go to the caller's array `pids`, which `scratch` sets up.

# A scratch folder in $work, and $pids for the programs the script starts: when the script
# ends they are killed and the folder removed (kept, and named, with KEEP_WORK=1). $1 names
# the script in the folder's name. A script with more to undo calls scratch_cleanup from an
# exit trap of its own.
scratch() {
  work=$(mktemp -d "/tmp/corvana-$1-XXXXXX")
  pids=()
  trap scratch_cleanup EXIT
}
scratch_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [[ -n ${KEEP_WORK:-} ]]; then
    echo "$(basename "$0" .sh): logs kept in $work"
  else
    rm -rf "$work"
  fi
}

# A display nobody uses, from $1 on.
free_display() {
  local n
  for n in $(seq "$1" 299); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      echo "$n"
      return
    fi
  done
  echo "$(basename "$0" .sh): no free X display" >&2
  exit 1
}

# Starts Xvfb on display $1 and waits (five seconds at most) for its socket.
start_x() {
  Xvfb ":$1" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$1 ]] && return
    sleep 0.1
  done
  echo "$(basename "$0" .sh): Xvfb :$1 did not start" >&2
  exit 1
}

# Holds a key down on display $1: keysym $2, for $3 seconds.
key() {
  DISPLAY=":$1" xdotool keydown "$2"
  sleep "$3"
  DISPLAY=":$1" xdotool keyup "$2"
}
