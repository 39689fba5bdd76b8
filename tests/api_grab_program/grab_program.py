#!/usr/bin/env python3
"""Every client that grabs receives every sample, whoever else grabs: the running program on the
generator's sine with its own page in the main window (which grabs every 100 ms), three WebSocket
clients (websocket-client) grabbing at 10, 4 and 1 Hz and one HTTP client (http.client) at 2 Hz,
all at once for 30 s. Each of them must receive the device's samples, filtered and unfiltered,
with no gap and no sample twice, as many as the time it grabbed for, and every entry of the
spectrum and rhythm histories once.

Usage: grab_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import collections
import http.client
import json
import math
import os
import sys
import threading
import time

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(TESTS, "startup"))
sys.path.insert(0, os.path.join(TESTS, "web"))
from program_tests import THIRD_TRACE, near  # noqa: E402
from startup_scenarios import Program, check, failures, main_window, port_open, wait_for  # noqa: E402
from x11_windows import Display  # noqa: E402

RATE = 125
FREQUENCY = 10.3  # no whole number of periods in fewer than 1250 samples: a gap breaks the sine
AMPLITUDE = 250
CHANNELS = 4
SECONDS = 30
SETTINGS = "<?xml version=\"1.0\"?>\n<KorvantisSettings><DeviceDebug>true</DeviceDebug></KorvantisSettings>\n"
GENERATOR = {"IsEnabled": "true", "SignalType": "Sine", "GeneratorSamplingRate": str(RATE),
             "GeneratorBaseFrequency": str(FREQUENCY), "GeneratorAmplitude": str(AMPLITUDE),
             "GeneratorFrequencyIncrement": "0", "GeneratorChannelNames": "O1,T3,Fp1,Fp2"}
SAMPLE_KINDS = ("grabfiltereddata", "grabrawdata")
HISTORY_KINDS = ("grabspectrum", "rhythmshistory")
# The largest break of x[n] = 2 cos(w) x[n-1] - x[n-2] that the replies' hundredths allow (0.04),
# with room for the filters' rounding; a gap or a repeat breaks it by tens of microvolts.
RESIDUAL_LIMIT = 0.5


def http_call(command):
    connection = http.client.HTTPConnection("127.0.0.1", 4336, timeout=30)
    try:
        connection.request("GET", "/" + command)
        return json.loads(connection.getresponse().read().decode("utf-8"))
    finally:
        connection.close()


class Grabber(threading.Thread):
    """A client grabbing every kind once per period until the end; keeps each reply with the
    times around its request."""

    def __init__(self, name, hertz, end, websocket_client=None):
        super().__init__(name=name, daemon=True)
        self.hertz = hertz
        self.end = end
        self.socket = websocket_client
        self.replies = collections.defaultdict(list)  # kind -> [(sent, received, reply)]
        self.error = None

    def call(self, command):
        if self.socket is None:
            return http_call(command)
        self.socket.send(command)
        while True:  # broadcasts (controloptions) may come between
            reply = json.loads(self.socket.recv())
            if reply.get("command") == command:
                return reply

    def run(self):
        try:
            tick = time.monotonic()
            while time.monotonic() < self.end:
                for kind in SAMPLE_KINDS + HISTORY_KINDS:
                    sent = time.monotonic()
                    reply = self.call(kind)
                    self.replies[kind].append((sent, time.monotonic(), reply))
                tick += 1.0 / self.hertz
                time.sleep(max(0.0, tick - time.monotonic()))
        except Exception as error:  # reported by the checks
            self.error = repr(error)


def breaks(samples):
    """The indexes where a sampled sine of FREQUENCY stops following its recurrence."""
    c = 2.0 * math.cos(2.0 * math.pi * FREQUENCY / RATE)
    return [n for n in range(2, len(samples)) if abs(samples[n] - c * samples[n - 1] + samples[n - 2]) > RESIDUAL_LIMIT]


def check_samples(grabber, kind):
    replies = grabber.replies[kind]
    ok = [r for _, _, r in replies if r.get("result") is True and len(r.get("data", [])) == CHANNELS]
    check(len(ok) == len(replies) >= 2, "%s %s: %d replies, every one with %d channels"
          % (grabber.name, kind, len(replies), CHANNELS))
    if len(ok) < 2:
        return
    first = len(ok[0]["data"][0])
    # The first grab answers what the engine held; from its last two samples on every sample
    # must continue the sine.
    for channel in range(CHANNELS):
        stream = [v for r in ok for v in r["data"][channel]]
        found = [n for n in breaks(stream) if n >= first]
        check(not found, "%s %s channel %d: %d samples without a gap or a repeat (breaks at %s)"
              % (grabber.name, kind, channel, len(stream), found[:5]))
    # As many samples as the time between the first grab and the last: the grab happened between
    # its request and its reply.
    received = sum(len(r["data"][0]) for r in ok[1:])
    middle = [(sent + got) / 2 for sent, got, _ in replies]
    expected = (middle[-1] - middle[0]) * RATE
    check(abs(received - expected) <= 0.3 * RATE, "%s %s: %d samples in %.2f s (%.0f at %d Hz)"
          % (grabber.name, kind, received, middle[-1] - middle[0], expected, RATE))


def entry_times(kind, reply):
    if kind == "grabspectrum":
        return [entry["t"] for entry in reply.get("spectrum", [])]
    return [step[0]["t"] for step in reply.get("history", []) if step]


def check_histories(grabbers, kind):
    """Entries carry the time of their block, which two blocks may share: an entry's count at a
    time is the most that any client received of it."""
    times = {}
    for grabber in grabbers:
        ok = [r for _, _, r in grabber.replies[kind] if r.get("result") is True]
        check(len(ok) == len(grabber.replies[kind]) >= 2, "%s %s: every reply succeeds" % (grabber.name, kind))
        times[grabber.name] = [entry_times(kind, r) for r in ok]
    most = collections.Counter()
    for lists in times.values():
        for t, count in collections.Counter(t for reply in lists for t in reply).items():
            most[t] = max(most[t], count)
    for grabber in grabbers:
        lists = times[grabber.name]
        if len(lists) < 2 or not lists[0] or not any(lists[1:]):
            check(False, "%s %s: entries in the first grab and after it" % (grabber.name, kind))
            continue
        after = [t for reply in lists[1:] for t in reply]
        low, high = lists[0][-1], after[-1]
        expected = collections.Counter({t: n for t, n in most.items() if low < t <= high})
        ordered = all(a <= b for a, b in zip(lists[0] + after, (lists[0] + after)[1:]))
        check(ordered and collections.Counter(after) == expected,
              "%s %s: %d entries after the first grab, oldest first, each once, none missing (%d expected, %d missing,"
              " %d too many)" % (grabber.name, kind, len(after), sum(expected.values()),
                                 sum((expected - collections.Counter(after)).values()),
                                 sum((collections.Counter(after) - expected).values())))


def start_generator():
    for key, value in GENERATOR.items():
        check(http_call("setsettings?type=VirtualDevices&key=%s&value=%s" % (key, value)).get("result") is True,
              "generator setting %s = %s" % (key, value))
    check(http_call("startsearch").get("result") is True, "startsearch")
    check(bool(wait_for(lambda: http_call("devicecount").get("deviceCount", 0) > 0, 90)), "the generator is found")
    check(http_call("startdevice?sn=generator").get("result") is True, "startdevice?sn=generator")
    running = wait_for(lambda: http_call("currentdeviceinfo").get("currentFrequency") == RATE, 90)
    check(bool(running), "the generator runs at %d Hz" % RATE)
    return bool(running)


def page_draws(display, window):
    """True once the main window's page draws traces, which it does from what it grabs."""
    wid, _, width, height = window
    rows = display.pixels(wid, width, height)
    return sum(1 for row in rows[100:height - 70] for p in row if near(p, THIRD_TRACE)) > 50


def main():
    executable = sys.argv[1]
    display = Display()
    program = Program(executable, settings=SETTINGS)
    try:
        up = wait_for(lambda: port_open(4336) and port_open(1336), 90)
        check(bool(up), "the program listens")
        window = wait_for(lambda: main_window(display), 90)
        check(window is not None, "the main window opens")
        if not up or window is None or not start_generator():
            return 1
        check(http_call("enabledatagrabmode").get("result") is True, "enabledatagrabmode")
        check(bool(wait_for(lambda: page_draws(display, window), 60, 1)), "the main window's page draws the signal")
        # The filters settle on the sine meanwhile.
        time.sleep(3)

        print("-- four clients grab for %d s beside the page" % SECONDS, flush=True)
        end = time.monotonic() + SECONDS
        grabbers = [Grabber("WebSocket %d Hz" % hertz, hertz, end,
                            websocket.create_connection("ws://127.0.0.1:1336/", timeout=30)) for hertz in (10, 4, 1)]
        grabbers.append(Grabber("HTTP 2 Hz", 2, end))
        for grabber in grabbers:
            grabber.start()
        for grabber in grabbers:
            grabber.join(SECONDS + 60)
            check(not grabber.is_alive() and grabber.error is None, "%s ends (%s)" % (grabber.name, grabber.error))
        check(page_draws(display, window), "the page still draws the signal")
        for grabber in grabbers:
            if grabber.socket:
                grabber.socket.close()

        for grabber in grabbers:
            for kind in SAMPLE_KINDS:
                check_samples(grabber, kind)
        for kind in HISTORY_KINDS:
            check_histories(grabbers, kind)
        check(http_call("close").get("result") is True and program.finish(90) == 0, "the program closes")
    finally:
        if failures:
            print(program.output()[-4000:], flush=True)
        program.cleanup()
    print("checks: %d failed" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
