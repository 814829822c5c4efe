#!/usr/bin/env bash
# Network play on this machine, measured: two programs, each in its own Xvfb, play one long
# match against each other with random key presses on both sides, first directly over
# loopback, then through corvana-relay with 50 ms each way and 2 % loss. Each program prints
# a one-line summary at the end of a network match (frames, input delay, round trip, stalls,
# frame interval median and p99, bytes each way); this script prints both sides' lines and
# then the two runs' figures side by side.
#
# With BY_CODE=1 the two find each other by match code through corvana-server instead, in
# network namespaces behind routers that masquerade as home routers do (as tests/netns
# builds them): once with port-keeping routers on both sides, so that the match goes
# directly, and once with a router that takes a new port for every destination on the
# joiner's side, so that it goes through the server's relay. Comparing the two shows what
# the relay costs. That needs root, ip and nft (without them it says so and skips); every
# namespace it made is removed at the end, also when it fails.
#
#   bash scripts/bench-net.sh            # three minutes per run
#   PLAY_SECONDS=30 bash scripts/bench-net.sh
#   RELAY_OPTIONS="--delay 50 --loss 0" bash scripts/bench-net.sh   # other conditions
#   SKIP_LOOPBACK=1 bash scripts/bench-net.sh   # the relay run only
#   KEEP_WORK=1 bash scripts/bench-net.sh       # keep both programs' logs (the path is printed)
#   sudo BY_CODE=1 bash scripts/bench-net.sh    # by code: direct, then relayed (two minutes each)
#
# Needs a built tree (build/, or $BUILD_DIR), Xvfb and xdotool. Traffic stays on loopback or
# inside the namespaces the script made.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${BUILD_DIR:-build}" && pwd)
by_code=${BY_CODE:-}
if [[ -n $by_code ]]; then
  play_seconds=${PLAY_SECONDS:-120}
else
  play_seconds=${PLAY_SECONDS:-180}
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "bench-net: $tool is needed" >&2; exit 2; }
done
if [[ -n $by_code ]]; then
  if ((EUID != 0)); then
    echo "bench-net: by code needs root for network namespaces; skipped"
    exit 0
  fi
  for tool in ip nft; do
    command -v "$tool" >/dev/null || { echo "bench-net: by code needs $tool; skipped"; exit 0; }
  done
  [[ -x "$build/corvana" && -x "$build/corvana-server" ]] ||
    { echo "bench-net: build corvana and corvana-server first" >&2; exit 2; }
else
  [[ -x "$build/corvana" && -x "$build/tools/relay/corvana-relay" ]] ||
    { echo "bench-net: build corvana and corvana-relay first" >&2; exit 2; }
fi

# shellcheck source=scripts/xvfb.sh
source scripts/xvfb.sh
scratch bench-net
mkdir -p "$work/home/.config"
made=()  # namespaces, in the order made
cleanup() {
  scratch_cleanup
  local i
  for ((i = ${#made[@]} - 1; i >= 0; i--)); do ip netns del "${made[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

host_display=$(free_display 60)
start_x "$host_display"
join_display=$(free_display $((host_display + 1)))
start_x "$join_display"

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

# The game on `display`, in namespace `ns` ("" for this one), writing to `log`; its process
# id in `started`. Its settings come from a folder of the run's own, not the player's.
start_game() {  # display, namespace, log, arguments...
  local display=$1 ns=$2 log=$3
  shift 3
  local inside=()
  [[ -z $ns ]] || inside=(ip netns exec "$ns")
  (cd "$build" && exec "${inside[@]}" env DISPLAY=":$display" SDL_AUDIODRIVER=dummy \
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" ./corvana "$@" >"$log" 2>&1) &
  started=$!
  pids+=("$started")
}

labels=()
# One match. The host's and the joiner's namespaces and arguments come in host_ns, host_args,
# join_ns and join_args; in the joiner's, "CODE" stands for the match code the host says.
run() {  # label, the connection it should take ("" for any)
  local label=$1 expected=$2
  labels+=("$label")
  start_game "$host_display" "$host_ns" "$work/$label-host.log" "${host_args[@]}"
  local host_pid=$started
  local args=("${join_args[@]}")
  if [[ " ${args[*]} " == *" CODE "* ]]; then
    local code="" i
    for _ in $(seq 100); do
      code=$(sed -n 's/.*match code \([A-Z]\{3\}-[A-Z]\{3\}\).*/\1/p' "$work/$label-host.log" | head -1)
      [[ -z $code ]] || break
      sleep 0.1
    done
    [[ -n $code ]] || { echo "bench-net: the host said no match code" >&2; cat "$work/$label-host.log" >&2; exit 1; }
    for i in "${!args[@]}"; do [[ ${args[i]} != CODE ]] || args[i]=$code; done
  fi
  start_game "$join_display" "$join_ns" "$work/$label-join.log" "${args[@]}"
  local join_pid=$started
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
  local began=$SECONDS
  key "$host_display" Return 0.15
  random_keys "$host_display" "${left_keys[@]}" &
  local host_keys=$!
  random_keys "$join_display" "${right_keys[@]}" &
  local join_keys=$!
  pids+=("$host_keys" "$join_keys")
  wait "$host_keys" "$join_keys"
  key "$join_display" Escape 0.2
  echo $((SECONDS - began)) >"$work/$label.seconds"
  sleep 2
  wait_for "$work/$label-join.log" "network session:" 30
  wait_for "$work/$label-host.log" "network session:" 30
  grep 'network session:' "$work/$label-host.log" | tail -1 >"$work/$label-host.summary"
  grep 'network session:' "$work/$label-join.log" | tail -1 >"$work/$label-join.summary"
  echo "$label (load: $(uptime | sed 's/.*load average: //'))"
  echo "  host:   $(cat "$work/$label-host.summary")"
  echo "  joiner: $(cat "$work/$label-join.summary")"
  if grep -q "out of step" "$work/$label-host.log" "$work/$label-join.log"; then
    echo "  OUT OF STEP"
  fi
  local side
  for side in host join; do
    if [[ -n $expected ]] && ! grep -q ", connection $expected\$" "$work/$label-$side.summary"; then
      echo "  $side: NOT CONNECTED $expected"
    fi
  done
  kill "$host_pid" "$join_pid" 2>/dev/null || true
  wait "$host_pid" "$join_pid" 2>/dev/null || true
}

# One figure out of a summary line: the first group of `pattern`, or "-".
figure() {  # summary, pattern
  if [[ $1 =~ $2 ]]; then echo "${BASH_REMATCH[1]}"; else echo "-"; fi
}
per_second() {  # figure, seconds
  if [[ $1 == - ]]; then echo "-"; else echo $(($1 / $2)); fi
}
# The runs' figures side by side, a column for each side of each run.
compare() {
  local label side line seconds
  local -a heads=() delay=() rtt=() stalls=() wait=() median=() p99=() rate=() udp=() way=()
  for label in "${labels[@]}"; do
    seconds=$(cat "$work/$label.seconds")
    for side in host join; do
      line=$(cat "$work/$label-$side.summary")
      heads+=("${label%%,*} $side")
      delay+=("$(figure "$line" 'input delay ([0-9]+)') / $(figure "$line" 'at most ([0-9]+)')")
      rtt+=("$(figure "$line" 'round trip ([0-9]+)')")
      stalls+=("$(figure "$line" '([0-9]+) stalls')")
      wait+=("$(figure "$line" 'longest wait ([0-9]+)')")
      median+=("$(figure "$line" 'frame interval median ([0-9]+)')")
      p99+=("$(figure "$line" ', p99 ([0-9]+)')")
      rate+=("$(per_second "$(figure "$line" 'wait [0-9]+ ms\), ([0-9]+) bytes sent')" "$seconds")")
      udp+=("$(per_second "$(figure "$line" 'UDP ([0-9]+) bytes sent')" "$seconds")")
      way+=("$(figure "$line" 'connection (.*)$')")
    done
  done
  row() { printf '%-24s' "$1"; shift; printf '%16s' "$@"; echo; }
  echo
  row "" "${heads[@]}"
  row "input delay / at most" "${delay[@]}"
  row "round trip, ms" "${rtt[@]}"
  row "stalls" "${stalls[@]}"
  row "longest wait, ms" "${wait[@]}"
  row "frame interval p50, ms" "${median[@]}"
  row "frame interval p99, ms" "${p99[@]}"
  row "game bytes/s sent" "${rate[@]}"
  row "UDP bytes/s sent" "${udp[@]}"
  row "connection" "${way[@]}"
}

# The namespaces of tests/netns, built the same way: "pub" routes between the server's
# "srv" (203.0.113.1) and routers ra, rb and rc, each masquerading its home; rc takes a
# random port for every new destination, so that no punch gets through it. a1, b1 and c1
# live behind ra, rb and rc.
homes() {
  local p="cvbn$$-" layout name home host r h
  ns() { echo "$p$1"; }
  for name in pub srv ra rb rc a1 b1 c1; do
    ip netns add "$(ns "$name")"
    made+=("$(ns "$name")")
    ip -n "$(ns "$name")" link set lo up
  done
  ip netns exec "$(ns pub)" sysctl -qw net.ipv4.ip_forward=1
  ip link add name eth netns "$(ns srv)" type veth peer name srv netns "$(ns pub)"
  ip -n "$(ns pub)" addr add 203.0.113.254/24 dev srv
  ip -n "$(ns pub)" link set srv up
  ip -n "$(ns srv)" addr add 203.0.113.1/24 dev eth
  ip -n "$(ns srv)" link set eth up
  ip -n "$(ns srv)" route add default via 203.0.113.254
  for layout in 1:ra:a1 2:rb:b1 3:rc:c1; do
    IFS=: read -r home name host <<<"$layout"
    r=$(ns "$name")
    h=$(ns "$host")
    ip link add name wan netns "$r" type veth peer name "$name" netns "$(ns pub)"
    ip -n "$(ns pub)" addr add "198.51.100.$((4 * home + 1))/30" dev "$name"
    ip -n "$(ns pub)" link set "$name" up
    ip -n "$r" addr add "198.51.100.$((4 * home + 2))/30" dev wan
    ip -n "$r" link set wan up
    ip -n "$r" route add default via "198.51.100.$((4 * home + 1))"
    ip -n "$r" link add name lan type bridge
    ip -n "$r" addr add "10.0.$home.1/24" dev lan
    ip -n "$r" link set lan up
    ip netns exec "$r" sysctl -qw net.ipv4.ip_forward=1
    ip netns exec "$r" nft add table ip nat
    ip netns exec "$r" nft add chain ip nat post '{ type nat hook postrouting priority srcnat; }'
    if ((home == 3)); then
      ip netns exec "$r" nft add rule ip nat post oifname wan masquerade fully-random
    else
      ip netns exec "$r" nft add rule ip nat post oifname wan masquerade
    fi
    ip link add name eth netns "$h" type veth peer name "$host" netns "$r"
    ip -n "$r" link set "$host" master lan up
    ip -n "$h" addr add "10.0.$home.2/24" dev eth
    ip -n "$h" link set eth up
    ip -n "$h" route add default via "10.0.$home.1"
  done
}

echo "bench-net: load at the start: $(uptime | sed 's/.*load average: //')"
if [[ -n $by_code ]]; then
  homes
  (cd "$build" && exec ip netns exec "cvbn$$-srv" ./corvana-server --stats-every 0 \
    >"$work/server.log" 2>&1) &
  pids+=($!)
  for _ in $(seq 50); do
    grep -q corvana-server "$work/server.log" && break
    sleep 0.1
  done
  host_ns="cvbn$$-a1"
  host_args=(--host --server 203.0.113.1)
  join_args=(--join CODE --server 203.0.113.1)
  join_ns="cvbn$$-b1"
  run "direct, by code" direct
  join_ns="cvbn$$-c1"
  run "relay, by code" relay
else
  base=$((40000 + $$ % 10000))
  host_ns="" join_ns=""
  if [[ -z ${SKIP_LOOPBACK:-} ]]; then
    host_args=(--host "$base")
    join_args=(--join "127.0.0.1:$base")
    run "loopback, no delay" ""
  fi
  read -r -a relay_options <<<"${RELAY_OPTIONS:---delay 50 --loss 2}"
  "$build/tools/relay/corvana-relay" --listen $((base + 2)) --to "127.0.0.1:$((base + 1))" \
    "${relay_options[@]}" --seconds $((play_seconds + 180)) >"$work/relay.log" 2>&1 &
  pids+=($!)
  host_args=(--host $((base + 1)))
  join_args=(--join "127.0.0.1:$((base + 2))")
  run "relay, ${relay_options[*]}" ""
fi
compare
echo "bench-net: load at the end: $(uptime | sed 's/.*load average: //')"
