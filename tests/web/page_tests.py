#!/usr/bin/env python3
"""Runs a file of page cases in Chromium: the built archive unpacked and served on 127.0.0.1:4336, the
maker stand-in of tests/stubs as the frames' service.

Usage: page_tests.py <http.zip> <cases .js> [more arguments for the cases]
(TAVLIX_BROWSER_MODULES names playwright-core's node_modules)"""

import os
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import Scratch, ServicesStandIn  # noqa: E402


def main():
    scratch = Scratch("tavlix-web-")
    services = ServicesStandIn(os.path.join(scratch.path, "requests.jsonl"))
    code = None
    try:
        folder = os.path.join(scratch.path, "http")
        zipfile.ZipFile(sys.argv[1]).extractall(folder)
        code = subprocess.run(["node", sys.argv[2], folder, "http://127.0.0.1:%d" % services.port] + sys.argv[3:],
                              timeout=500).returncode
        return code
    finally:
        services.stop()
        # The cases' own checks are not counted here: their exit code tells whether they failed.
        scratch.remove(failed=code != 0)


if __name__ == "__main__":
    sys.exit(main())
