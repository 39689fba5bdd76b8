#!/usr/bin/env python3
"""A large WebSocket reply (filtereddata of the whole storage time at 64 channels and 1000 Hz) is
built off the GUI thread: a message sent on another socket right after it is answered first, and a
25 Hz poll on a third socket goes on meanwhile (its longest wait is printed).

Usage: large_reply_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import json
import os
import subprocess
import sys
import threading
import time

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(TESTS, "startup"))
from startup_scenarios import Program, check, failures, passes, port_open, wait_for  # noqa: E402

HTTP_PORT = 4336
WS_PORT = 1336
CHANNELS = 64
RATE = 1000
SECONDS = 20
SETTINGS = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><DeviceDebug>true</DeviceDebug>"
            "<FavoriteDevice>GeneratorDevice</FavoriteDevice></KorvantisSettings>\n")
GENERATOR = ("<?xml version=\"1.0\"?>\n<VirtualDevicesSettings><IsEnabled>true</IsEnabled>"
             "<GeneratorSamplingRate>%d</GeneratorSamplingRate>"
             "<GeneratorChannelNames>%s</GeneratorChannelNames></VirtualDevicesSettings>\n"
             % (RATE, ",".join("C%d" % (i + 1) for i in range(CHANNELS))))


def connect():
    # The replies are checked as JSON; the client's own UTF-8 check (pure Python, a few MB/s) would
    # only slow the reading down.
    return websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=120, skip_utf8_validation=True)


def call(client, command, **args):
    client.send(json.dumps(dict(command=command, **args)))
    return json.loads(client.recv())


def poll():
    """A client polling at 25 Hz, as the web page does, until its standard input closes; prints
    its replies and longest wait as JSON. It runs as a process of its own, so that reading and
    parsing the large replies here holds nothing of it back."""
    client = connect()
    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    longest, replies = 0.0, 0
    while not stop.is_set():
        sent = time.monotonic()
        reply = call(client, "meditation")
        longest = max(longest, time.monotonic() - sent)
        replies += reply.get("command") == "meditation"
        if replies == 1:
            print("polling", flush=True)
        stop.wait(0.04)
    print(json.dumps({"replies": replies, "longest": longest}), flush=True)


class Poller:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--poll"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.process.stdout.readline()  # its first reply came (or it ended)

    def finish(self):
        """The poll's replies and longest wait in seconds; (0, 0) if it failed."""
        try:
            output, _ = self.process.communicate(timeout=60)
            result = json.loads(output.strip().splitlines()[-1])
            return result["replies"], result["longest"]
        except Exception:  # noqa: BLE001 - a poll that failed counts as no replies
            self.process.kill()
            return 0, 0.0


def arrival(client, into, key):
    text = client.recv()
    into[key] = (time.monotonic(), text)


def main():
    executable = sys.argv[1]
    # The generator's settings are in place before the program reads them.
    command = ["sh", "-c", 'mkdir -p "$HOME/Documents/Tavlix" && printf %s "$1" > "$HOME/Documents/Tavlix/VirtualDevices.xml" '
               '&& exec "$2"', "sh", GENERATOR, executable]
    program = Program(executable, settings=SETTINGS, command=command)
    poller = None
    try:
        check(bool(wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 90)), "the program listens")
        started = wait_for(lambda: "Starting deviceGeneratorDevice" in program.output(), 120, 0.5)
        check(bool(started), "the generator starts")
        if failures:
            return 1
        control = connect()
        check(call(control, "setdatastoragetime", value=SECONDS).get("result") is True, "storage time set")
        full = wait_for(lambda: len(call(control, "filtereddata").get("data", [[]])[0]) >= (SECONDS - 1) * RATE, 90, 1)
        check(bool(full), "the storage fills")

        poller = Poller()
        big, small = connect(), connect()
        for round_ in range(3):
            replies = {}
            big.send(json.dumps({"command": "filtereddata"}))
            small.send(json.dumps({"command": "version"}))
            readers = [threading.Thread(target=arrival, args=(big, replies, "big")),
                       threading.Thread(target=arrival, args=(small, replies, "small"))]
            for reader in readers:
                reader.start()
            for reader in readers:
                reader.join(120)
            check("big" in replies and "small" in replies, "round %d: both sockets are answered" % round_)
            if len(replies) < 2:
                break
            data = json.loads(replies["big"][1]).get("data", [])
            check(len(data) == CHANNELS and min(len(c) for c in data) >= (SECONDS - 1) * RATE,
                  "round %d: filtereddata holds %d channels of the whole storage time" % (round_, CHANNELS))
            check(replies["small"][0] < replies["big"][0],
                  "round %d: the other socket's reply comes before the large one (%.0f ms before, %.1f MB)"
                  % (round_, 1000 * (replies["big"][0] - replies["small"][0]), len(replies["big"][1]) / 1e6))
        replies, longest = poller.finish()
        poller = None
        check(replies > 0, "the 25 Hz poll was answered")
        print("the 25 Hz poll: %d replies, longest wait %.0f ms" % (replies, 1000 * longest), flush=True)
        check(call(control, "close").get("result") is True, "close answers")
        check(program.finish(30) == 0, "the program closes")
    finally:
        if poller:
            poller.finish()
        if failures:
            print(program.output()[-4000:], flush=True)
        program.cleanup()
    print("checks: %d passed, %d failed" % (len(passes), len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--poll"]:
        poll()
    else:
        sys.exit(main())
