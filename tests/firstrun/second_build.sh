#!/usr/bin/env bash
# A build with nothing changed does no work: neither a second scripts/build nor a build after
# CMake has configured the folder again (no file may be rewritten with the same content).
# Usage: second_build.sh <source folder> <build folder>
set -euo pipefail
source_dir=$1
export BUILD_DIR=$2 JOBS=2
CMAKE_ARGS=$(cat "$BUILD_DIR/.cmake-args" 2>/dev/null || true)
export CMAKE_ARGS

# Whatever the folder held, this brings it up to date.
"$source_dir/scripts/build" >/dev/null

failures=0
expect_no_work() {
  if grep -q "ninja: no work to do" <<<"$2"; then
    echo "ok   $1"
  else
    echo "FAIL $1:"
    echo "$2"
    failures=$((failures + 1))
  fi
}

cache_before=$(stat -c %Y "$BUILD_DIR/CMakeCache.txt")
expect_no_work "a second scripts/build does no work" "$("$source_dir/scripts/build" 2>&1)"
if [ "$(stat -c %Y "$BUILD_DIR/CMakeCache.txt")" = "$cache_before" ]; then
  echo "ok   a second scripts/build does not configure again"
else
  echo "FAIL a second scripts/build configured again"
  failures=$((failures + 1))
fi

# shellcheck disable=SC2086
cmake -S "$source_dir" -B "$BUILD_DIR" ${CMAKE_ARGS} >/dev/null
expect_no_work "a build after configuring again does no work" "$(cmake --build "$BUILD_DIR" -j "$JOBS" 2>&1)"
exit $((failures > 0))
