#!/usr/bin/env bash
# The checks that read the code instead of running it: formatting (.clang-format), every
# header compiling on its own, and clang-tidy (.clang-tidy) over the game, engine, platform
# layer, tools and fuzz entries. Needs a configured build folder for the compile commands
# (scripts/build.sh makes one).
#
#   scripts/lint.sh                 # all three
#   LINT_TIDY=0 scripts/lint.sh     # without clang-tidy (the slow one)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
jobs=$(nproc)
failed=0

echo "== clang-format"
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror; then
  failed=1
fi

echo "== every header compiles on its own"
# Headers are included as the sources include them (from the tree's root), with the flags
# the libraries build with; the test and benchmark paths only need to be defined.
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wshadow -Werror -I.
       -DCORVANA_PACK_PATH='""' -DCORVANA_BINARY_DIR='""' -DCORVANA_SOURCE_DIR='""')
read -r -a pkgflags <<<"$(pkg-config --cflags sdl2 SDL2_ttf cairo fontconfig)"
flags+=("${pkgflags[@]}")
# No flag holds a space, so the list travels to xargs' shells as one word-split variable.
export LINT_FLAGS="${flags[*]}" LINT_CXX=${CXX:-c++}
# shellcheck disable=SC2016 # expanded by the inner shell
if ! git ls-files '*.h' | xargs -P "$jobs" -I{} bash -c '
    printf "#include \"%s\"\n" "$1" | $LINT_CXX $LINT_FLAGS -x c++ - -o /dev/null ||
      { echo "$1 does not compile on its own"; exit 1; }' _ {}; then
  failed=1
fi

if [[ ${LINT_TIDY:-1} != 0 ]]; then
  echo "== clang-tidy"
  [[ -f $build/compile_commands.json ]] || BUILD_DIR=$build bash scripts/build.sh
  if ! run-clang-tidy -quiet -j "$jobs" -p "$build" \
      "$PWD/(engine|game|platform|server|tools|fuzz)/.*\\.cpp$" >"$build/tidy.log" 2>&1; then
    sed 's/\x1b\[[0-9;]*m//g' "$build/tidy.log" | grep -E "(warning|error):" | sort -u
    echo "clang-tidy: findings above, the whole output in $build/tidy.log"
    failed=1
  fi
fi
exit $failed
