#!/usr/bin/env python3
"""Two copies of the program started by one user at the same moment (run by CTest under
xvfb-run): exactly one runs (its API answers), the other says that the program is already running
and ends or waits on that message; the one that runs then ends normally when asked to close. A
third copy started while one runs is refused with the message window, as before.

Usage: two_at_once.py <Tavlix executable>"""

import http.client
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "startup"))
from startup_scenarios import API_PORT, Program, api_listening, check, failures, main_window, wait_for  # noqa: E402
from x11_windows import Display  # noqa: E402

ALREADY_RUNNING = "Cannot start because this app is already running:"
TRIALS = 3


def api_version():
    """The program's version over the HTTP API, or None while it does not answer."""
    if not api_listening():
        return None
    connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=30)
    try:
        connection.request("GET", "/version")
        reply = json.loads(connection.getresponse().read())
        return reply if reply.get("result") is True else None
    except (OSError, ValueError):
        return None
    finally:
        connection.close()


def close_over_api():
    connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=30)
    try:
        connection.request("GET", "/close")
        return json.loads(connection.getresponse().read()).get("result") is True
    finally:
        connection.close()


def same_user(first):
    """The environment that makes a second program share the first one's home and runtime folder."""
    runtime = os.path.join(first.scratch, "runtime")
    return {"HOME": first.home, "XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": os.path.join(first.home, ".config")}


def refused(program):
    """True once the program said that another copy runs (and then ended or waits on its message)."""
    return ALREADY_RUNNING in program.output()


def two_at_once(executable, display, trial):
    print("-- two copies at once, trial %d" % trial, flush=True)
    first = Program(executable)
    second = Program(executable, environment=same_user(first))
    copies = [first, second]
    try:
        check(bool(wait_for(api_version, 120, 0.2)), "trial %d: one copy runs and its API answers" % trial)
        losers = wait_for(lambda: [p for p in copies if refused(p)] or None, 120, 0.2) or []
        check(len(losers) == 1, "trial %d: exactly one copy says the program is already running (%d)"
              % (trial, len(losers)))
        if len(losers) != 1:
            for program in copies:
                print(program.output()[-2000:], flush=True)
            return
        loser = losers[0]
        winner = second if loser is first else first
        check(winner.process.poll() is None and not refused(winner), "trial %d: the other one runs on" % trial)
        check(bool(wait_for(lambda: main_window(display), 120)), "trial %d: its main window opens" % trial)
        if loser.process.poll() is not None:
            check(loser.process.returncode == 0, "trial %d: the refused copy ended with exit code 0 (%s)"
                  % (trial, loser.process.returncode))

        third = Program(executable, environment=same_user(first))
        copies.append(third)
        message = wait_for(lambda: refused(third), 120, 0.2)
        check(bool(message), "trial %d: a copy started while one runs is refused" % trial)
        check("waits for an answer in its window" in third.output(),
              "trial %d: and says so in its message window" % trial)

        check(close_over_api(), "trial %d: the running copy takes the close" % trial)
        code = winner.finish(30)
        check(code == 0, "trial %d: and ends with exit code 0 (%s)" % (trial, code))
    finally:
        for program in copies:
            program.cleanup()


def main():
    executable = sys.argv[1]
    display = Display()
    for trial in range(1, TRIALS + 1):
        two_at_once(executable, display, trial)
    print("%d failure(s)" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
