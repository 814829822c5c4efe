#!/usr/bin/env bash
# Builds the Debian packages corvana and corvana-data from this checkout, checks them with
# lintian and prints where they are with their sha256 sums.
#
#   bash scripts/build-deb.sh [--twice] [OUT_DIR]
#
# OUT_DIR (or $CORVANA_DEB_DIR) defaults to ../corvana-deb beside the checkout. The build
# runs on a copy of the checkout's files (tracked and new, not ignored ones) in a scratch
# folder, so the checkout stays clean. --twice builds a second time in another scratch
# folder (without running the tests again: they leave no trace in the packages) and fails
# unless both give byte-identical .deb files. SOURCE_DATE_EPOCH defaults
# to the date of the newest debian/changelog entry; DEB_BUILD_OPTIONS=nocheck skips the
# test suite.
# Read whole before it runs (braces), so that editing the file during a build is safe.
{
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

twice=false
out_dir=${CORVANA_DEB_DIR:-}
for arg in "$@"; do
  case "$arg" in
    --twice) twice=true ;;
    -h | --help)
      sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "build-deb.sh: unknown option $arg" >&2
      exit 2
      ;;
    *) out_dir=$arg ;;
  esac
done
out_dir=${out_dir:-$(dirname "$root")/corvana-deb}

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$@"
}

# The packaging tools first, then whatever debian/control asks for that is missing.
tools=()
for p in dpkg-dev debhelper lintian; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || tools+=("$p")
done
updated=false
if [[ ${#tools[@]} -gt 0 ]]; then
  echo "Installing: ${tools[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  updated=true
  apt_install "${tools[@]}"
fi
if ! dpkg-checkbuilddeps >/dev/null 2>&1; then
  echo "Installing the build dependencies in debian/control"
  [[ $updated == true ]] || "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 build-dep -y -qq --no-install-recommends ./
fi

version=$(dpkg-parsechangelog -S Version)
project_version=$(sed -n 's/^project(Corvana VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
if [[ ${version%-*} != "$project_version" ]]; then
  echo "build-deb.sh: debian/changelog names $version, CMakeLists.txt's project() $project_version" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -S Timestamp)}
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvana-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Copies the checkout's files into $1/corvana-$version and builds there; the packages end
# up in $1.
build_in() {
  local src=$1/corvana-$version
  mkdir -p "$src"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z --cached --others --exclude-standard |
      (cd "$root" && while IFS= read -r -d '' f; do [[ -e "$f" ]] && printf '%s\0' "$f"; done) |
      tar -C "$root" --null -T - -cf - | tar -C "$src" -xf -
  else
    tar -C "$root" --exclude='./build' --exclude='./build-*' --exclude='./obj-*' \
      --exclude='./debian/.debhelper' --exclude='./debian/tmp' -cf - . | tar -C "$src" -xf -
  fi
  (cd "$src" && dpkg-buildpackage -us -uc -b)
}

build_in "$scratch/first"
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
debs=()
for f in "$scratch"/first/*.deb "$scratch"/first/*.ddeb; do
  [[ -e "$f" ]] || continue
  cp "$f" "$out_dir/"
  debs+=("$out_dir/$(basename "$f")")
done
changes=$(ls "$scratch"/first/*.changes)
cp "$scratch"/first/*.changes "$scratch"/first/*.buildinfo "$out_dir/"

echo
echo "lintian:"
lintian --fail-on error,warning --info --display-experimental "$out_dir/$(basename "$changes")"

if [[ $twice == true ]]; then
  echo
  echo "Building a second time to compare"
  DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck" build_in "$scratch/second"
  for f in "${debs[@]}"; do
    other="$scratch/second/$(basename "$f")"
    if ! cmp -s "$f" "$other"; then
      mkdir -p "$out_dir/second"
      cp "$other" "$out_dir/second/"
      echo "build-deb.sh: $(basename "$f") differs between two builds of the same sources" >&2
      echo "  (diffoscope $f $out_dir/second/$(basename "$f") shows where)" >&2
      exit 1
    fi
  done
  echo "Both builds gave identical packages."
fi

echo
echo "Packages in $out_dir (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH):"
(cd "$out_dir" && sha256sum "${debs[@]##*/}")
exit
}
