#!/usr/bin/env python3
"""Recording over the API of the running program, with curl and websocket-client: a record of the
generator started, paused, continued, given files of the client's own and stopped; its files read
back with MNE, csv and struct; the record-file commands; paths that try to leave the data folder.

Usage: api_records_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import base64
import csv
import json
import os
import struct
import subprocess
import sys
import threading
import time

import mne
import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import check, failures, generator_program, wait_for  # noqa: E402

HTTP = "http://127.0.0.1:4336"
WS = "ws://127.0.0.1:1336/"
CHANNELS = ["O1", "T3", "Fp1", "Fp2", "T4", "O2"]
OUTSIDE_ERROR = "Record path must stay inside the data folder"


def curl(path, *options):
    """The JSON reply of one curl request (a path with its raw query)."""
    done = subprocess.run(["curl", "-s", "--max-time", "60", *options, HTTP + path], capture_output=True)
    try:
        return json.loads(done.stdout.decode("utf-8"))
    except ValueError:
        return {"curl": done.stdout[:200].decode("latin-1"), "stderr": done.stderr.decode("latin-1")}


class Client:
    """One WebSocket client; every call waits for its own reply."""

    def __init__(self):
        self.socket = websocket.create_connection(WS, timeout=60)

    def call(self, command, **args):
        self.socket.send(json.dumps(dict(command=command, **args)))
        return json.loads(self.receive())

    def receive(self):
        # The frames of a large message joined once: websocket-client's own joining of a reply of
        # a hundred frames takes many seconds of its own.
        frame = self.socket.recv_frame()
        pieces = [frame.data]
        while not frame.fin:
            frame = self.socket.recv_frame()
            pieces.append(frame.data)
        return b"".join(pieces).decode("utf-8")

    def close(self):
        self.socket.close()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(folder, skip_hidden=False):
    """Every path below the folder with its bytes (links as their target text); with skip_hidden
    without the folder's own hidden entries (where the embedded browser keeps its caches)."""
    found = {}
    for root, dirs, files in os.walk(folder):
        if skip_hidden and root == folder:
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            files = [f for f in files if not f.startswith(".")]
        for name in dirs + files:
            path = os.path.join(root, name)
            if os.path.islink(path):
                found[path] = "link:" + os.readlink(path)
            elif os.path.isfile(path):
                found[path] = read(path)
            else:
                found[path] = "dir"
    return found


def decoded_files(reply):
    return [(entry["type"], base64.b64decode(entry["data"])) for entry in reply.get("files", [])]


def start_program(environment=None):
    # A home as a Russian user may have it, with ".edf" inside a folder's name: the records'
    # paths are taken apart by their own suffixes only.
    program = generator_program(sys.argv[1], environment, home="Дом x.edf & #1")
    # The favourite generator starts after the five-second countdown.
    def generator_runs():
        reply = curl("/pauserecord")
        return reply.get("command") == "pauserecord" and reply.get("error") != "Device is not connected"

    running = wait_for(generator_runs, 60, 0.5)
    check(running is not None, "the generator runs (pauserecord no longer answers 'Device is not connected')")
    return program


def main_record(program, client):
    print("-- a record started, paused, continued, given files and stopped", flush=True)
    data = program.data
    check(curl("/setsettings?key=RecordSpectrumsFile&value=true").get("result") is True, "spectrum file switched on")
    # Each command falls between the moment its request left and the moment its reply came, so
    # the record's times are checked against those bounds, whatever the machine's speed.
    moments = {}

    def timed(name, action):
        sent = time.monotonic()
        reply = action()
        moments[name] = (sent, time.monotonic())
        return reply

    start = timed("start", lambda: client.call("startrecord", path="session"))
    check(start.get("result") is True and "error" not in start, "startrecord over WebSocket: %s" % start)
    time.sleep(5)
    check(timed("pause", lambda: curl("/pauserecord")).get("result") is True, "pauserecord over HTTP")
    time.sleep(2)
    check(timed("continue", lambda: client.call("continuerecord")).get("result") is True, "continuerecord over WebSocket")
    time.sleep(3)
    answers = b'{"answers":[1,2,3]}'
    query = curl("/addfiletorecord?extension=json&format=base64&body=" + base64.b64encode(answers).decode().replace("=", "%3D"))
    check(query.get("result") is True, "addfiletorecord, query form with format=base64: %s" % query)
    blob = bytes((i * 7) % 256 for i in range(1000000))
    with open(os.path.join(program.scratch, "blob"), "wb") as f:
        f.write(blob)
    octets = curl("/addfiletorecord?extension=bin", "-H", "Content-Type: application/octet-stream",
                  "--data-binary", "@" + os.path.join(program.scratch, "blob"))
    check(octets.get("result") is True, "a POST of 1 MB, application/octet-stream")
    form = curl("/addfiletorecord?extension=form", "--data-binary", "@" + os.path.join(program.scratch, "blob"))
    check(form.get("result") is True, "a POST of 1 MB, application/x-www-form-urlencoded (curl's default)")

    stop = timed("stop", lambda: client.call("stoprecord"))
    files = decoded_files(stop)
    types = [t for t, _ in files]
    check(stop.get("result") is True and "error" not in stop, "stoprecord answers true without error")
    check(types == ["edf", "spectrum", "log", "kvd", "json", "bin", "form"], "files in order: %s" % types)
    check(stop.get("baseName") == "session", "baseName is the EDF file's name without .edf")
    suffixes = [".edf", ".spectrum", ".log", ".kvd", ".json", ".bin", ".form"]
    for (kind, content), suffix in zip(files, suffixes):
        check(content == read(os.path.join(data, "session" + suffix)), "%s equals the file on disk byte for byte" % kind)
    check(dict(files).get("json") == answers and dict(files).get("bin") == blob and dict(files).get("form") == blob,
          "the attached files hold what was sent")

    raw = mne.io.read_raw_edf(os.path.join(data, "session.edf"), preload=True, verbose="error")
    check(raw.ch_names == CHANNELS, "MNE: the montage's channel names %s" % raw.ch_names)
    check(raw.info["sfreq"] == 250, "MNE: 250 Hz")
    def between(first, second):
        """The shortest and the longest time from command `first` to command `second`."""
        return moments[second][0] - moments[first][1], moments[second][1] - moments[first][0]

    # The file holds whole seconds (one data record each): up to one second less than recorded.
    paused = between("pause", "continue")
    recorded = between("start", "stop")
    seconds = raw.n_times / 250
    check(recorded[0] - paused[1] - 1 <= seconds <= recorded[1] - paused[0] + 0.5,
          "MNE: the data of the time recorded less the pause (%.2f s; %.2f..%.2f s recorded, %.2f..%.2f s paused)"
          % ((seconds,) + recorded + paused))
    pauses = [a for a in raw.annotations if a["description"].startswith("PAUSED ")]
    length = float(pauses[0]["description"][7:-1]) if pauses else -1
    check(len(pauses) == 1 and paused[0] - 0.05 <= length <= paused[1] + 0.05,
          "an annotation PAUSED <seconds>s at the pause, as long as the pause (%s; %.2f..%.2f s)" % ((pauses,) + paused))
    before_pause = between("start", "pause")
    check(pauses and before_pause[0] - 1 <= pauses[0]["onset"] <= before_pause[1] + 0.5,
          "placed where the pause was (%.2f..%.2f s)" % before_pause)

    lines = read(os.path.join(data, "session.log")).decode("utf-8").split("\r\n")
    fields = [line.split("\t") for line in lines if line]
    check(all(len(f) == 3 and f[0].isdigit() for f in fields), "the log holds <ms>\\t<name>\\t<value> lines")
    names = [f[1] for f in fields]
    wanted = ["Device", "Date", "Timestamp", "Frequency", "Channels", "RECORD_PAUSE", "PAUSED", "RECORD_CONTINUE",
              "StopRecord"]
    check(all(n in names for n in wanted) and names.index("RECORD_PAUSE") < names.index("PAUSED")
          < names.index("RECORD_CONTINUE") < names.index("StopRecord"), "the log's items in order: %s" % names)

    with open(os.path.join(data, "session.kvd"), newline="", encoding="utf-8") as f:
        table = list(csv.reader(f, delimiter=";"))
    columns = ["timestamp"] + ["%s_%s" % (r, c) for c in CHANNELS
                               for r in ("alpha", "beta", "gamma", "delta", "theta", "spectrum_power")]
    columns += ["meditation", "meditation_thr_min", "meditation_thr_max", "concentration", "concentration_thr_min",
                "concentration_thr_max", "spectrum_power"]
    check(table and table[0][:len(columns)] == columns and len(table) > 5, "csv reads the KVD table with its columns")

    spectrum = read(os.path.join(data, "session.spectrum"))
    count = struct.unpack(">iiiI", spectrum[4:20])
    check(spectrum[:4] == b"KSPX" and count[1] == 6, "struct reads the spectrum file: KSPX, 6 channels")


def raw_alongside(client, data):
    print("-- raw data alongside", flush=True)
    check(curl("/setsettings?key=RecordRawEDFAlongside&value=true").get("result") is True, "raw BDF switched on")
    client.call("startrecord", path="raw")
    check(wait_for(lambda: curl("/currentdeviceinfo").get("recordDuration", 0) >= 1, 60, 0.2) is not None,
          "the record reaches a second")
    stop = curl("/stoprecord")  # on a connection thread of the HTTP server
    types = [t for t, _ in decoded_files(stop)]
    check(types[:2] == ["edf", "bdf"], "bdf follows edf: %s" % types)
    check(dict(decoded_files(stop))["bdf"] == read(os.path.join(data, "raw.raw.bdf")), "the BDF file as on disk")
    raw = mne.io.read_raw_bdf(os.path.join(data, "raw.raw.bdf"), preload=True, verbose="error")
    check(raw.ch_names == CHANNELS and raw.n_times >= 250, "MNE reads the raw BDF")
    curl("/setsettings?key=RecordRawEDFAlongside&value=false")


def second_start(client, data):
    print("-- a second startrecord during a record", flush=True)
    client.call("startrecord", path="first")
    # Two whole seconds written, as the program counts them, however slowly the data comes.
    written = wait_for(lambda: curl("/currentdeviceinfo").get("recordDuration", 0) >= 2, 60, 0.2)
    check(written is not None, "the first record reaches two seconds")
    again = client.call("startrecord", path="second")
    check(again.get("result") is True, "the second startrecord answers true")
    log = read(os.path.join(data, "first.log"))
    check(log.endswith(b"\tStopRecord\t\r\n"), "the first record was stopped")
    raw = mne.io.read_raw_edf(os.path.join(data, "first.edf"), preload=True, verbose="error")
    check(raw.n_times >= 2 * 250, "its EDF file is complete on disk (%d samples)" % raw.n_times)
    time.sleep(1.5)
    check(client.call("stoprecord").get("baseName") == "second", "the stop returns the second record")


def paths(program, client):
    print("-- paths that leave the data folder", flush=True)
    data = program.data
    outside = os.path.join(program.home, "outside")
    os.makedirs(outside, exist_ok=True)
    with open(os.path.join(outside, "canary.edf"), "w") as f:
        f.write("canary")
    os.symlink(outside, os.path.join(data, "outlink"))
    before = {**snapshot(program.home, skip_hidden=True), **snapshot(outside)}
    for path in ("../x", "/abs/x", "%2e%2e/x", "%2E%2E%2Fx", "outlink/x", "sub/..%2f..%2fx"):
        start = curl("/startrecord?path=" + path)
        check(start.get("result") is False and start.get("error") == OUTSIDE_ERROR, "startrecord path=%s refused" % path)
        for action in ("get", "delete", "set"):
            reply = curl("/records?action=%s&path=%s&extension=edf&data=lost" % (action, path.replace("x", "canary")))
            check(reply.get("result") is False and reply.get("error") == OUTSIDE_ERROR,
                  "records %s path=%s refused" % (action, path))
    after = {**snapshot(program.home, skip_hidden=True), **snapshot(outside)}
    # The program saves its own settings file when it likes (no request here names it).
    settings = os.path.join(data, "Settings.xml")
    changed = sorted(path for path in set(before) | set(after) if before.get(path) != after.get(path) and path != settings)
    check(not changed, "nothing changed inside or outside the data folder (%s)" % changed)
    sub = curl("/startrecord?path=sub%2Fdeeper%2Fx")
    time.sleep(1.5)
    client.call("stoprecord")
    check(sub.get("result") is True and os.path.getsize(os.path.join(data, "sub", "deeper", "x.edf")) > 256,
          "a sub-folder path is accepted and created")


def record_files(program, client):
    print("-- records, getuserrecords, existingfiles", flush=True)
    data = program.data
    listed = {entry["command"]: entry for entry in curl("/help").get("commands", [])}
    ours = ["startrecord", "stoprecord", "pauserecord", "continuerecord", "addfiletorecord", "getuserrecords", "records"]
    check(all(name in listed for name in ours) and "existingfiles" not in listed,
          "help lists the recording commands, not the secret existingfiles")
    check(listed.get("startrecord", {}).get("description") == "Starts data recording"
          and "files" in json.dumps(listed.get("stoprecord", {})), "with their descriptions")
    listing = curl("/records")
    check(listing.get("result") is True and {"path": "session", "files": ["edf", "kvd", "log"]} in listing["files"],
          "records lists the session record")
    got = client.call("records", action="get", path="session", extensions="EDF;;log")
    check(base64.b64decode(got["files"]["edf"]) == read(os.path.join(data, "session.edf"))
          and sorted(got["files"]) == ["edf", "log"], "records get with extensions")
    check(curl("/records?action=set&path=session&extension=TXT&data=hello").get("result") is True
          and read(os.path.join(data, "session.txt")) == b"hello", "records set writes session.txt")
    client.call("startrecord", path="user")
    check(curl("/addlogitem?type=GUID&text=g-1").get("result") is True, "addlogitem GUID")
    check(curl("/addlogitem?type=User&text=ann").get("result") is True, "addlogitem User")
    refused = curl("/records?action=delete&path=user")
    check(refused.get("error") == "Record is being written", "records delete of the running record is refused")
    time.sleep(1.5)
    client.call("stoprecord")
    users = curl("/getuserrecords")
    mine = [r for r in users.get("files", []) if r.get("GUID") == "g-1"]
    check(len(mine) == 1 and mine[0].get("User") == "ann" and all("\r" not in v for v in mine[0].values()),
          "getuserrecords lists the record with GUID and User: %s" % mine)
    os.makedirs(os.path.join(data, "http", "files"), exist_ok=True)
    for name, size in (("ten", 10), ("eleven", 11)):
        with open(os.path.join(data, "http", "files", name), "wb") as f:
            f.write(b"x" * size)
    existing = curl("/existingfiles").get("files", [])
    check("eleven" in existing and "ten" not in existing, "existingfiles lists the 11-byte file only")


def big_stop_keeps_others_answered(program, client):
    print("-- a large stop reply while other clients ask", flush=True)
    client.call("startrecord", path="big")
    time.sleep(1.5)
    big = os.path.join(program.scratch, "big")
    with open(big, "wb") as f:
        f.write(os.urandom(40000000))
    check(curl("/addfiletorecord?extension=gamelog", "-H", "Content-Type: application/octet-stream",
               "--data-binary", "@" + big).get("result") is True, "a 40 MB file attached")
    latencies = []
    stopping = threading.Event()

    def ask():
        while not stopping.is_set():
            started = time.monotonic()
            reply = curl("/version")
            latencies.append((started, time.monotonic() - started, reply.get("result")))
            time.sleep(0.02)

    asker = threading.Thread(target=ask)
    asker.start()
    time.sleep(0.3)
    began = time.monotonic()
    client.socket.send(json.dumps({"command": "stoprecord"}))
    text = client.receive()
    ended = time.monotonic()
    stop = json.loads(text)
    print("     the stop reply: %d characters in %.2f s, parsed in %.2f s"
          % (len(text), ended - began, time.monotonic() - ended), flush=True)
    time.sleep(0.3)
    stopping.set()
    asker.join()
    check(decoded_files(stop)[-1][1] == read(big), "the stop returns the 40 MB file (%.2f s)" % (ended - began))
    check(all(ok is True for _, _, ok in latencies), "every other client's request was answered")
    answered_during = [l for l in latencies if began <= l[0] and l[0] + l[1] <= ended]
    check(len(answered_during) > 0, "other clients were answered while the stop ran (%d; longest wait %.2f s)"
          % (len(answered_during), max(l for _, l, _ in latencies)))


def reply_limit():
    print("-- a small reply limit", flush=True)
    program = start_program({"TAVLIX_RECORD_REPLY_LIMIT": "25000"})
    try:
        client = Client()
        client.call("startrecord", path="limited")
        # A second written, then a file of the client's own larger than the limit: the record's
        # files fit or not by their sizes at the stop, the client's file never does.
        check(wait_for(lambda: curl("/currentdeviceinfo").get("recordDuration", 0) >= 1, 60, 0.2) is not None,
              "the record reaches a second")
        big = os.path.join(program.scratch, "big")
        with open(big, "wb") as f:
            f.write(b"y" * 30000)
        check(curl("/addfiletorecord?extension=big", "-H", "Content-Type: application/octet-stream",
                   "--data-binary", "@" + big).get("result") is True, "a file of 30000 bytes attached")
        stop = client.call("stoprecord")
        # A record shorter than the first spectrum window has no KVD rows, and so no KVD table.
        sizes = [(kind, os.path.getsize(os.path.join(program.data, "limited." + kind))) for kind in ("edf", "log", "kvd")
                 if os.path.exists(os.path.join(program.data, "limited." + kind))]
        used, fitting, errors = 0, [], ""
        for kind, size in sizes + [("big", 30000)]:
            if used + size <= 25000:
                used += size
                fitting.append(kind)
            else:
                errors += "%s is too large to send (%d bytes). " % (kind, size)
        types = [t for t, _ in decoded_files(stop)]
        check(types == fitting and stop.get("error", "") == errors,
              "the reply holds what fits: %s, %r (%r)" % (types, stop.get("error"), errors))
        check("edf" in types and "big" not in types and stop.get("result") is True,
              "the EDF file fits, the client's file does not, result true")
        check(client.call("pauserecord").get("result") is False, "and the program answers on")
        client.close()
    finally:
        program.cleanup()


def main():
    program = start_program()
    try:
        client = Client()
        main_record(program, client)
        raw_alongside(client, program.data)
        second_start(client, program.data)
        paths(program, client)
        record_files(program, client)
        big_stop_keeps_others_answered(program, client)
        client.close()
    finally:
        program.cleanup()
    reply_limit()
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
