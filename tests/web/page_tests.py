#!/usr/bin/env python3
"""Runs a file of page cases in Chromium: the built archive unpacked and served on 127.0.0.1:4336, the
maker stand-in of tests/stubs as the frames' service.

Usage: page_tests.py <http.zip> <cases .js> [more arguments for the cases]
(TAVLIX_BROWSER_MODULES names playwright-core's node_modules)"""

import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import ServicesStandIn  # noqa: E402


def main():
    scratch = tempfile.mkdtemp(prefix="tavlix-web-")
    services = ServicesStandIn(os.path.join(scratch, "requests.jsonl"))
    try:
        folder = os.path.join(scratch, "http")
        zipfile.ZipFile(sys.argv[1]).extractall(folder)
        run = subprocess.run(["node", sys.argv[2], folder, "http://127.0.0.1:%d" % services.port] + sys.argv[3:],
                             timeout=500)
        return run.returncode
    finally:
        services.stop()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
