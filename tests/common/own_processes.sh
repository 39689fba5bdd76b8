#!/usr/bin/env bash
# Runs a command in a process namespace of its own where the machine allows it (root and unshare),
# so that the program's check for a running copy of itself sees only the copies this test starts,
# not those of other checkouts tested on the same machine. Elsewhere the command runs as it is.
# A shell stays the namespace's first process: that process ignores signals it has no handler
# for, which would break the start-up handshake of xvfb-run.
set -euo pipefail
if [ "$(id -u)" -eq 0 ] && unshare -p -f --mount-proc true 2>/dev/null; then
  exec unshare -p -f --mount-proc bash -c '"$@"; exit $?' own_processes "$@"
fi
exec "$@"
