#!/usr/bin/env python3
"""The program's memory with the longest storage time: the signal generator at 64 channels and
1000 Hz, storage time 3600 s, data-grab mode on and nobody grabbing. The spectrum history stops
growing once it holds what one reply can carry, so after three minutes the program grows only by
the sample histories; a grab of all the spectra held then fits one reply.

Usage: memory_program.py <Tavlix executable> [seconds [channels]]   (under xvfb-run, in a network
namespace of its own). Another number of seconds (default 240) or of channels (default 64) makes a
run to measure by hand."""

import os
import re
import sys
import time
import urllib.request

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(TESTS, "startup"))
from startup_scenarios import (SANITIZER_BUILD, Program, call, check, failures, generator_options, passes,  # noqa: E402
                               port_open, resident_bytes, wait_for)

HTTP_PORT = 4336
WS_PORT = 1336
CHANNELS = 64
RATE = 1000
STORAGE_SECONDS = 3600
SETTLED_SECONDS = 180
RATE_LIMIT = 1.0 * 2**20        # bytes a second, after SETTLED_SECONDS
TOTAL_LIMIT = 530 * 2**20       # bytes, since data-grab mode was switched on
VALUE_LIMIT = 80 * 2**20        # spectrum values the program holds for a grab

if len(sys.argv) > 3:
    CHANNELS = int(sys.argv[3])


def grab_summary():
    """grabspectrum over HTTP, read as it comes: whether it succeeded, its size, its entries, the
    first and last entry's time and the bins of the first entry's first channel."""
    summary = dict(result=False, bytes=0, entries=0, first=None, last=None, bins=0)
    tail = b""
    with urllib.request.urlopen("http://127.0.0.1:%d/grabspectrum" % HTTP_PORT, timeout=300) as reply:
        while True:
            chunk = reply.read(1 << 20)
            if not chunk:
                break
            if summary["bytes"] == 0:
                summary["result"] = b'"result":true' in chunk
            summary["bytes"] += len(chunk)
            # Keys come in order: an entry is {"d":[[...],...],"t":<ms>}.
            text = tail + chunk
            summary["entries"] += text.count(b'{"d":[') - tail.count(b'{"d":[')
            times = re.findall(rb'\],"t":(\d+)\}', text)
            if times:
                summary["first"] = summary["first"] or int(times[0])
                summary["last"] = int(times[-1])
            if not summary["bins"]:
                first = re.search(rb'\{"d":\[\[([^\]]*)\]', text)
                if first:
                    summary["bins"] = first.group(1).count(b",") + 1
            tail = text[-64:]
    return summary


def run(program, seconds):
    check(bool(wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 90)), "the program listens")
    if failures:
        return
    client = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=120)
    check(bool(wait_for(lambda: call(client, "bci").get("result") is True, 120, 0.5)), "the generator streams")
    check(call(client, "setdatastoragetime", value=STORAGE_SECONDS).get("result") is True, "storage time 3600 s")
    if failures:
        return
    time.sleep(3)
    pid = program.process.pid
    check(call(client, "enabledatagrabmode").get("result") is True, "data-grab mode is on")
    start, base = time.monotonic(), resident_bytes(pid)
    samples = []  # (seconds since grab mode went on, bytes grown)
    while time.monotonic() - start < seconds:
        time.sleep(5 if seconds <= 600 else 30)
        samples.append((time.monotonic() - start, resident_bytes(pid) - base))
        print("%6.0f s  %+8.1f MiB" % (samples[-1][0], samples[-1][1] / 2**20), flush=True)

    settled = [s for s in samples if s[0] >= SETTLED_SECONDS]
    # A least-squares slope over a minute of readings: two readings alone would take a moment's
    # allocation (a reply, a ring store growing) for a rate.
    n = len(settled)
    mean_t = sum(t for t, _ in settled) / n
    mean_b = sum(b for _, b in settled) / n
    slope = (sum((t - mean_t) * (b - mean_b) for t, b in settled) / sum((t - mean_t) ** 2 for t, _ in settled))
    grown = max(b for _, b in samples)
    figures = [(slope <= RATE_LIMIT, "after %d s the program grows by %.2f MiB/s (at most %.1f)"
                % (SETTLED_SECONDS, slope / 2**20, RATE_LIMIT / 2**20)),
               (grown <= TOTAL_LIMIT, "since data-grab mode went on the program grew by at most %.0f MiB (at most %d)"
                % (grown / 2**20, TOTAL_LIMIT >> 20))]
    # A sanitizer build holds several times the memory: its figures are shown, not checked.
    for within, text in figures:
        if SANITIZER_BUILD:
            print(text, flush=True)
        else:
            check(within, text)

    # Everything held is handed out in one reply, reaching back as far as the docs say. Read as it
    # comes (hundreds of MiB): the entries counted, their times and the first one's bins taken.
    summary = grab_summary()
    check(summary["result"] and summary["bytes"] < 640 * 2**20 and summary["entries"] > 0,
          "grabspectrum answers %d entries in one reply of %.0f MiB" % (summary["entries"], summary["bytes"] / 2**20))
    if summary["entries"]:
        reach = (summary["last"] - summary["first"]) / 1000
        held = VALUE_LIMIT // (CHANNELS * summary["bins"])
        check(held - 2 <= summary["entries"] <= held and reach >= 20,
              "the spectra reach back %.1f s: %d entries of %d channels of %d bins (%d expected)"
              % (reach, summary["entries"], CHANNELS, summary["bins"], held))
        again = grab_summary()
        check(again["result"] and again["entries"] > 0 and again["first"] > summary["last"],
              "a second grab answers only what came since (%d entries)" % again["entries"])
    check(call(client, "close").get("result") is True, "close answers")
    check(program.finish(60) == 0, "the program closes")


def main():
    executable = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else SETTLED_SECONDS + 60
    program = Program(executable, **generator_options(executable, CHANNELS, RATE))
    try:
        run(program, seconds)
    finally:
        if failures:
            print(program.output()[-6000:], flush=True)
        program.cleanup()
    print("checks: %d passed, %d failed" % (len(passes), len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
