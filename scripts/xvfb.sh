# shellcheck shell=bash
# Virtual X servers for the scripts that play real programs in windows (sourced, not run).
# The caller keeps the servers' process ids in its array `pids` and kills them on exit.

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
