#!/usr/bin/env bash
# A first build that cannot reach the npm registry stops with one message that names the packages
# it could not fetch and says that the same command retries; with the registry back the same
# command installs them and builds the web interface, nothing deleted in between; a third build
# then does no work. Runs in a fresh build folder of its own; the registry is a local stand-in
# serving the tarballs that the given (complete) build folder has in its npm caches.
# Usage: offline_build.sh <source folder> <complete build folder> <python>
set -euo pipefail
source_dir=$1 complete=$2 python=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tavlix-offline.XXXXXX")
registry_pid=
cleanup() {
  [ -n "$registry_pid" ] && kill "$registry_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
build=$work/build
web_lock=$source_dir/resources/web-packages/package-lock.json
browser_lock=$source_dir/tests/browser/package-lock.json
web_stamp=$build/resources/web-packages/installed.stamp
browser_stamp=$build/tests/browser/packages/installed.stamp

failures=0
check() { # <what> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
# CMake wraps its messages: the text is searched with every run of blanks and line breaks as one space.
flat() { tr -s ' \n' '  ' <<<"$1"; }
contains() { grep -qF -- "$2" <<<"$(flat "$1")"; }
lacks() { ! grep -qiF -- "$2" <<<"$(flat "$1")"; }

cmake -S "$source_dir" -B "$build" -G Ninja >/dev/null
same_command() { cmake --build "$build" --target web_archive browser_packages 2>&1; }

echo "-- no registry to reach"
export npm_config_fetch_retries=0 # no backing off before giving up; the outcome is the same
export npm_config_registry=http://127.0.0.1:9/ # nothing listens there
status=0
output=$(same_command) || status=$?
check "the build fails" test "$status" -ne 0
check "with one message saying what could not be fetched" test "$(flat "$output" | grep -o "could not be fetched" | wc -l)" -eq 1
for package in $("$python" -c 'import json, sys
print(" ".join(p[len("node_modules/"):] for p in json.load(open(sys.argv[1]))["packages"] if p))' "$web_lock"); do
  check "the message names $package" contains "$output" "$package"
done
check "the message names the registry" contains "$output" "http://127.0.0.1:9/"
check "the message says the same command retries" contains "$output" "Running the same command again retries"
check "nothing claims the web interface can do without them" lacks "$output" "goes without"
check "no stamp claims the web packages are installed" test ! -e "$web_stamp"
check "the browser-test packages were not tried after that failure" test ! -e "$browser_stamp"
[ "$failures" -eq 0 ] || echo "$output"

echo "-- the registry back"
exec {registry_out}< <(exec "$python" "$here/npm_registry.py" --lock "$web_lock" --lock "$browser_lock" \
  --cache "$complete/resources/web-packages/npm-cache" --cache "$complete/tests/browser/packages/npm-cache")
registry_pid=$!
read -r -u "$registry_out" port
export npm_config_registry=http://127.0.0.1:$port/
status=0
output=$(same_command) || status=$?
check "the same command now succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || echo "$output"
check "the web packages are installed" test -e "$web_stamp"
check "the browser-test packages are installed" test -e "$build/tests/browser/packages/node_modules/playwright-core/package.json" -a -e "$browser_stamp"
check "the web interface archive holds the packages' files" "$python" -c 'import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
sys.exit(not {"lib/jquery.min.js", "lib/jquery-ui.min.js", "lib/hammer.min.js"} <= set(names)
         or not any(n.startswith("fonts/fira-sans-condensed-") for n in names))' "$build/resources/http/http.zip"
check "a third build does no work" contains "$(same_command)" "ninja: no work to do"
exit $((failures > 0))
