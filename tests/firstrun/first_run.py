#!/usr/bin/env python3
"""The first minutes of a newcomer, with the built program under a virtual display (run by CTest
under xvfb-run): slow or silent maker's services hold the main window back by at most the start-up
deadline and the program works on; a refused start says why in the terminal; the README's recipe
for the signal generator works on a fresh home folder and on a settings file the program saved.

Usage: first_run.py <Tavlix executable> <build folder>"""

import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "startup"))
import startup_scenarios as startup  # noqa: E402
from startup_scenarios import (LOADED_MACHINE_S, Program, Scratch, ServicesStandIn, check,  # noqa: E402
                               close_main_window, wait_for, wait_for_main_window)
from x11_windows import Display  # noqa: E402

STARTUP_DEADLINE_S = 2
# Far beyond the start-up's limit: a main window held back by a request would open only after the
# request gave up by its own deadline, so the window's opening before that, counted from the
# request, tells the two apart on a machine of any speed or load.
REQUEST_DEADLINE_S = 45
SERVICE_PATHS = ("/http-updates/http-updates.php", "/http-updates/http-localfiles.php", "/http-updates/coefs.php",
                 "/downloads/version.php", "/repo/version.php", "/repo/ajax.php")


def start(executable, *arguments, **options):
    """A run of the program, once no copy runs on the machine (other checkouts test theirs too)."""
    if wait_for(lambda: not startup.running_siblings(), 180, 1) is None:
        print("another copy keeps running: %s" % ", ".join(startup.running_siblings()), flush=True)
    return Program(executable, *arguments, **options)


def seconds_to_main_window(display, program):
    window = wait_for_main_window(display, program)
    return (time.monotonic() - program.started) if window else None


def baseline(executable, display):
    """The start without any service."""
    program = start(executable)
    try:
        seconds = seconds_to_main_window(display, program)
        check(seconds is not None, "without services the main window opens (%s s)" % seconds)
        close_main_window(display, program)
        return seconds
    finally:
        program.cleanup()


def hostile_services(executable, display, name, how):
    print("-- maker's services that %s" % name, flush=True)
    scratch = Scratch("tavlix-services-")
    services = ServicesStandIn(os.path.join(scratch.path, "requests.jsonl"))
    services.send({"web_version": "9.0.0"})  # a newer interface on offer: the update is a long archive
    for path in SERVICE_PATHS:
        services.send(dict(how, path=path))
    address = "http://127.0.0.1:%d" % services.port
    program = start(executable, {"TAVLIX_UPDATE_HOST": address, "TAVLIX_REPOSITORY_HOST": address,
                                   "TAVLIX_STARTUP_SERVICES_MS": str(STARTUP_DEADLINE_S * 1000),
                                   "TAVLIX_SERVICE_TIMEOUT_MS": str(REQUEST_DEADLINE_S * 1000)})
    try:
        window = wait_for_main_window(display, program)
        seen = time.time()
        asked = services.requests("/http-updates/http-updates.php")
        check(len(asked) == 1, "%s: the update service was asked" % name)
        # Counted from the request, which a loaded machine may send long after the start.
        waited = seen - asked[0]["time"] if window and asked else None
        check(waited is not None and waited < REQUEST_DEADLINE_S,
              "%s: the main window opens %s s after the update request, before it could give up by its own"
              " deadline (%d s)" % (name, None if waited is None else round(waited, 1), REQUEST_DEADLINE_S))
        output = program.output()
        check("HTTP request timed out" in output, "%s: the waiting request was given up" % name)
        check("the time for the services during start-up is up" in output,
              "%s: the later start-up requests were not sent" % name)
        # Works on: the periodic version check (not part of the start-up) ends at its own deadline.
        failed = wait_for(lambda: "Version check failed" in program.output(), REQUEST_DEADLINE_S + LOADED_MACHINE_S)
        check(bool(failed), "%s: the version check is given up while the program runs on" % name)
        code = close_main_window(display, program)
        check(code == 0, "%s: the program ends normally (%s)" % (name, code))
    finally:
        if startup.failures:
            print(program.output()[-3000:], flush=True)
        program.cleanup()
        services.stop()
        scratch.remove()


def sibling_message_in_terminal(executable, display):
    print("-- a running sibling is named in the terminal", flush=True)
    scratch = Scratch("tavlix-sibling-")
    sibling_path = os.path.join(scratch.path, "Korvantis")
    shutil.copy("/bin/sleep", sibling_path)
    wait_for(lambda: not startup.running_siblings(), 180, 1)
    sibling = subprocess.Popen([sibling_path, "120"])
    program = Program(executable)
    try:
        told = wait_for(lambda: "Cannot start because this app is already running:\nKorvantis" in program.output(),
                        LOADED_MACHINE_S)
        check(bool(told), "the terminal shows the message and the sibling's name")
        check("waits for an answer in its window" in program.output(), "the terminal says that the program waits")
        message = wait_for(lambda: next(iter(display.windows()), None), LOADED_MACHINE_S)
        if message:
            display.close(message[0])
        check(program.finish(LOADED_MACHINE_S) == 0, "closing the message ends the program")
    finally:
        program.cleanup()
        sibling.kill()
        sibling.wait()
        scratch.remove()


def readme_recipe():
    """The commands of the README's section on the signal generator, as a reader types them."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("## Watching the signal generator", 1)[1].split("\n## ", 1)[0]
    return [line[4:] for line in section.splitlines() if line.startswith("    ") and line.strip()]


def generator_by_readme(executable, build, display, settings, what):
    print("-- the README's generator recipe on %s" % what, flush=True)
    commands = readme_recipe()
    check(commands[-1:] == ["scripts/run"], "the recipe ends by starting the program (%s)" % commands)
    line = "set -e\ncd %s\n%s\n" % (SOURCE, "\n".join(commands))
    program = start(executable, {"BUILD_DIR": build}, settings=settings, command=["bash", "-c", line])
    try:
        started = wait_for(lambda: "Starting deviceGeneratorDevice" in program.output(), LOADED_MACHINE_S)
        check(bool(started), "%s: the generator starts" % what)
        code = close_main_window(display, program)
        check(code == 0, "%s: the program ends normally (%s)" % (what, code))
    finally:
        if startup.failures:
            print(program.output()[-3000:], flush=True)
        program.cleanup()


def saved_settings(executable, display):
    """Settings.xml as the program writes it on its first run."""
    program = start(executable)
    try:
        close_main_window(display, program)
        path = os.path.join(program.data, "Settings.xml")
        check(os.path.isfile(path), "the program saves its settings")
        if not os.path.isfile(path):
            return None
        with open(path, encoding="utf-8") as f:
            text = f.read()
    finally:
        program.cleanup()
    check(re.search(r"<DeviceDebug>false</DeviceDebug>", text) is not None
          and "<FavoriteDevice></FavoriteDevice>" in text,
          "the saved settings hold both elements already (the case the recipe must handle)")
    return text


def main():
    executable, build = sys.argv[1], sys.argv[2]
    display = Display()
    if baseline(executable, display) is not None:
        hostile_services(executable, display, "never answer", {"mode": "never"})
        hostile_services(executable, display, "trickle a byte every 10 s",
                         {"mode": "slow", "chunks": 100000, "delay": 10})
    sibling_message_in_terminal(executable, display)
    generator_by_readme(executable, build, display, None, "a fresh home folder")
    saved = saved_settings(executable, display)
    if saved is not None:
        generator_by_readme(executable, build, display, saved, "saved settings")
    print("%d failure(s)" % len(startup.failures), flush=True)
    return 1 if startup.failures else 0


if __name__ == "__main__":
    sys.exit(main())
