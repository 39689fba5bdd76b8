#!/usr/bin/env python3
"""The web interface on the running program with the signal generator (under xvfb-run): the main
window's embedded view, the page in Chromium (program_cases.js), the embedded page back by itself
after its process ended, and "Закрыть".

Usage: program_tests.py <Tavlix executable> <screenshot file>"""

import http.client
import json
import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import (LOADED_MACHINE_S, Program, check, failures, port_open, wait_for,  # noqa: E402
                               wait_for_main_window)
from x11_windows import CONTROL_L, F8, Display, write_png  # noqa: E402

SETTINGS = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><DeviceDebug>true</DeviceDebug></KorvantisSettings>\n")
GENERATOR = {"SignalType": "Sine", "GeneratorBaseFrequency": "10", "GeneratorAmplitude": "100",
             "GeneratorSamplingRate": "125", "GeneratorChannelNames": "O1,T3,Fp1,Fp2"}
TOP_BAR, MENU_BUTTON, PAGE_BACKGROUND = 0x0C2F52, 0x0A2744, 0x123F6B
THIRD_TRACE = 0x19A47B  # green: no blend of the page's blues comes near it


def api(command):
    connection = http.client.HTTPConnection("127.0.0.1", 4336, timeout=15)
    connection.request("GET", "/" + command)
    reply = json.loads(connection.getresponse().read().decode("utf-8"))
    connection.close()
    return reply


def near(colour, wanted, tolerance=12):
    return all(abs((colour >> s & 255) - (wanted >> s & 255)) <= tolerance for s in (0, 8, 16))


def node(*arguments):
    # Its own waits end at the limit of a loaded machine; this one only ends a browser that hangs.
    run = subprocess.run(["node", os.path.join(HERE, "program_cases.js"), *arguments], timeout=900)
    return run.returncode == 0


def page_files_are_no_commands(program):
    commands = {entry["command"] for entry in api("help")["commands"]}
    folder = os.path.join(program.data, "http")
    clashes = []
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.relpath(os.path.join(root, name), folder)
            if path.replace(os.sep, "").replace("/", "").lower() in commands:
                clashes.append(path)
    check(not clashes and len(commands) > 10, "no file of the page has a command's name (%s)" % clashes)


def page_processes(program_pid):
    """The program's web page processes: web engine processes that the engine's zygote process
    forked, below the program in the process tree."""
    parents, engine = {}, set()
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                program = f.read().split(b"\0")[0]
            with open("/proc/%s/stat" % entry, "rb") as f:
                parents[int(entry)] = int(f.read().rsplit(b")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if program.endswith(b"QtWebEngineProcess"):
            engine.add(int(entry))

    def below_program(pid):
        while pid > 1:
            pid = parents.get(pid, 0)
            if pid == program_pid:
                return True
        return False

    return [pid for pid in engine if parents.get(pid) in engine and below_program(pid)]


def main():
    executable, screenshot = sys.argv[1:3]
    display = Display()
    program = Program(executable, settings=SETTINGS)
    try:
        up = wait_for(lambda: port_open(4336) and port_open(1336), LOADED_MACHINE_S)
        check(bool(up), "the program listens")
        window = wait_for_main_window(display, program)
        check(window is not None, "the main window opens")
        if not up or window is None:
            return 1
        wid, _, width, height = window
        for key, value in GENERATOR.items():
            check(api("setsettings?type=VirtualDevices&key=%s&value=%s" % (key, value)).get("result") is True,
                  "generator setting %s = %s" % (key, value))
        page_files_are_no_commands(program)

        print("-- the main window", flush=True)
        places = [((10, 10), MENU_BUTTON), ((width - 20, 10), TOP_BAR), ((width // 2, height - 100), PAGE_BACKGROUND)]
        shown = wait_for(lambda: all(display.pixel(wid, x, y) == c for (x, y), c in places), LOADED_MACHINE_S, 0.5)
        check(bool(shown), "the embedded view shows the page: menu button, top bar and page at their places (%s)"
              % [hex(display.pixel(wid, x, y) or 0) for (x, y), _ in places])

        # The main window's page would drain the same grab buffer as the page in Chromium: Ctrl+F8
        # switches its view to the development address, where nothing listens in the test's network.
        display.press(wid, CONTROL_L, F8)
        away = wait_for(lambda: display.pixel(wid, 10, 10) != MENU_BUTTON, LOADED_MACHINE_S, 0.5)
        check(bool(away), "Ctrl+F8 takes the main window's view away from the page")

        print("-- the page in Chromium", flush=True)
        check(node("browse", program.data, "records/from-api"), "the page's cases in Chromium")

        print("-- the main window with the generator", flush=True)
        display.press(wid, CONTROL_L, F8)
        def traces_shown():
            rows = display.pixels(wid, width, height)
            signal_area = [p for row in rows[100:height - 70] for p in row]
            green = sum(1 for p in signal_area if near(p, THIRD_TRACE))
            return rows if green > 50 and signal_area.count(0xFFFFFF) > len(signal_area) // 4 else None
        rows = wait_for(traces_shown, LOADED_MACHINE_S, 1)
        write_png(screenshot, rows or display.pixels(wid, width, height))
        print("screenshot: " + screenshot, flush=True)
        check(rows is not None, "the main window's signal area shows the grid's white and trace colours")

        print("-- the page's process ends", flush=True)
        renderers = page_processes(program.process.pid)
        check(bool(renderers), "the main window's page has a process of its own")
        for pid in renderers:
            os.kill(pid, signal.SIGKILL)
        check(bool(wait_for(lambda: "The web page's process ended" in program.output(), LOADED_MACHINE_S)),
              "the console says the page's process ended")
        rows = wait_for(traces_shown, LOADED_MACHINE_S, 1)
        check(rows is not None, "the page comes back by itself with its traces")

        print("-- Закрыть", flush=True)
        check(node("close"), "Закрыть is clicked in the side menu")
        code = program.finish(LOADED_MACHINE_S)
        check(code == 0, "the program ends with exit code 0 (%s)" % code)
        check(not port_open(4336) and not port_open(1336), "ports 4336 and 1336 are free afterwards")
    finally:
        if failures:
            print(program.output()[-3000:], flush=True)
        program.cleanup()
    print("%d failure(s)" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
