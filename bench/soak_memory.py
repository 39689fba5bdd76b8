#!/usr/bin/env python3
"""Resident memory of the program streaming the signal generator at 64 channels and 1000 Hz.

Usage (a measurement, not a test; run it on a machine with nothing else starting the program):
    scripts/headless xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 \\
        bench/soak_memory.py build/Tavlix <minutes> [record]

Starts the program with a fresh home folder, the generator as favourite device (with "record",
records it all along: EDF+, KVD table and spectrum file), samples VmRSS and RssAnon every 10 s,
and prints the samples and the growth of both in MiB per hour fitted (least squares) over the
samples after the first two minutes of streaming. RssAnon (heap and other private memory) is the
figure to watch: VmRSS also counts the pages of the program's libraries, which a busy machine
takes away and gives back at any time."""

import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SOURCE, "tests", "startup"))
from startup_scenarios import Program, running_siblings, wait_for  # noqa: E402

CHANNELS = 64
RATE = 1000
SETTINGS = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><DeviceDebug>true</DeviceDebug>"
            "<FavoriteDevice>GeneratorDevice</FavoriteDevice></KorvantisSettings>\n")
GENERATOR = ("<?xml version=\"1.0\"?>\n<VirtualDevicesSettings><IsEnabled>true</IsEnabled>"
             "<GeneratorSamplingRate>%d</GeneratorSamplingRate>"
             "<GeneratorChannelNames>%s</GeneratorChannelNames></VirtualDevicesSettings>\n"
             % (RATE, ",".join("C%d" % (i + 1) for i in range(CHANNELS))))


def resident_kib(pid):
    """VmRSS and RssAnon of the process, in KiB."""
    found = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "RssAnon"):
                found[name] = int(value.split()[0])
    return found.get("VmRSS", 0), found.get("RssAnon", 0)


def slope_per_hour(samples):
    n = len(samples)
    mean_t = sum(t for t, _ in samples) / n
    mean_m = sum(m for _, m in samples) / n
    cov = sum((t - mean_t) * (m - mean_m) for t, m in samples)
    var = sum((t - mean_t) ** 2 for t, _ in samples)
    return cov / var * 3600.0 / 1024.0  # KiB per second -> MiB per hour


def main():
    executable, minutes = sys.argv[1], float(sys.argv[2])
    record = sys.argv[3:] == ["record"]
    # The program refuses to run beside a copy of itself anywhere on the machine.
    if wait_for(lambda: not running_siblings(), 600, 1) is None:
        print("another copy of the program keeps running: %s" % ", ".join(running_siblings()))
        return 1
    program = Program(executable, {}, SETTINGS)
    with open(os.path.join(program.data, "VirtualDevices.xml"), "w", encoding="utf-8") as f:
        f.write(GENERATOR)
    try:
        if not wait_for(lambda: "Starting deviceGeneratorDevice" in program.output(), 120, 0.5):
            print(program.output())
            return 1
        def record_started():
            reply = subprocess.run(["curl", "-s", "--max-time", "60", "http://127.0.0.1:4336/startrecord?path=soak"],
                                   capture_output=True, text=True).stdout
            return json.loads(reply or "{}").get("result") is True

        if record and not wait_for(record_started, 60, 1):
            print("the record did not start")
            return 1
        start = time.monotonic()
        samples = []
        while time.monotonic() - start < minutes * 60:
            t = time.monotonic() - start
            samples.append((t,) + resident_kib(program.process.pid))
            print("%6.0f s  %8d KiB  anonymous %8d KiB" % samples[-1], flush=True)
            time.sleep(10)
        settled = [s for s in samples if s[0] >= 120]
        print("resident memory growth after the first 2 min: %.2f MiB/h (anonymous %.2f MiB/h) over %.1f min"
              % (slope_per_hour([(t, m) for t, m, _ in settled]), slope_per_hour([(t, a) for t, _, a in settled]),
                 (settled[-1][0] - settled[0][0]) / 60), flush=True)
        return 0
    finally:
        program.cleanup()


if __name__ == "__main__":
    sys.exit(main())
