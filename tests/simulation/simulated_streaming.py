#!/usr/bin/env python3
"""The program as a user runs it without a radio (run by CTest under xvfb-run): a scenario file
named by TAVLIX_BLE_SIMULATION puts a simulated headset, or belt, in range; as the favourite
device it is started after the search and must then stream for 30 s without a disconnect.

Usage: simulated_streaming.py <Tavlix executable>"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "startup"))
from startup_scenarios import Program, check, failures, running_siblings, wait_for  # noqa: E402

STREAM_SECONDS = 30
DEVICES = [("headset", "Korvantis-8 (5A1E)"), ("belt", "FL2 (B0B1)")]
SETTINGS = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><FavoriteDevice>%s</FavoriteDevice>"
            "</KorvantisSettings>\n")


def start(executable, environment, settings):
    """The program past its check for other copies of itself: other checkouts on this machine
    start theirs at any time, and a copy that starts meanwhile stops this one at its warning."""
    for _ in range(5):
        if wait_for(lambda: not running_siblings(), 300, 1) is None:
            break
        program = Program(executable, environment, settings)
        if wait_for(lambda: "START DEVICE SEARCH" in program.output(), 60, 0.5):
            return program
        print("stopped by another copy of the program (%s); once more" % ", ".join(running_siblings()),
              flush=True)
        program.cleanup()
    return None


def streams(executable, kind, name):
    print("-- simulated %s as the favourite device" % kind, flush=True)
    scenario = os.path.join(SOURCE, "tests", "fixtures", "simulation", kind + ".json")
    program = start(executable, {"TAVLIX_BLE_SIMULATION": scenario}, SETTINGS % name)
    check(program is not None, "the program starts")
    if program is None:
        return
    try:
        started = wait_for(lambda: "Dev started" in program.output(), 90, 0.5)
        check(started, "the %s is found, connected and started" % kind)
        if not started:
            print(program.output(), flush=True)
            return
        time.sleep(STREAM_SECONDS)
        output = program.output()
        check(program.process.poll() is None, "the program still runs")
        check("Timers cannot be started from another thread" not in output,
              "every timer of the simulated world runs on its thread")
        check("KORVANTIS DISCONNECTED" not in output and "RESTART DEVICE" not in output,
              "the %s streams for %d s without a disconnect" % (kind, STREAM_SECONDS))
        check(output.count("Dev started") == 1 and output.count("START DEVICE SEARCH") == 1,
              "one search and one start, no reconnection")
        check("WRONG DATA RATE" not in output, "the data come at the device's rate")
        if failures:
            print(output, flush=True)
    finally:
        program.cleanup()


def main():
    executable = sys.argv[1]
    for kind, name in DEVICES:
        streams(executable, kind, name)
    print("%d failure(s)" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
