#!/usr/bin/env python3
"""The running program with devices that fail it, and what its log says about them:
- a simulated belt that connects and never sends is restarted again and again; the first
  silence says why, the restarts after it do not repeat it;
- an EDF file cut short while the player plays it: the player stops and says why, and the searches
  for it that follow say nothing they said before, until the file can be played again.

Usage: devices_faults.py <Tavlix executable>   (under xvfb-run)"""

import json
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "faults_settings"))
from settings_faults import edf_file  # noqa: E402
from startup_scenarios import Program, Scratch, api_get, api_listening, check, failures, wait_for  # noqa: E402

BELT = "FL2 (B0B1)"
PLAYER = "EDFVirtualDevice"
# A console line: its time stamp, then its text.
CONSOLE_LINE = re.compile(r"^\d\d:\d\d:\d\d\.\d\d\d (.*)$")


def console_lines(output):
    return [m.group(1) for m in map(CONSOLE_LINE.match, output.splitlines()) if m]


def silent_belt(executable):
    print("-- a belt that connects and never sends", flush=True)
    with Scratch() as folder:
        scenario = os.path.join(folder, "silent_belt.json")
        with open(scenario, "w") as f:
            json.dump({"peripherals": [{"kind": "belt", "name": BELT, "address": "00:A0:50:00:01:02",
                                        "rateFactor": 0}]}, f)
        settings = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><FavoriteDevice>%s</FavoriteDevice>"
                    "</KorvantisSettings>\n" % BELT)
        program = Program(executable, {"TAVLIX_BLE_SIMULATION": scenario, "LANG": "C.UTF-8"}, settings)
        try:
            restarted = wait_for(lambda: program.output().count("RESTART DEVICE " + BELT) >= 3, 120, 0.5)
            check(restarted is not None, "the silent belt is started again and again")
            log = program.output()
            told = [line for line in console_lines(log) if line.startswith("KORVANTIS DISCONNECTED")]
            check(told == ["KORVANTIS DISCONNECTED: no data from %s for 3 s (said once while it stays silent)" % BELT],
                  "the log says once why the belt was taken for lost: %s" % told)
            check(log.count("KORVANTIS DISCONNECTED") >= 3, "each restart still leaves its debug line")
        finally:
            program.cleanup()


def cut_player_file(executable):
    print("-- an EDF file cut short while it plays", flush=True)
    home = Program(executable, command=["true"])
    home.finish(10)
    os.makedirs(home.data)
    played = os.path.join(home.data, "played.edf")
    whole = edf_file(60)
    files = {"Settings.xml": "<?xml version=\"1.0\"?>\n<KorvantisSettings><DeviceDebug>true</DeviceDebug>"
                             "<FavoriteDevice>%s</FavoriteDevice></KorvantisSettings>\n" % PLAYER,
             "VirtualDevices.xml": "<?xml version=\"1.0\"?>\n<VirtualDevicesSettings><IsEnabled>true</IsEnabled>"
                                   "<EDFPath>%s</EDFPath></VirtualDevicesSettings>\n" % played}
    for name, text in files.items():
        with open(os.path.join(home.data, name), "w") as f:
            f.write(text)
    with open(played, "wb") as f:
        f.write(whole)
    program = Program(executable, {"HOME": home.home, "XDG_CONFIG_HOME": os.path.join(home.home, ".config"),
                                   "LANG": "C.UTF-8"})
    try:
        check(wait_for(api_listening, 60) is not None, "the API listens")
        plays = wait_for(lambda: api_get("/currentdeviceinfo").get("result") is True, 60, 0.5)
        check(plays is not None, "the player plays the file")
        # Cut after its third second, while the player is still before it.
        header = 256 * 7
        os.truncate(played, header + 3 * 6 * 250 * 2)
        stopped = "EDF player stopped: %s can no longer be read" % played
        check(wait_for(lambda: stopped in program.output(), 30, 0.2) is not None, "the player stops and says why")
        time.sleep(12)
        lines = console_lines(program.output())
        after = lines[lines.index(stopped) + 1:]
        repeated = sorted({line for line in after if after.count(line) > 1})
        check(after and not repeated, "in 12 s after the stop no line is said twice (%d lines): %s"
              % (len(after), repeated))

        # Something changes: the whole file is back, and the player plays it again.
        with open(played + ".new", "wb") as f:
            f.write(whole)
        os.replace(played + ".new", played)
        again = wait_for(lambda: "RESTART DEVICE " + PLAYER in program.output()
                         and api_get("/currentdeviceinfo").get("result") is True, 30, 0.5)
        check(again is not None, "once the file can be played the player starts again")
    finally:
        program.cleanup()
        home.cleanup()


def main():
    executable = sys.argv[1]
    silent_belt(executable)
    cut_player_file(executable)
    if failures:
        print("%d FAILED" % len(failures), flush=True)
        sys.exit(1)
    print("all passed", flush=True)


if __name__ == "__main__":
    main()
