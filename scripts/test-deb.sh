#!/usr/bin/env bash
# Builds the Debian packages (with lintian, see build-deb.sh), installs them on this machine
# with apt, checks the installed game, then purges them and checks that the machine is as it
# was: the same packages and the same files under /usr, /etc and /var/games.
#
#   bash scripts/test-deb.sh [OUT_DIR]      # needs root (or sudo)
#   bash scripts/test-deb.sh --debs DIR     # the packages build-deb.sh left in DIR
#
# The installed game is started from an unrelated folder with the menu entry's command under
# SDL's dummy drivers; it passes once it has read its pack several times (the asset loading)
# and is still running a few seconds later. The manual page must show the keys. The match
# server (corvana-server) is started on a free port without systemd, must say where it
# listens and stop cleanly on SIGTERM; its manual page must show its options.
# Read whole before it runs (braces), so that editing the file during a build is safe.
{
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

for tool in strace man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "test-deb.sh: $tool is missing (bash scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/corvana-test-deb.XXXXXX")
installed=false
# shellcheck disable=SC2317 # called by the trap
cleanup() {
  if [[ $installed == true ]]; then
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 purge -y -qq corvana corvana-data corvana-server >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if [[ ${1:-} == --debs ]]; then
  out_dir=${2:?test-deb.sh: --debs needs the folder with the packages}
else
  out_dir=${1:-$work/debs}
  bash scripts/build-deb.sh "$out_dir"
fi
out_dir=$(cd "$out_dir" && pwd)
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
game_deb="$out_dir/corvana_${version}_${arch}.deb"
data_deb="$out_dir/corvana-data_${version}_all.deb"
server_deb="$out_dir/corvana-server_${version}_${arch}.deb"
# apt reads local packages as its own unprivileged user.
chmod a+rx "$work" "$out_dir"
chmod a+r "$game_deb" "$data_deb" "$server_deb"

fail() {
  echo "test-deb.sh: $*" >&2
  exit 1
}

# What the machine looks like before.
snapshot() {
  dpkg-query -W -f='${binary:Package} ${Version}\n' | LC_ALL=C sort >"$1.packages"
  local dirs=(/usr /etc)
  [[ -d /var/games ]] && dirs+=(/var/games)
  find "${dirs[@]}" -xdev | LC_ALL=C sort >"$1.files"
}
snapshot "$work/before"

echo
echo "Installing $game_deb, $data_deb and $server_deb"
installed=true
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$game_deb" "$data_deb" "$server_deb"
[[ $(dpkg-query -W -f='${Version}' corvana) == "$version" ]] || fail "corvana $version is not installed"
[[ $(dpkg-query -W -f='${Version}' corvana-server) == "$version" ]] || fail "corvana-server $version is not installed"
owned=$(dpkg -L corvana corvana-data corvana-server)

# The menu entry's command exists and is the packaged launcher.
desktop=/usr/share/applications/corvana.desktop
[[ -f $desktop ]] || fail "no menu entry $desktop"
exec_line=$(grep -m 1 '^Exec=' "$desktop") || fail "no Exec line in $desktop"
exec_line=${exec_line#Exec=}
read -r -a command <<<"$exec_line"
resolved=$(command -v "${command[0]}") || fail "the menu entry's command '${command[0]}' is not on the PATH"
grep -qx "$resolved" <<<"$owned" || fail "the menu entry's command resolves to $resolved, which no package owns"

# Started from an unrelated folder, it must find and read its pack and keep running.
echo "Starting '$exec_line' from $work/elsewhere"
mkdir -p "$work/elsewhere"
(
  cd "$work/elsewhere"
  exec env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    strace -f -qq -e trace=openat,open -e status=successful -o "$work/trace.log" \
    "${command[@]}" >"$work/game.out" 2>"$work/game.err"
) &
tracer=$!
pack_reads() { grep -c 'Corvana\.dat", O_RDONLY' "$work/trace.log" 2>/dev/null || true; }
# The launcher execs the game, so the first process in the trace is the game itself.
game_pid() { awk 'NR == 1 { print $1 }' "$work/trace.log" 2>/dev/null || true; }
read_pack=false
for _ in $(seq 1 600); do # 60 s at most
  kill -0 "$tracer" 2>/dev/null || break
  if [[ $(pack_reads) -ge 3 ]]; then
    read_pack=true
    break
  fi
  sleep 0.1
done
game=$(game_pid)
running=false
if [[ $read_pack == true ]]; then
  sleep 3 # a fatal error (a bad asset, no display) ends the program at once
  if kill -0 "$game" 2>/dev/null; then
    running=true
    binary=$(readlink "/proc/$game/exe" || true)
  fi
fi
# SIGKILL: the game would answer a polite signal with its exit question.
if [[ -n $game ]]; then
  kill -KILL "$game" 2>/dev/null || true
else
  kill -KILL "$tracer" 2>/dev/null || true
fi
status=0
{ wait "$tracer" || status=$?; } 2>/dev/null # no job report of the kill
if [[ $read_pack != true || $running != true ]]; then
  echo "--- standard error:" >&2
  cat "$work/game.err" >&2
  echo "--- files it opened (last 20):" >&2
  tail -n 20 "$work/trace.log" >&2 || true
  fail "the installed game did not start with its pack (read it $(pack_reads) times, exit $status)"
fi
grep -qx "$binary" <<<"$owned" || fail "the running game is $binary, which no package owns"
pack=$(grep -o -m 1 '"[^"]*Corvana\.dat"' "$work/trace.log")
echo "$binary read its pack ($pack, $(pack_reads) times) and was still running after 3 s."
[[ $("$resolved" --version) == *"$version"* ]] || fail "corvana --version does not name $version"

# The pack tool reads the installed pack.
installed_pack=$(grep -m 1 '/Corvana\.dat$' <<<"$owned") || fail "no package holds Corvana.dat"
pack_tool=$(dirname "$resolved")/corvana-pack
listing=$("$pack_tool" list "$installed_pack") || fail "$pack_tool cannot list $installed_pack"
entries=$(grep -c . <<<"$listing" || true)
[[ $entries -gt 0 ]] || fail "$pack_tool lists nothing in $installed_pack"
echo "corvana-pack lists $entries files in $installed_pack."

# The manual page shows the keys.
manual=$(MANWIDTH=100 man -P cat 6 corvana 2>/dev/null | col -b) || fail "man 6 corvana shows nothing"
for text in KEYS "Left player" "Right player" "Left Shift" "Right Shift" "Keypad 4" Escape; do
  grep -q "$text" <<<"$manual" || fail "man 6 corvana does not show '$text'"
done
echo "man 6 corvana shows the keys."

# The match server, started by hand as systemd would (where there is no systemd), on a
# free port: it says where it listens, and a SIGTERM ends it with its counters.
server=/usr/sbin/corvana-server
grep -qx "$server" <<<"$owned" || fail "no package holds $server"
[[ $("$server" --version) == "corvana-server $version" ]] || fail "corvana-server --version does not name $version"
"$server" --port 0 --stats-every 0 2>"$work/server.log" &
server_pid=$!
listening=false
for _ in $(seq 1 50); do # 5 s at most
  if grep -q "listening on UDP port" "$work/server.log"; then
    listening=true
    break
  fi
  sleep 0.1
done
kill -TERM "$server_pid" 2>/dev/null || true
server_status=0
wait "$server_pid" || server_status=$?
cat "$work/server.log"
[[ $listening == true ]] || fail "the installed corvana-server did not start listening"
[[ $server_status == 0 ]] || fail "corvana-server ended with $server_status on SIGTERM"
grep -q "^counters: rooms 0" "$work/server.log" || fail "corvana-server wrote no counters when it stopped"
[[ -f /lib/systemd/system/corvana-server.service || -f /usr/lib/systemd/system/corvana-server.service ]] ||
  fail "no systemd unit for corvana-server"
manual=$(MANWIDTH=100 man -P cat 8 corvana-server 2>/dev/null | col -b) || fail "man 8 corvana-server shows nothing"
for text in --port --max-rooms --max-relays --relay-limit-mb SIGUSR1 COUNTERS; do
  grep -q -- "$text" <<<"$manual" || fail "man 8 corvana-server does not show '$text'"
done
echo "corvana-server listens, stops on SIGTERM, and man 8 corvana-server shows its options."

echo
echo "Purging"
new_packages=$(comm -13 <(cut -d' ' -f1 "$work/before.packages") \
  <(dpkg-query -W -f='${binary:Package}\n' | LC_ALL=C sort))
# shellcheck disable=SC2086 # one package name per word
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 purge -y -qq $new_packages
installed=false
snapshot "$work/after"
for path in $owned; do
  [[ $path == /. ]] && continue
  # /lib and /bin are links into /usr here, and the snapshot lists the /usr side.
  if [[ -e $path ]] && ! grep -qxF "$(readlink -f "$path")" "$work/before.files"; then
    fail "$path is left behind"
  fi
done
diff -u "$work/before.packages" "$work/after.packages" || fail "the installed packages differ from before"
diff -u "$work/before.files" "$work/after.files" || fail "files under /usr, /etc or /var/games differ from before"
echo "Purged: packages and files are as they were before."
exit
}
