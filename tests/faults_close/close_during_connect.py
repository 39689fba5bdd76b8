#!/usr/bin/env python3
"""The program asked to close while it connects its favourite headset (run by CTest under
xvfb-run): a simulated headset that never answers the connection, or refuses it after a while.
The close comes through the HTTP API, the WebSocket API (as the web page's "Закрыть" sends it),
the main window's close button or SIGTERM (a log-out), right after the start of the device began;
each time the program must end by itself with exit code 0. A start over WebSocket is answered while the headset
is still silent, and leaves the other sockets answered. A close over HTTP while other HTTP clients
keep changing the signed-in account, whose settings are written on the main thread as it ends:
the program ends by itself, without ending the clients' threads by force.

Usage: close_during_connect.py <Tavlix executable>"""

import json
import os
import http.client
import signal
import sys
import threading
import time

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "startup"))
from startup_scenarios import (Program, Scratch, api_get, api_listening, check, failures, main_window,  # noqa: E402
                               wait_for)
from x11_windows import Display  # noqa: E402

WS_PORT = 1336
HEADSET = "Korvantis-8 (5A1E)"
SETTINGS = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><FavoriteDevice>%s</FavoriteDevice>"
            "</KorvantisSettings>\n" % HEADSET)
# Long enough that no attempt ends by itself while the test waits.
QUIET_MS = 600000
# Faults of the headset: it never answers, or refuses each connection after 5 s.
SILENT = {"silent": True}
REFUSING = {"connectFailures": -1}


def scenario(faults, connect_ms):
    return {"connectTimeoutMs": QUIET_MS,
            "peripherals": [{"kind": "headset", "name": HEADSET, "address": "00:A0:50:00:01:01",
                             "advertising": {"delayMs": 200}, "timing": {"connectMs": connect_ms},
                             "faults": faults}]}


def close_over_http(program, display):
    return api_get("/close").get("result") is True


def close_over_websocket(program, display):
    client = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=30)
    try:
        client.send("close")
        # As the web page does, the socket stays open until the reply comes or the program ends
        # (the command of a socket closed before its turn is not run).
        try:
            client.recv()
        except Exception:  # the program ended first
            pass
        return True
    finally:
        client.close()


def close_the_window(program, display):
    window = main_window(display)
    if window is None:
        return False
    display.close(window[0])
    return True


def close_by(signal_number):
    def send(program, display):
        program.process.send_signal(signal_number)
        return True
    return send


CASES = [
    ("a silent headset, close over HTTP", SILENT, 20, close_over_http),
    ("a silent headset, close over WebSocket", SILENT, 20, close_over_websocket),
    ("a silent headset, the main window closed", SILENT, 20, close_the_window),
    ("a silent headset, SIGTERM", SILENT, 20, close_by(signal.SIGTERM)),
    ("a headset that refuses after 5 s, close over HTTP", REFUSING, 5000, close_over_http),
]


def close_and_expect_the_end(program, display, what, close):
    """Sends the close, then the program must end by itself with exit code 0."""
    check(close(program, display), "%s: the close is sent" % what)
    code = program.finish(30)
    check(code == 0, "%s: the program ends with exit code 0 (%s)" % (what, code))
    if code != 0:
        print(program.output()[-3000:], flush=True)


def close_during_connect(executable, display, what, faults, connect_ms, close):
    print("-- " + what, flush=True)
    folder = Scratch("tavlix-close-")
    path = os.path.join(folder.path, "scenario.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario(faults, connect_ms), f)
    program = Program(executable, environment={"TAVLIX_BLE_SIMULATION": path}, settings=SETTINGS)
    try:
        # The favourite device starts five seconds after the search found it.
        starting = wait_for(lambda: "Starting device" + HEADSET in program.output() and api_listening(), 120)
        check(bool(starting), "%s: the start of the headset begins" % what)
        if not starting:
            print(program.output()[-3000:], flush=True)
            return
        close_and_expect_the_end(program, display, what, close)
    finally:
        program.cleanup()
        folder.remove()


def start_over_websocket(executable):
    """A silent headset started over WebSocket, as the web page starts one: the command is answered
    while the start still tries to connect, the other sockets go on being answered, and the close
    then ends the program."""
    what = "a silent headset started over WebSocket"
    print("-- " + what, flush=True)
    folder = Scratch("tavlix-close-")
    path = os.path.join(folder.path, "scenario.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario(SILENT, 20), f)
    program = Program(executable, environment={"TAVLIX_BLE_SIMULATION": path},
                      settings="<?xml version=\"1.0\"?>\n<KorvantisSettings/>\n")
    clients = []
    try:
        found = wait_for(lambda: api_listening() and any(
            d.get("name") == HEADSET for d in api_get("/listdevices").get("devices", [])), 120)
        check(bool(found), "%s: the search finds the headset" % what)
        if not found:
            print(program.output()[-3000:], flush=True)
            return
        starter = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=30)
        other = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=30)
        clients += [starter, other]
        starter.send(json.dumps({"command": "startdevice", "sn": HEADSET}))
        try:
            reply = json.loads(starter.recv())
        except websocket.WebSocketTimeoutException:
            reply = {}
        check(reply.get("command") == "startdevice" and reply.get("result") is True,
              "%s: the start is answered while the headset is still silent (%s)" % (what, reply))
        check(bool(wait_for(lambda: "Starting device" + HEADSET in program.output(), 30)),
              "%s: the start of the headset begins" % what)
        for _ in range(3):
            other.send("version")
            try:
                answer = json.loads(other.recv())
            except websocket.WebSocketTimeoutException:
                answer = {}
            check(answer.get("command") == "version",
                  "%s: another socket is answered during the connection (%s)" % (what, answer))
        check(api_get("/currentdeviceinfo").get("error") == "Device is not connected",
              "%s: no device has started meanwhile" % what)
        close_and_expect_the_end(program, None, what, close_over_websocket)
    finally:
        for client in clients:
            client.close()
        program.cleanup()
        folder.remove()


def close_while_accounts_change(executable):
    what = "a close over HTTP while twelve clients sign out"
    print("-- " + what, flush=True)
    program = Program(executable, settings="<?xml version=\"1.0\"?>\n<KorvantisSettings/>\n")
    stop = threading.Event()
    answered = [0] * 12

    def sign_out_again_and_again(k):
        connection = None
        while not stop.is_set():
            try:
                if connection is None:
                    connection = http.client.HTTPConnection("127.0.0.1", 4336, timeout=30)
                connection.request("GET", "/usermanage?action=logout")
                connection.getresponse().read()
                answered[k] += 1
            except (OSError, http.client.HTTPException):
                connection = None
                time.sleep(0.05)

    clients = [threading.Thread(target=sign_out_again_and_again, args=(k,), daemon=True) for k in range(12)]
    try:
        listening = wait_for(api_listening, 120)
        check(bool(listening), "%s: the API listens" % what)
        if not listening:
            print(program.output()[-3000:], flush=True)
            return
        for client in clients:
            client.start()
        check(bool(wait_for(lambda: all(answered), 30)), "%s: every client is answered (%s)" % (what, answered))
        close_and_expect_the_end(program, None, what, close_over_http)
        check("terminated" not in program.output(), "%s: no connection thread is ended by force" % what)
    finally:
        stop.set()
        for client in clients:
            client.join(40)
        program.cleanup()


def main():
    executable = sys.argv[1]
    display = Display()
    for what, faults, connect_ms, close in CASES:
        close_during_connect(executable, display, what, faults, connect_ms, close)
    start_over_websocket(executable)
    close_while_accounts_change(executable)
    print("%d failure(s)" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
