#!/usr/bin/env python3
"""The recorder script of docs/api.md ("Recording the filtered data to a file"), extracted from the
document's code block, run as a reader would (Python without site packages, so with its standard
library only) against the running program on the generator's sine while the main window's page
grabs beside it. The CSV file must hold every sample: headed by the channel names, the sine
unbroken in every channel (no gap, no sample twice), as many samples as the time it ran, and its
last samples among the newest the program holds.

Usage: grab_script.py <Tavlix executable> <docs/api.md>   (under xvfb-run, in a network namespace of its own)"""

import csv
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.dont_write_bytecode = True
for area in ("startup", "web", "api_grab_program"):
    sys.path.insert(0, os.path.join(TESTS, area))
from grab_program import CHANNELS, GENERATOR, RATE, SETTINGS, breaks, http_call, start_generator  # noqa: E402
from startup_scenarios import (LOADED_MACHINE_S, Program, Scratch, check, failures, port_open,  # noqa: E402
                               wait_for, wait_for_main_window)
from x11_windows import Display  # noqa: E402

SECTION = "## Recording the filtered data to a file"
SECONDS = 20


def script_from(document):
    """The first Python code block of the section."""
    with open(document, encoding="utf-8") as f:
        text = f.read()
    check(SECTION in text, "the document has the section '%s'" % SECTION)
    section = text.split(SECTION, 1)[-1].split("\n## ", 1)[0]
    block = re.search(r"^```python\n(.*?)^```$", section, re.S | re.M)
    check(block is not None, "the section holds a Python code block")
    return block.group(1) if block else None


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], [[float(v) for v in row] for row in rows[1:]]


def check_file(path, started, ended):
    header, rows = read_csv(path)
    names = GENERATOR["GeneratorChannelNames"].split(",")
    check(header == names, "the file is headed by the channel names (%s)" % header)
    check(all(len(row) == CHANNELS for row in rows), "every row holds one value per channel")
    for channel in range(CHANNELS):
        found = breaks([row[channel] for row in rows])
        check(not found, "channel %d: %d samples without a gap or a repeat (breaks at %s)"
              % (channel, len(rows), found[:5]))
    # The grabs cover at least the time the script looped (less the last period), and at most the
    # time it ran and the storage time its first grab may take from before it started.
    least = (SECONDS - 1.5) * RATE
    most = (ended - started + 30) * RATE
    check(least <= len(rows) <= most, "%d samples for %d s of grabbing at %d Hz (%.0f to %.0f)"
          % (len(rows), SECONDS, RATE, least, most))
    # The program's newest 10 s (filtereddata takes nothing) hold the file's last samples.
    newest = http_call("filtereddata").get("data", [])
    tail = rows[-25:]
    held = [list(values) for values in zip(*newest)] if len(newest) == CHANNELS else []
    at = next((i for i in range(len(held) - len(tail) + 1)
               if all(abs(a - b) < 0.011 for r, h in zip(tail, held[i:]) for a, b in zip(r, h))), None)
    check(len(tail) == 25 and at is not None, "the file's last samples are among the newest the program holds")


def main():
    executable, document = sys.argv[1:3]
    script = script_from(document)
    if script is None:
        return 1
    display = Display()
    program = Program(executable, settings=SETTINGS)
    scratch = Scratch("tavlix-docs-grab-")
    try:
        up = wait_for(lambda: port_open(4336) and port_open(1336), LOADED_MACHINE_S)
        check(bool(up), "the program listens")
        window = wait_for_main_window(display, program)
        check(window is not None, "the main window opens (its page grabs beside the script)")
        if not up or window is None or not start_generator():
            return 1
        # The script's first grab takes the 10 s the program holds: past the filters' settling.
        time.sleep(15)
        path = os.path.join(scratch.path, "grab_to_csv.py")
        with open(path, "w", encoding="utf-8") as f:
            f.write(script)
        output = os.path.join(scratch.path, "samples.csv")
        print("-- the document's script grabs for %d s" % SECONDS, flush=True)
        started = time.monotonic()
        run = subprocess.run(["/usr/bin/python3", "-I", "-S", path, output, str(SECONDS)], capture_output=True,
                             text=True, timeout=SECONDS + LOADED_MACHINE_S)
        ended = time.monotonic()
        check(run.returncode == 0 and not run.stderr, "the script ends by itself, silently (%d: %s)"
              % (run.returncode, run.stderr[-2000:]))
        if os.path.exists(output):
            check_file(output, started, ended)
        else:
            check(False, "the script writes its file")
        check(http_call("close").get("result") is True and program.finish(LOADED_MACHINE_S) == 0, "the program closes")
    finally:
        if failures:
            print(program.output()[-4000:], flush=True)
        program.cleanup()
        scratch.remove()
    print("checks: %d failed" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
