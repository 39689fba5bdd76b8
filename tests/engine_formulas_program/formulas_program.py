#!/usr/bin/env python3
"""Formulas that never end (a loop, a text doubled without end) beside a plain one, set over the
API while a device streams: the runaway ones are switched off with their reasons, the plain one
keeps its value, WebSocket round trips stay short, the program's memory stays where it was, and
the device streams and records on. Once on the signal generator at 64 channels and 1000 Hz, once
on the simulated 16-channel belt.

Usage: formulas_program.py <Tavlix executable> [generator|belt]   (under xvfb-run, in a network namespace of its own)"""

import json
import os
import sys
import time

import mne
import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(TESTS, "startup"))
from startup_scenarios import (SANITIZER_BUILD, Program, call, check, failures, generator_options, passes,  # noqa: E402
                               port_open, resident_bytes, running_siblings, wait_for)

HTTP_PORT = 4336
WS_PORT = 1336
MEASURED_SECONDS = 20
RECORD_SECONDS = 30
ROUND_TRIP_LIMIT = 0.1
MEMORY_LIMIT = 100 << 20

# name, formula, what the log says of it (None: it keeps working)
FORMULAS = [
    ("runaway", "while (true) {}", "stopped after"),
    ("doubling", "var s = 'x'; for (;;) s += s; 1", ("stopped after", "out of memory")),
    ("plain", "6 * 7", None),
]

BELT_SETTINGS = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><FavoriteDevice>FL2 (B0B1)</FavoriteDevice>"
                 "</KorvantisSettings>\n")


def connect():
    return websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=60)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def run(program, device, channels, rate):
    check(bool(wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 90)), "%s: the program listens" % device)
    client = connect() if not failures else None
    streams = client and wait_for(lambda: call(client, "bci").get("result") is True, 120, 0.5)
    check(bool(streams), "%s: the device streams" % device)
    if not streams:
        return
    time.sleep(3)
    pid = program.process.pid
    before = resident_bytes(pid)

    definitions = "\n".join(json.dumps({"type": "Math", "name": name, "color": "#c30", "func": formula})
                            for name, formula, _ in FORMULAS)
    check(call(client, "setsettings", key="CustomAlgorithms", value=definitions).get("result") is True,
          "%s: the formulas are set" % device)
    started = time.monotonic()
    record = call(client, "startrecord", path="formulas")
    check(record.get("result") is True, "%s: a record starts (%s)" % (device, record.get("error", "")))
    time.sleep(1)

    trips, peak = [], before
    end = time.monotonic() + MEASURED_SECONDS
    while time.monotonic() < end:
        sent = time.monotonic()
        call(client, "version")
        trips.append(time.monotonic() - sent)
        peak = max(peak, resident_bytes(pid))
        time.sleep(0.02)
    p99 = percentile(trips, 0.99)
    figures = ("%s: %d version round trips, 99th percentile %.1f ms, longest %.1f ms"
               % (device, len(trips), 1000 * p99, 1000 * max(trips)),
               "%s: the program's memory grew by at most %.1f MiB (from %.1f MiB)"
               % (device, (peak - before) / 2**20, before / 2**20))
    if SANITIZER_BUILD:
        print("\n".join(figures), flush=True)
    else:
        check(p99 < ROUND_TRIP_LIMIT, figures[0])
        check(peak - before < MEMORY_LIMIT, figures[1])

    values = call(client, "bci")
    check(values.get("plain") == 42, "%s: the plain formula reads 42 (%s)" % (device, values.get("plain")))
    output = program.output()
    for name, formula, reasons in FORMULAS:
        lines = [line for line in output.splitlines() if 'Formula of "%s" switched off' % name in line]
        if reasons is None:
            check(not lines, "%s: %s is not switched off" % (device, name))
            continue
        reasons = reasons if isinstance(reasons, tuple) else (reasons,)
        check(len(lines) == 1 and any(reason in lines[0] for reason in reasons) and lines[0].endswith(formula),
              "%s: %s is switched off once, with its reason: %s" % (device, name, lines[:2]))
        check(values.get(name) == 0, "%s: %s reads 0 (%s)" % (device, name, values.get(name)))

    time.sleep(max(0.0, started + RECORD_SECONDS + 1.5 - time.monotonic()))
    stop = call(client, "stoprecord")
    check(stop.get("result") is True, "%s: the record stops (%s)" % (device, stop.get("error", "")))
    raw = mne.io.read_raw_edf(os.path.join(program.data, "formulas.edf"), preload=False, verbose="error")
    rate = rate or int(raw.info["sfreq"])
    seconds = raw.n_times / raw.info["sfreq"]
    check(len(raw.ch_names) == channels and raw.info["sfreq"] == rate and raw.n_times % rate == 0
          and RECORD_SECONDS <= seconds <= RECORD_SECONDS + 2,
          "%s: the record holds %g whole seconds of %d channels at %g Hz"
          % (device, seconds, len(raw.ch_names), raw.info["sfreq"]))

    output = program.output()
    check("KORVANTIS DISCONNECTED" not in output and "RESTART DEVICE" not in output and "WRONG DATA RATE" not in output,
          "%s: the device never dropped" % device)
    check(call(client, "close").get("result") is True, "%s: close answers" % device)
    check(program.finish(60) == 0, "%s: the program closes" % device)


def start(executable, options):
    """The program past its check for other copies of itself: other checkouts on this machine
    start theirs at any time, and a copy that starts meanwhile stops this one at its warning."""
    for _ in range(5):
        if wait_for(lambda: not running_siblings(), 300, 1) is None:
            break
        program = Program(executable, **options)
        if wait_for(lambda: "START DEVICE SEARCH" in program.output(), 60, 0.5):
            return program
        print("stopped by another copy of the program (%s); once more" % ", ".join(running_siblings()), flush=True)
        program.cleanup()
    return None


def main():
    executable = sys.argv[1]
    runs = [("generator", generator_options(executable, 64, 1000), 64, 1000),
            ("belt", dict(settings=BELT_SETTINGS, environment={"TAVLIX_BLE_SIMULATION": os.path.join(
                TESTS, "fixtures", "simulation", "belt.json")}), 16, None)]
    chosen = sys.argv[2:]
    for device, options, channels, rate in runs:
        if chosen and device not in chosen:
            continue
        print("-- %s" % device, flush=True)
        program = start(executable, options)
        if program is None:
            check(False, "%s: the program starts" % device)
            break
        try:
            run(program, device, channels, rate)
        finally:
            if failures:
                print(program.output()[-6000:], flush=True)
            program.cleanup()
        if failures:
            break
    print("checks: %d passed, %d failed" % (len(passes), len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
