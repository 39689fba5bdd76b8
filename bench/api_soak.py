#!/usr/bin/env python3
"""The real program streaming the signal generator under 100 API clients at once for a long run
(a measurement and a survival check, not a CTest):
  - 20 HTTP clients polling "currentdeviceinfo" at full speed,
  - 66 HTTP and 8 WebSocket clients cycling through every read-only command at full speed,
  - 5 writers changing the filters, the storage time, the data grab mode and the settings (two
    of them over WebSocket),
  - 1 monitor that records the whole run into "soak/run" and asks for the record's duration
    every 10 s.
The engine's rate is the samples the record holds (read from the EDF header with struct) over
the wall time between start and stop; it must equal the generator's rate.

Usage, inside the isolation of scripts/headless (ports and data folder of its own):
    scripts/headless xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 \\
        $PWD/bench/api_soak.py $PWD/build/Tavlix [minutes]
"""

import argparse
import http.client
import json
import os
import struct
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SOURCE, "tests", "startup"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "api_stress_threads"))
from startup_scenarios import api_listening, generator_program, wait_for  # noqa: E402
import stress_clients  # noqa: E402

RATE = 250  # the generator's rate in startup_scenarios.GENERATOR_DEVICES


def call(command):
    connection = http.client.HTTPConnection("127.0.0.1", 4336, timeout=120)
    try:
        connection.request("GET", "/" + command)
        return json.loads(connection.getresponse().read())
    finally:
        connection.close()


def streaming():
    """True once the favourite generator runs."""
    try:
        return call("currentdeviceinfo").get("result") is True
    except (OSError, ValueError):
        return False


def edf_samples(path):
    """Samples per channel in an EDF file: data records times the first signal's samples per record."""
    with open(path, "rb") as f:
        header = f.read(256)
        signals = int(header[252:256])
        records = int(header[236:244])
        f.seek(256 + signals * 216)
        per_record = int(f.read(8))
    return records * per_record


def memory_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("executable")
    parser.add_argument("minutes", type=float, nargs="?", default=10.0)
    arguments = parser.parse_args()
    program = generator_program(arguments.executable)
    try:
        if not wait_for(lambda: api_listening() and streaming(), 120, 0.5):
            print(program.output()[-3000:])
            sys.exit("the generator did not start")
        seconds = arguments.minutes * 60.0
        options = argparse.Namespace(http=4336, ws=1336, seconds=seconds, readers=66, ws_readers=8,
                                     pollers=20, writers="stream", generator="", headset="")
        durations = []
        stop = threading.Event()

        def monitor():
            started = call("startrecord?path=soak/run")
            durations.append((time.monotonic(), 0.0, started.get("result")))
            while not stop.wait(10):
                reply = call("currentdeviceinfo")
                durations.append((time.monotonic(), reply.get("recordDuration", -1), reply.get("result")))

        watcher = threading.Thread(target=monitor)
        watcher.start()
        load = stress_clients.run(options)
        stop.set()
        watcher.join()
        stopped_at = time.monotonic()
        call("stoprecord")
        alive = program.process.poll() is None
        rss = memory_kib(program.process.pid, "VmRSS") if alive else 0
        peak = memory_kib(program.process.pid, "VmHWM") if alive else 0
        samples = edf_samples(os.path.join(program.data, "soak", "run.edf"))
        wall = stopped_at - durations[0][0]
        slowest = min((d2 - d1) / (t2 - t1) * RATE for (t1, d1, _), (t2, d2, _) in
                      zip(durations[1:], durations[7:])) if len(durations) > 7 else None
        print(json.dumps({
            "alive": alive, "exitCode": program.process.poll(), "seconds": round(wall, 1),
            "requests": sum(load.answered.values()), "requestsPerSecond": round(sum(load.answered.values()) / wall),
            "currentdeviceinfo": load.answered.get("currentdeviceinfo", 0), "errorCount": load.error_count,
            "errors": load.errors[:5], "recordSamples": samples,
            "samplesPerSecond": round(samples / wall, 1), "deviceRate": RATE,
            "slowestMinuteSamplesPerSecond": round(slowest, 1) if slowest is not None else None,
            "residentMiB": round(rss / 1024, 1), "peakResidentMiB": round(peak / 1024, 1),
            "answered": load.answered}, indent=1), flush=True)
    finally:
        program.cleanup()


if __name__ == "__main__":
    main()
