#!/usr/bin/env python3
"""The system asks the program to end with a signal during a record from the generator (run by
CTest under xvfb-run): SIGTERM as at a log-out, SIGHUP as when its terminal closes, SIGINT as
Ctrl+C sends it, and a log-out's SIGTERM and SIGHUP repeated. The program ends as on its own close, with exit code 0 and the record finished
(no part left for the next start, the EDF+ file's header counting its data). A signal the program
was started to ignore, as `nohup` starts it, leaves it recording. And Ctrl+C in the terminal of
`scripts/run` without a display, which starts a virtual one: the signal reaches the whole
foreground group, yet the record is finished, the script ends with 0, and the display ends with
the program; it ends too when the program fails at its start.

Usage: close_by_signal.py <Tavlix executable> <source folder> <build folder>"""

import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "startup"))
from startup_scenarios import (GENERATOR_DEVICES, GENERATOR_SETTINGS, Program, Scratch, api_get,  # noqa: E402
                               api_listening, check, failures, generator_program, wait_for)

RECORD = "signalled"


def finished_edf_seconds(path):
    """The seconds an EDF+ file says it holds, when its header's record count matches its size
    (a record left unfinished has -1 there), else None."""
    with open(path, "rb") as f:
        header = f.read(256)
        signals = int(header[252:256])
        header += f.read(256 * signals)
    records = int(header[236:244])
    duration = float(header[244:252])
    samples = [int(header[256 + 216 * signals + 8 * k:][:8]) for k in range(signals)]
    if records < 0 or os.path.getsize(path) != 256 * (signals + 1) + records * 2 * sum(samples):
        return None
    return records * duration


def record_for_a_while(program, what):
    """Starts a record once the generator runs, and lets it run for 3.5 s of data."""
    running = wait_for(lambda: api_listening() and api_get("/currentdeviceinfo").get("result") is True, 600)
    check(bool(running), "%s: the generator runs" % what)
    if not running:
        print(program.output()[-3000:], flush=True)
        return False
    started = api_get("/startrecord?path=" + RECORD).get("result") is True
    check(started, "%s: the record starts" % what)
    recorded = wait_for(lambda: api_get("/currentdeviceinfo").get("recordDuration", 0) >= 3.5, 60)
    check(bool(recorded), "%s: the record reaches 3.5 s" % what)
    return started and bool(recorded)


def expect_a_finished_record(program, what, code, signal_number):
    check(code == 0, "%s: the program ends with exit code 0 (%s)" % (what, code))
    check("The system asked the program to end (%s): closing" % signal.Signals(signal_number).name
          in program.output(), "%s: the console says why it closes" % what)
    names = sorted(os.listdir(program.data))
    check(RECORD + ".edf" in names and not any(n.endswith(".part") for n in names),
          "%s: the record is finished, no part left (%s)" % (what, names))
    if RECORD + ".edf" in names:
        seconds = finished_edf_seconds(os.path.join(program.data, RECORD + ".edf"))
        check(seconds is not None and seconds >= 3, "%s: the EDF+ file holds its %s s whole" % (what, seconds))
    if code != 0:
        print(program.output()[-3000:], flush=True)


def signal_during_record(executable, what, signals, ignored_at_start):
    print("-- " + what, flush=True)
    signal_number = signals[0]
    # As `nohup` starts a program: the signal ignored before the program runs.
    ignoring = ["sh", "-c", "trap '' %d; exec \"$0\"" % signal_number, executable] if ignored_at_start else None
    program = generator_program(executable, command=ignoring)
    try:
        if not record_for_a_while(program, what):
            return
        for k, number in enumerate(signals):
            if k:
                time.sleep(0.05)  # each one handled: signals of one kind sent together arrive as one
            program.process.send_signal(number)
        if ignored_at_start:
            time.sleep(1)
            check(api_get("/currentdeviceinfo").get("isRecording") is True,
                  "%s: the program goes on recording (%s)" % (what, program.process.poll()))
            check(api_get("/close").get("result") is True, "%s: the close is sent" % what)
            check(program.finish(60) == 0, "%s: the API's close ends it" % what)
            return
        expect_a_finished_record(program, what, program.finish(60), signal_number)
    finally:
        program.cleanup()


def display_runs(scratch):
    """Whether the X server that scripts/run started runs: the one whose cookie file lies in the
    run's temporary folder. (A connection would be a client, whose end makes a server started with
    -terminate end.)"""
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                arguments = f.read().split(b"\0")
        except OSError:
            continue
        if arguments[0].endswith(b"Xvfb") and any(a.startswith(scratch.encode()) for a in arguments):
            return True
    return False


def expect_the_display_gone(scratch, what):
    """After scripts/run: its X server has ended and its temporary files are gone."""
    check(bool(wait_for(lambda: not display_runs(scratch), 10)), "%s: the virtual display has ended" % what)
    check(os.listdir(scratch) == [], "%s: no temporary file left (%s)" % (what, os.listdir(scratch)))


def run_without_display(source, build, scratch, environment, settings):
    """scripts/run started as from a terminal without a display, its temporary files in `scratch`."""
    # The build folder's own CMake options, so that scripts/run keeps them.
    stamp = os.path.join(build, ".cmake-args")
    options = open(stamp).read() if os.path.exists(stamp) else ""
    environment = dict(environment, BUILD_DIR=build, CMAKE_ARGS=options, JOBS="3", DISPLAY=None, XAUTHORITY=None,
                       TMPDIR=scratch)
    return Program(None, environment, settings=settings, command=["bash", "-c", "cd %s && scripts/run" % source])


def ctrl_c_in_run_without_display(source, build):
    what = "Ctrl+C in the terminal of scripts/run without a display"
    print("-- " + what, flush=True)
    folder = Scratch("tavlix-run-")
    scratch = folder.path
    program = run_without_display(source, build, scratch, {}, GENERATOR_SETTINGS)
    try:
        with open(os.path.join(program.data, "VirtualDevices.xml"), "w", encoding="utf-8") as f:
            f.write(GENERATOR_DEVICES)
        if not record_for_a_while(program, what):
            return
        check(display_runs(scratch), "%s: the virtual display runs" % what)
        # A terminal's Ctrl+C goes to every process of its foreground group.
        os.killpg(program.process.pid, signal.SIGINT)
        expect_a_finished_record(program, what, program.finish(60), signal.SIGINT)
        expect_the_display_gone(scratch, what)
    finally:
        program.cleanup()
        folder.remove()


def run_without_display_whose_program_fails(source, build):
    what = "scripts/run without a display, the program unable to start"
    print("-- " + what, flush=True)
    folder = Scratch("tavlix-run-")
    scratch = folder.path
    # No such platform plugin: the program ends before it opens a window.
    program = run_without_display(source, build, scratch, {"QT_QPA_PLATFORM": "none-such"}, None)
    try:
        code = program.finish(600)
        check(code not in (0, None), "%s: the script fails (%s)" % (what, code))
        check("starting in a virtual one" in program.output(), "%s: the virtual display was started" % what)
        expect_the_display_gone(scratch, what)
    finally:
        program.cleanup()
        folder.remove()


CASES = [
    ("SIGTERM during a record", [signal.SIGTERM], False),
    ("SIGHUP during a record", [signal.SIGHUP], False),
    ("SIGINT during a record", [signal.SIGINT], False),
    # A log-out may send SIGTERM and SIGHUP, and the terminal's shell SIGHUP once more.
    ("SIGTERM, SIGHUP and SIGHUP again during a record", [signal.SIGTERM, signal.SIGHUP, signal.SIGHUP], False),
    ("SIGHUP during a record, ignored since the start", [signal.SIGHUP], True),
]


def main():
    executable, source, build = sys.argv[1:4]
    for what, signals, ignored_at_start in CASES:
        signal_during_record(executable, what, signals, ignored_at_start)
    ctrl_c_in_run_without_display(source, build)
    run_without_display_whose_program_fails(source, build)
    print("%d failure(s)" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
