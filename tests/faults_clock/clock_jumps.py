#!/usr/bin/env python3
"""The wall clock set forward and back under the running program (run by CTest under xvfb-run),
as a time server's step or a resume from sleep does it: libfaketime moves the program's wall
clock by an offset read from a file, and leaves its monotonic clock alone. The generator records
meanwhile; the record must hold the time that really passed, not the jump, and annotations made
after the clock went back must be written. The times written into the record (the KVD table's
timestamps, the spectrum file's record times, the log's stamps) rise with its data, and the log
notes each step of the wall clock. A sign-in after the clock went back is not barred as
"too fast".

Usage: clock_jumps.py <Tavlix executable>"""

import csv
import datetime
import json
import os
import struct
import subprocess
import sys
import time

import mne

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "startup"))
from startup_scenarios import Scratch, check, failures, generator_program, wait_for  # noqa: E402

HTTP = "http://127.0.0.1:4336"
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
HOUR = 3600


def curl(path):
    done = subprocess.run(["curl", "-s", "--max-time", "60", HTTP + path], capture_output=True)
    try:
        return json.loads(done.stdout.decode("utf-8"))
    except ValueError:
        return {}


def program_clock_offset():
    """How far the program's wall clock is from ours, in seconds: every reply carries its time."""
    stamp = curl("/version").get("time")
    if not stamp:
        return None
    theirs = datetime.datetime.strptime(stamp, "%Y.%m.%d-%H.%M.%S.%f")
    return (theirs - datetime.datetime.now()).total_seconds()


def set_clock(offset_file, seconds):
    """Moves the program's wall clock to `seconds` from the real time and waits until it shows."""
    with open(offset_file, "w") as f:
        f.write("%+d\n" % seconds)
    shown = wait_for(lambda: (lambda o: o is not None and abs(o - seconds) < 60)(program_clock_offset()), 60, 0.2)
    check(bool(shown), "the program's clock is %+d s off" % seconds)


def generator_runs():
    # The favourite generator starts after its countdown; until then a device command is refused.
    reply = curl("/pauserecord")
    return reply.get("command") == "pauserecord" and "error" not in reply


def recorded_seconds():
    return curl("/currentdeviceinfo").get("recordDuration", -1)


def wait_recorded(seconds):
    return wait_for(lambda: recorded_seconds() >= seconds, 60, 0.2)


def rising(what, stamps, elapsed, longest=None):
    """The stamps (ms) rise with the data: no step back, none longer than `longest` ms (rows that
    come every block or second), and together no longer than the record took."""
    steps = [b - a for a, b in zip(stamps, stamps[1:])]
    check(len(stamps) >= 3 and min(steps) >= 0 and (longest is None or max(steps) <= longest)
          and stamps[-1] - stamps[0] <= (elapsed + 2) * 1000,
          "%s: %d times rise with the record (steps %s to %s ms, %.1f s in all)"
          % (what, len(stamps), min(steps, default=None), max(steps, default=None),
             (stamps[-1] - stamps[0]) / 1000.0 if stamps else 0))


def record_times(folder, elapsed):
    with open(os.path.join(folder, "jumps.kvd"), newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f.read().splitlines(), delimiter=";"))
    rising("the KVD table's timestamp column", [int(row[0]) for row in rows[1:]], elapsed, 3000)

    with open(os.path.join(folder, "jumps.spectrum"), "rb") as f:
        data = f.read()
    count, channels, values, length = struct.unpack(">iiiI", data[4:20])
    record = 8 + channels * values * 2
    times = [struct.unpack(">q", data[at:at + 8])[0] for at in range(20 + length, len(data), record)]
    check(len(times) == count, "the spectrum file holds its %d records" % count)
    rising("the spectrum file's record times", times, elapsed, 3000)

    with open(os.path.join(folder, "jumps.log"), encoding="utf-8") as f:
        lines = [line.split("\t") for line in f.read().splitlines()]
    rising("the log's stamps", [int(line[0]) for line in lines], elapsed)
    changes = [int(line[2].split()[0]) for line in lines if line[1] == "WallClockChanged"]
    check(len(changes) == 2 and abs(changes[0] - HOUR * 1000) < 60000 and abs(changes[1] + 2 * HOUR * 1000) < 60000,
          "the log notes the hour forward and the two back: %s" % changes)


def main():
    executable = sys.argv[1]
    folder = Scratch("tavlix-clock-")
    offset_file = os.path.join(folder.path, "offset")
    with open(offset_file, "w") as f:
        f.write("+0\n")
    # The offset is read again every second; the monotonic clock stays the machine's.
    environment = {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": offset_file, "FAKETIME_CACHE_DURATION": "1",
                   "FAKETIME_DONT_FAKE_MONOTONIC": "1", "FAKETIME_ONLY_CMDS": "Tavlix"}
    program = generator_program(executable, environment)
    try:
        running = wait_for(generator_runs, 90, 0.5)
        check(bool(running), "the generator runs")
        if not running:
            return
        check(curl("/setsettings?key=RecordSpectrumsFile&value=true").get("result") is True, "spectrum file on")
        started = time.monotonic()
        start = curl("/startrecord?path=jumps")
        check(start.get("result") is True, "a record starts: %s" % start)
        check(bool(wait_recorded(2)), "the record counts its first seconds")
        first = curl("/usermanage?action=login&email=a%40b.c&password=p")
        check(first.get("error") != "ERROR_TOO_FAST", "a first sign-in is not too fast: %s" % first)

        set_clock(offset_file, HOUR)
        check(recorded_seconds() < time.monotonic() - started + 2,
              "the record did not take the hour forward as recorded time (%s s)" % recorded_seconds())
        forward = curl("/addedfannotation?text=forward")
        check(forward.get("result") is True, "an annotation after the clock went forward is written: %s" % forward)
        check(bool(wait_recorded(4)), "the record goes on")

        set_clock(offset_file, -HOUR)
        back = curl("/addedfannotation?text=back")
        check(back.get("result") is True, "an annotation after the clock went back is written: %s" % back)
        # The record runs on until its whole seconds hold both annotations.
        check(bool(wait_recorded(max(6, back.get("pos", 0) // 1000 + 2))), "the record goes on after the clock went back")
        again = curl("/usermanage?action=login&email=a%40b.c&password=p")
        check(again.get("error") != "ERROR_TOO_FAST", "a sign-in seconds later is not too fast: %s" % again)

        stop = curl("/stoprecord")
        elapsed = time.monotonic() - started
        check(stop.get("result") is True, "the record stops")
        path = os.path.join(program.data, "jumps.edf")
        raw = mne.io.read_raw_edf(path, preload=False, verbose="error")
        seconds = raw.n_times / raw.info["sfreq"]
        check(5 <= seconds <= elapsed + 1, "the file holds the %.1f s that passed, not the jumps (%.1f s)"
              % (elapsed, seconds))
        notes = {note["description"]: note["onset"] for note in raw.annotations}
        check("forward" in notes and "back" in notes, "both annotations are in the file: %s" % sorted(notes))
        if "forward" in notes and "back" in notes:
            check(0 <= notes["forward"] < notes["back"] <= seconds,
                  "on the signal, in the order they were made (%.2f s, %.2f s)" % (notes["forward"], notes["back"]))
        record_times(program.data, elapsed)
    finally:
        if failures:
            print(program.output()[-4000:], flush=True)
        program.cleanup()
        folder.remove()
        print("%d failure(s)" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
