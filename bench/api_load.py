#!/usr/bin/env python3
"""Load on the live-data commands of the real program, streaming the signal generator at 1000 Hz.

First, 10 s of "version" round trips over WebSocket and over an HTTP keep-alive connection, one
at a time on an otherwise idle API. Then three runs of 60 s each (a measurement, never a
pass/fail test):
  1. 100 WebSocket clients, each sending "grabfiltereddata" at 25 Hz;
  2. the same with "bci";
  3. 100 HTTP keep-alive clients, each polling "grabfiltereddata" and "bci" at 10 Hz.
One more client asks for "rhythms" every second: the engine's lag is the local time of the reply
minus the newest rhythm "t" in it. The program's resident memory is read every second of a run.

Usage (from the repository, after a build; the machine's display or xvfb-run):
    xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 bench/api_load.py build/Tavlix \
        [seconds [channels [clients]]]
(defaults: 60 s, the generator's 6 channels, 100 clients)
"""

import http.client
import json
import os
import socket
import statistics
import sys
import threading
import time

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "startup"))
from startup_scenarios import Program, wait_for  # noqa: E402

HTTP_PORT = 4336
WS_PORT = 1336
RATE = 1000
CLIENTS = int(sys.argv[4]) if len(sys.argv) > 4 else 100
CHANNELS = int(sys.argv[3]) if len(sys.argv) > 3 else 6
SETTINGS = "<?xml version=\"1.0\"?>\n<KorvantisSettings><DeviceDebug>true</DeviceDebug></KorvantisSettings>\n"


def port_open(port):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


def http_call(connection, command, **args):
    query = "&".join("%s=%s" % item for item in args.items())
    connection.request("GET", "/" + command + ("?" + query if query else ""))
    response = connection.getresponse()
    body = response.read()
    return response.status, (json.loads(body) if response.status == 200 else None)


def control(command, **args):
    """A call on a connection of its own (the servers close idle keep-alive connections)."""
    connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=30)
    try:
        return http_call(connection, command, **args)[1]
    finally:
        connection.close()


class Tally:
    """What one client sent and received, its reply times and the samples it grabbed."""

    def __init__(self):
        self.sent = 0
        self.received = 0
        self.errors = 0
        self.status_503 = 0
        self.latencies = []
        self.samples = None

    def reply(self, started, reply):
        self.received += 1
        self.latencies.append(time.monotonic() - started)
        if not reply or reply.get("result") is not True:
            self.errors += 1
            return
        data = reply.get("data")
        if data is not None:
            counts = [len(channel) for channel in data]
            self.samples = counts if self.samples is None else [a + b for a, b in zip(self.samples, counts)]


def paced(period, seconds, step):
    start = time.monotonic()
    tick = 0
    while time.monotonic() - start < seconds:
        step()
        tick += 1
        delay = start + tick * period - time.monotonic()
        if delay > 0:
            time.sleep(delay)


def websocket_client(command, period, seconds, tally, ready):
    # The library checks a text message's UTF-8 in Python, about a second per MB with ten clients
    # sharing the interpreter: left on, it and not the server would set the pace of large grabs.
    client = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=30, skip_utf8_validation=True)
    client.send(command)  # a client's first grab answers what the engine holds
    client.recv()
    ready.wait()

    def step():
        started = time.monotonic()
        client.send(command)
        tally.sent += 1
        tally.reply(started, json.loads(client.recv()))

    try:
        paced(period, seconds, step)
    except websocket.WebSocketTimeoutException:
        print("a WebSocket client waited 30 s for a reply at %s" % time.strftime("%H:%M:%S"), flush=True)
    finally:
        client.close()


def http_client(period, seconds, tally, ready):
    connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=30)
    ready.wait()

    def step():
        for command in ("grabfiltereddata", "bci"):
            started = time.monotonic()
            tally.sent += 1
            status, reply = http_call(connection, command)
            if status == 503:
                tally.status_503 += 1
            tally.reply(started, reply)

    try:
        paced(period, seconds, step)
    finally:
        connection.close()


def lag_client(seconds, lags, ready):
    connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=30)
    ready.wait()

    def step():
        _, reply = http_call(connection, "rhythms")
        newest = max((r["t"] for r in (reply or {}).get("rhythms", [])), default=None)
        if newest is not None:
            lags.append(time.time() * 1000.0 - newest)

    paced(1.0, seconds, step)
    connection.close()


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * (len(ordered) - 1)))] if ordered else float("nan")


def resident_mib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def run(name, make_thread, seconds, pid, shared=False):
    memory = [resident_mib(pid)]
    done = threading.Event()

    def watch_memory():
        while not done.wait(1.0):
            memory.append(resident_mib(pid))

    watcher = threading.Thread(target=watch_memory)
    watcher.start()
    ready = threading.Event()
    tallies = [Tally() for _ in range(CLIENTS)]
    lags = []
    threads = [make_thread(t, ready) for t in tallies]
    threads.append(threading.Thread(target=lag_client, args=(seconds, lags, ready)))
    for thread in threads:
        thread.start()
    time.sleep(1.0)  # every client connected
    control("grabfiltereddata")  # the HTTP requests' shared place in the history starts at its end
    begin = time.monotonic()
    ready.set()
    for thread in threads:
        thread.join()
    last = control("grabfiltereddata")
    duration = time.monotonic() - begin
    done.set()
    watcher.join()
    grabbed = [t.samples for t in tallies if t.samples is not None]
    latencies = [value for t in tallies for value in t.latencies]
    print("\n## %s (%d clients, %.1f s, %d cores)" % (name, CLIENTS, duration, os.cpu_count()))
    print("sent per client: min %d, max %d; received per client: min %d, max %d; lost %d; errors %d; 503 %d" % (
        min(t.sent for t in tallies), max(t.sent for t in tallies), min(t.received for t in tallies),
        max(t.received for t in tallies), sum(t.sent - t.received for t in tallies), sum(t.errors for t in tallies),
        sum(t.status_503 for t in tallies)))
    if any(t.status_503 for t in tallies):
        print("clients answered 503: %d" % sum(1 for t in tallies if t.status_503))
    print("reply latency: median %.1f ms, p99 %.1f ms, max %.1f ms" % (
        1000 * statistics.median(latencies), 1000 * percentile(latencies, 0.99), 1000 * max(latencies)))
    if grabbed and shared:
        # HTTP requests share one place in the history: all of them together receive every sample.
        totals = [sum(channel) for channel in zip(*grabbed, [len(c) for c in last["data"]])]
        print("samples grabbed per channel by all HTTP clients: %s; rate x duration %d" % (
            sorted(set(totals)), round(RATE * duration)))
    elif grabbed:
        # Each WebSocket client receives every sample.
        counts = [channel for client in grabbed for channel in client]
        print("samples grabbed per channel by each client: min %d, max %d; rate x duration %d" % (
            min(counts), max(counts), round(RATE * duration)))
    print("resident memory: %.0f MiB at the start, %.0f MiB at the end, %.0f MiB at most; every 10 s: %s" % (
        memory[0], memory[-1], max(memory), " ".join("%.0f" % m for m in memory[::10])))
    if lags:
        print("engine lag: median %.0f ms, max %.0f ms (%d samples)" % (statistics.median(lags), max(lags), len(lags)))


def round_trips(seconds=10.0):
    """One WebSocket client and one HTTP keep-alive client, taking turns at "version"."""
    ws = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=30, skip_utf8_validation=True)
    connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=30)
    times = {"WebSocket": [], "HTTP": []}
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        started = time.monotonic()
        ws.send("version")
        while json.loads(ws.recv()).get("command") != "version":
            pass
        times["WebSocket"].append(time.monotonic() - started)
        started = time.monotonic()
        http_call(connection, "version")
        times["HTTP"].append(time.monotonic() - started)
    ws.close()
    connection.close()
    print("\n## version round trips, one at a time (%.0f s)" % seconds)
    for name, values in times.items():
        print("%s: %d, median %.2f ms, p99 %.2f ms, max %.2f ms" % (
            name, len(values), 1000 * statistics.median(values), 1000 * percentile(values, 0.99), 1000 * max(values)))


def main():
    executable = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    program = Program(executable, settings=SETTINGS)
    try:
        if not wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 90):
            raise SystemExit("the program does not listen")
        names = ",".join("C%d" % (c + 1) for c in range(CHANNELS)) if CHANNELS != 6 else "O1,T3,Fp1,Fp2,T4,O2"
        for key, value in (("SignalType", "Sine"), ("GeneratorSamplingRate", str(RATE)), ("GeneratorChannelNames", names)):
            control("setsettings", key=key, value=value, type="VirtualDevices")
        control("startsearch")
        wait_for(lambda: control("devicecount").get("deviceCount", 0) > 0, 20)
        control("startdevice", sn="generator")
        if not wait_for(lambda: control("currentdeviceinfo").get("result"), 20):
            raise SystemExit("the generator does not run")
        info = control("currentdeviceinfo")
        print("generator: %d channels at %g Hz" % (info["currentChannels"], info["currentFrequency"]))
        control("enabledatagrabmode")

        def ws(command, period):
            return lambda tally, ready: threading.Thread(
                target=websocket_client, args=(command, period, seconds, tally, ready))

        pid = program.process.pid
        round_trips()
        run("WebSocket grabfiltereddata at 25 Hz", ws("grabfiltereddata", 0.04), seconds, pid)
        run("WebSocket bci at 25 Hz", ws("bci", 0.04), seconds, pid)
        run("HTTP grabfiltereddata and bci at 10 Hz",
            lambda tally, ready: threading.Thread(target=http_client, args=(0.1, seconds, tally, ready)), seconds,
            pid, shared=True)
        control("close")
        program.finish(20)
    finally:
        program.cleanup()


if __name__ == "__main__":
    main()
