#!/usr/bin/env python3
"""Many API clients at once against a program whose device streams: readers call every read-only
command of the catalogue at full speed over HTTP (each on its own kept-alive connection) and over
WebSocket, while writers start and stop devices, rename the montage, change the filters, the
storage time and the settings, and start, pause, continue and stop records.

Usage: stress_clients.py --http PORT --ws PORT --seconds S [--readers N] [--ws-readers N]
                         [--pollers N] [--writers all|stream] [--generator NAME] [--headset NAME]
"stream" writers leave the running device, its montage and records alone (for a long run that
measures the engine's rate through a record of its own); "all" adds the device, montage and record
writers. Prints one JSON summary line: requests
answered per command, the errors (at most 20 kept), the rounds each writer finished."""
import argparse
import http.client
import json
import threading
import time
import urllib.parse

import websocket

# Commands that only read; "{record}" is the record the record writer closed first.
READS = [
    "help", "version", "controloptions", "screeninfo", "getallsettings", "getsettings?key=LPF",
    "getfavoritedevicename", "listdevices", "devicecount", "getdeviceinfo?id=0", "currentdeviceinfo",
    "getdatastoragetime", "getfilters", "filtereddata", "rawdata", "grabfiltereddata", "grabrawdata",
    "lastspectrum", "getspectrum", "grabspectrum", "rhythms", "rhythmshistory", "meditation",
    "meditationhistory", "concentration", "concentrationhistory", "bci", "mentalstatestatus",
    "getmentalstatefile?index=1", "getuserrecords", "records", "records?action=get&path={record}",
    "existingfiles",
]
# Commands that change state, and those this load leaves out on purpose (close ends the program;
# the mental-state and account commands have their own tests).
WRITES = {
    "startsearch", "stopsearch", "startdevice", "setmontage", "makefavorite", "setsettings",
    "setfilters", "setlpf", "sethpf", "setbsf", "setdatastoragetime", "enabledatagrabmode",
    "disabledatagrabmode", "startrecord", "pauserecord", "continuerecord", "stoprecord",
    "addedfannotation", "addlogitem", "addfiletorecord",
}
LEFT_OUT = {"close", "recordmentalstate", "erasementalstate", "startmentalstaterecognition",
            "stopmentalstaterecognition", "usermanage", "gamemanage"}


class Load:
    def __init__(self, options):
        self.options = options
        self.deadline = time.monotonic() + options.seconds
        self.lock = threading.Lock()
        self.answered = {}
        self.succeeded = {}
        self.errors = []
        self.error_count = 0
        self.rounds = {}
        self.started = {}
        self.not_started = {}
        self.record = "stress/none"

    def time_left(self):
        return time.monotonic() < self.deadline

    def error(self, text):
        with self.lock:
            self.error_count += 1
            if len(self.errors) < 20:
                self.errors.append(text)

    def note(self, command, reply):
        name = command.split("?")[0]
        with self.lock:
            self.answered[name] = self.answered.get(name, 0) + 1
            if reply.get("result") is True:
                self.succeeded[name] = self.succeeded.get(name, 0) + 1

    def check_reply(self, command, reply):
        """What a reply must hold whatever else happens meanwhile."""
        name = command.split("?")[0]
        if not isinstance(reply, dict) or reply.get("command", "").lower() != name or "result" not in reply:
            self.error("%s: malformed reply %.200r" % (command, reply))
            return False
        if name == "currentdeviceinfo" and reply["result"] is True:
            if len(reply.get("currentChannelsNames", [])) != reply.get("currentChannels"):
                self.error("currentdeviceinfo: names and count disagree: %.300r" % reply)
        if name in ("filtereddata", "rawdata") and reply["result"] is True:
            lengths = {len(channel) for channel in reply.get("data", [])}
            if len(lengths) > 1:
                self.error("%s: channels of different lengths %r" % (name, sorted(lengths)))
        return True


class HttpClient:
    def __init__(self, load):
        self.load = load
        self.connection = None

    def call(self, command):
        if self.connection is None:
            self.connection = http.client.HTTPConnection("127.0.0.1", self.load.options.http, timeout=120)
        path = "/" + command.replace("{record}", self.load.record)
        try:
            self.connection.request("GET", path)
            response = self.connection.getresponse()
            body = response.read()
        except Exception as error:  # noqa: BLE001 - every failure is reported
            self.connection.close()
            self.connection = None
            self.load.error("http %s: %r" % (command, error))
            return None
        if response.status != 200:
            self.load.error("http %s: status %d %.200r" % (command, response.status, body))
            return None
        try:
            reply = json.loads(body)
        except ValueError:
            self.load.error("http %s: not JSON: %.200r" % (command, body))
            return None
        if not self.load.check_reply(command, reply):
            return None
        self.load.note(command, reply)
        return reply

    def close(self):
        if self.connection is not None:
            self.connection.close()


class WsClient:
    def __init__(self, load):
        self.load = load
        self.socket = websocket.create_connection("ws://127.0.0.1:%d/" % load.options.ws, timeout=120)

    def call(self, command):
        text = command.replace("{record}", self.load.record)
        try:
            self.socket.send(text)
            reply = json.loads(self.socket.recv())
        except Exception as error:  # noqa: BLE001
            self.load.error("ws %s: %r" % (command, error))
            raise
        if not self.load.check_reply(command, reply):
            return None
        self.load.note(command, reply)
        return reply

    def close(self):
        self.socket.close()


def forever(load, body, name, client_kind=HttpClient):
    """Runs `body(client, round)` until the time is up (and at most a million rounds)."""
    client = None
    try:
        client = client_kind(load)
        for round_ in range(1000000):
            if not load.time_left():
                break
            body(client, round_)
            with load.lock:
                load.rounds[name] = load.rounds.get(name, 0) + 1
    except Exception as error:  # noqa: BLE001
        load.error("%s stopped: %r" % (name, error))
    finally:
        if client is not None:
            client.close()


def reader(offset):
    def body(client, round_):
        client.call(READS[(offset + round_) % len(READS)])
    return body


def poller(client, round_):
    client.call("currentdeviceinfo")


def wait_until(client, load, command, probe, seconds):
    """Asks until the reply satisfies `probe`; False when the time runs out first."""
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        reply = client.call(command)
        if reply is not None and probe(reply):
            return True
    return False


def device_writer(load):
    names = [name for name in (load.options.generator, load.options.headset) if name]

    def body(client, round_):
        target = names[round_ % 2]
        client.call("startsearch")
        if not wait_until(client, load, "listdevices",
                          lambda r: any(d.get("name") == target for d in r.get("devices", [])), 30):
            load.error("device writer: %s was not found" % target)
            return
        # The listing may still be the one the new search is replacing: a start refused because
        # the device is gone for that moment is asked again.
        if not wait_until(client, load, "startdevice?sn=" + urllib.parse.quote(target),
                          lambda r: r.get("result") is True, 30):
            load.error("device writer: the start of %s was refused for 30 s" % target)
            return
        # A start may lose against the search or the favourite device's own start; the next round
        # tries again, and the caller checks that each device ran at least once.
        outcome = load.started if wait_until(
            client, load, "currentdeviceinfo",
            lambda r: r.get("device", {}).get("name") == target and r.get("quality"), 20) else load.not_started
        with load.lock:
            outcome[target] = outcome.get(target, 0) + 1
    return body


def montage_writer(client, round_):
    reply = client.call("currentdeviceinfo")
    names = reply.get("currentChannelsNames") if reply else None
    if names:
        renamed = ["%s~%d" % (name.split("~")[0], round_ % 7) for name in names]
        client.call("setmontage?channelnames=" + ",".join(renamed))


def filter_writer(client, round_):
    client.call("setlpf?value=%d" % (30 + round_ % 10))
    client.call("sethpf?value=%d" % (1 + round_ % 3))
    client.call("setbsf?value=%d" % (50 if round_ % 2 else 60))
    if round_ % 5 == 0:
        client.call("setfilters")


def storage_writer(client, round_):
    client.call("setdatastoragetime?value=%d" % (2 + round_ % 19))
    client.call("enabledatagrabmode" if round_ % 3 else "disabledatagrabmode")


def settings_writer(client, round_):
    client.call("setsettings?key=VisualYScale&value=%d" % (50 + round_ % 100))
    # The generator restarts its pacing on every change of its settings, which drops the samples
    # of the tick in progress: a run that measures the engine's rate leaves them alone.
    if client.load.options.writers == "all":
        client.call("setsettings?type=virtualdevices&key=GeneratorAmplitude&value=%d" % (20 + round_ % 50))
    client.call("setsettings?key=LPF&value=%d" % (35 + round_ % 5))
    client.call("makefavorite?value=GeneratorDevice")


def record_writer(load):
    def body(client, round_):
        started = client.call("startrecord?path=stress/r%d" % round_)
        client.call("addedfannotation?text=mark%d" % round_)
        client.call("addlogitem?text=line%d&type=stress" % round_)
        client.call("addfiletorecord?extension=txt&body=note%d" % round_)
        client.call("pauserecord")
        client.call("continuerecord")
        # A second of data makes a record with files (a device switch may close it before).
        wait_until(client, load, "currentdeviceinfo", lambda r: r.get("recordDuration", 0) >= 1 or not r.get("isRecording"), 3)
        stopped = client.call("stoprecord")
        if started and started.get("result") and stopped and stopped.get("baseName"):
            load.record = "stress/" + stopped["baseName"]
    return body


def run(options):
    load = Load(options)
    threads = []

    def start(target, *args):
        thread = threading.Thread(target=target, args=args, daemon=True)
        thread.start()
        threads.append(thread)

    for i in range(options.readers):
        start(forever, load, reader(i * 7), "http reader")
    for i in range(options.ws_readers):
        start(forever, load, reader(i * 11 + 3), "ws reader", WsClient)
    for i in range(options.pollers):
        start(forever, load, poller, "currentdeviceinfo poller")
    writers = [(filter_writer, "filter writer"), (storage_writer, "storage writer"),
               (settings_writer, "settings writer")]
    if options.writers == "all":
        writers += [(record_writer(load), "record writer"), (device_writer(load), "device writer"),
                    (montage_writer, "montage writer")]
    for body, name in writers:
        start(forever, load, body, name)
    # The same writers once more over WebSocket, where commands run on the GUI thread itself.
    start(forever, load, filter_writer, "ws filter writer", WsClient)
    start(forever, load, settings_writer, "ws settings writer", WsClient)
    for thread in threads:
        thread.join(options.seconds + 300)
    return load


def catalogue_gaps(options):
    """Commands of help that this load neither reads nor writes nor leaves out knowingly."""
    client = HttpClient(Load(options))
    reply = client.call("help") or {}
    client.close()
    names = {entry["command"].lower() for entry in reply.get("commands", [])}
    known = {command.split("?")[0] for command in READS} | WRITES | LEFT_OUT
    return sorted(names - known)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--http", type=int, required=True)
    parser.add_argument("--ws", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--readers", type=int, default=16)
    parser.add_argument("--ws-readers", type=int, default=4)
    parser.add_argument("--pollers", type=int, default=2)
    parser.add_argument("--writers", choices=["all", "stream"], default="all")
    parser.add_argument("--generator", default="GeneratorDevice")
    parser.add_argument("--headset", default="")
    options = parser.parse_args()
    gaps = catalogue_gaps(options)
    load = run(options)
    print(json.dumps({"answered": load.answered, "succeeded": load.succeeded, "rounds": load.rounds,
                      "started": load.started, "notStarted": load.not_started, "errorCount": load.error_count, "errors": load.errors,
                      "unclassified": gaps, "reads": sorted({c.split("?")[0] for c in READS})}), flush=True)


if __name__ == "__main__":
    main()
