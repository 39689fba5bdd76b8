#!/usr/bin/env python3
"""Load on the live-data commands of the real program, streaming the signal generator at 1000 Hz.

Three runs of 60 s each (a measurement, never a pass/fail test):
  1. 100 WebSocket clients, each sending "grabfiltereddata" at 25 Hz;
  2. the same with "bci";
  3. 100 HTTP keep-alive clients, each polling "grabfiltereddata" and "bci" at 10 Hz.
One more client asks for "rhythms" every second: the engine's lag is the local time of the reply
minus the newest rhythm "t" in it.

Usage (from the repository, after a build; the machine's display or xvfb-run):
    xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 bench/api_load.py build/Tavlix [seconds]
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
CLIENTS = 100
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
    client = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=30)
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


def run(name, make_thread, seconds):
    ready = threading.Event()
    tallies = [Tally() for _ in range(CLIENTS)]
    lags = []
    threads = [make_thread(t, ready) for t in tallies]
    threads.append(threading.Thread(target=lag_client, args=(seconds, lags, ready)))
    for thread in threads:
        thread.start()
    time.sleep(1.0)  # every client connected
    control("grabfiltereddata")  # the shared buffer starts empty
    begin = time.monotonic()
    ready.set()
    for thread in threads:
        thread.join()
    last = control("grabfiltereddata")
    duration = time.monotonic() - begin
    grabbed = [t.samples for t in tallies if t.samples is not None] + [[len(c) for c in last["data"]]]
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
    if len(grabbed) > 1:
        totals = [sum(channel) for channel in zip(*grabbed)]
        print("samples grabbed per channel by all clients: %s; rate x duration %d" % (
            sorted(set(totals)), round(RATE * duration)))
    if lags:
        print("engine lag: median %.0f ms, max %.0f ms (%d samples)" % (statistics.median(lags), max(lags), len(lags)))


def main():
    executable = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    program = Program(executable, settings=SETTINGS)
    try:
        if not wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 90):
            raise SystemExit("the program does not listen")
        for key, value in (("SignalType", "Sine"), ("GeneratorSamplingRate", str(RATE))):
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

        run("WebSocket grabfiltereddata at 25 Hz", ws("grabfiltereddata", 0.04), seconds)
        run("WebSocket bci at 25 Hz", ws("bci", 0.04), seconds)
        run("HTTP grabfiltereddata and bci at 10 Hz",
            lambda tally, ready: threading.Thread(target=http_client, args=(0.1, seconds, tally, ready)), seconds)
        control("close")
        program.finish(20)
    finally:
        program.cleanup()


if __name__ == "__main__":
    main()
