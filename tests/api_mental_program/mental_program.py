#!/usr/bin/env python3
"""The mental-state commands of the running program with the generator: a state recorded, its
file downloaded over HTTP (as a file and in Base64) and WebSocket and read with MNE, the index
checks, erasure, recognition trained on two states and stopped; and without a device.

Usage: mental_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import base64
import json
import os
import subprocess
import sys
import time

import mne
import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import Program, api_listening, check, failures, generator_program, members, wait_for  # noqa: E402

HTTP = "http://127.0.0.1:4336"
WS = "ws://127.0.0.1:1336/"
CHANNELS = ["O1", "T3", "Fp1", "Fp2", "T4", "O2"]
INDEX_ERROR = "Provide 'index' of state between 1 and 4"


def curl_raw(path, *options):
    return subprocess.run(["curl", "-s", "--max-time", "60", *options, HTTP + path], capture_output=True)


def curl(path, *options):
    done = curl_raw(path, *options)
    try:
        return json.loads(done.stdout.decode("utf-8"))
    except ValueError:
        return {"curl": done.stdout[:200].decode("latin-1")}


def status():
    return curl("/mentalstatestatus")


def start_program(with_device):
    program = generator_program(sys.argv[1]) if with_device else Program(sys.argv[1])
    check(wait_for(api_listening, 60) is not None, "the API listens")
    if with_device:
        running = wait_for(lambda: "error" not in status() and status().get("result") is True, 60, 0.5)
        check(running is not None, "the generator runs (mentalstatestatus answers)")
    return program


def without_device():
    print("-- without a device", flush=True)
    program = start_program(with_device=False)
    try:
        for command in ("mentalstatestatus", "recordmentalstate?index=1", "erasementalstate?index=1",
                        "startmentalstaterecognition", "stopmentalstaterecognition"):
            reply = curl("/" + command)
            check(members(reply) == {"error": "Device is not connected", "result": False}, "%s: %s" % (command, reply))
        reply = curl("/getmentalstatefile?index=3")
        check(members(reply) == {"error": "Unable to open file 3.edf", "result": False},
              "getmentalstatefile needs no device: %s" % reply)
        time.sleep(1)
        folder = os.path.join(program.data, "MentalStates")
        check(not os.path.isdir(folder) or not [n for n in os.listdir(folder) if n.endswith(".edf")],
              "nothing was queued: no state file appears")
    finally:
        program.cleanup()


def record_state(client, index_text, state):
    reply = curl("/recordmentalstate?" + index_text)
    check(members(reply) == {"result": True}, "recordmentalstate?%s accepted: %s" % (index_text, reply))
    seen = wait_for(lambda: status().get("recognitionState") == "Recording", 30, 0.1)
    check(seen is not None, "mentalstatestatus shows Recording")
    done = wait_for(lambda: state in status().get("recordedStates", []), 60, 0.2)
    check(done is not None, "then recordedStates holds %d: %s" % (state, status()))


def state_files(program, client):
    print("-- a state recorded and downloaded", flush=True)
    first = status()
    check(first.get("recognitionState") == "NotRecognizing" and first.get("recordedStates") == []
          and first.get("maxStates") == 4 and first.get("lastState") == -1 and first.get("isRecognizing") is False
          and first.get("canBeTrained") is False and first.get("trainingError"), "the first status: %s" % first)
    record_state(client, "INDEX=2", 2)
    folder = os.path.join(program.data, "MentalStates")
    with open(os.path.join(folder, "2.edf"), "rb") as f:
        on_disk = f.read()

    done = curl_raw("/getmentalstatefile?index=2", "-D", "-")
    head, _, body = done.stdout.partition(b"\r\n\r\n")
    check(body == on_disk and len(body) > 256, "over HTTP the file comes as is (%d bytes)" % len(body))
    check(b'filename="2.edf"' in head or b"filename=2.edf" in head, "named 2.edf: %s" % head.decode("latin-1"))
    # Beside the program's home folder, removed with it.
    downloaded = os.path.join(program.scratch, "2.edf")
    with open(downloaded, "wb") as f:
        f.write(body)
    raw = mne.io.read_raw_edf(downloaded, preload=True, verbose="error")
    seconds = raw.n_times / raw.info["sfreq"]
    check(raw.ch_names == CHANNELS and abs(seconds - 10) <= 0.5,
          "MNE reads the montage's channels, 10 s: %s, %.2f s" % (raw.ch_names, seconds))

    as_json = curl("/getmentalstatefile?index=2&base64=false")
    check(as_json.get("filename") == "2.edf.b64" and base64.b64decode(as_json.get("file", "")) == on_disk
          and "asfile" not in as_json, "base64=false gives the members file and filename 2.edf.b64")
    client.send(json.dumps({"command": "getmentalstatefile", "index": "2"}))
    ws = json.loads(client.recv())
    check(ws.get("filename") == "2.edf.b64" and base64.b64decode(ws.get("file", "")) == on_disk,
          "over WebSocket always file and filename")

    rows = [("index=0", INDEX_ERROR, False), ("index=5", INDEX_ERROR, False), ("index=abc", INDEX_ERROR, False),
            ("", INDEX_ERROR, False), ("index=", INDEX_ERROR, False), ("index=%202", None, True),
            ("index=02", None, True), ("Index=%2B2", None, True), ("index=3", "Unable to open file 3.edf", False)]
    for query, error, found in rows:
        reply = curl("/getmentalstatefile?base64=1&" + query)
        ok = reply.get("result") is found and reply.get("error") == error
        if found:
            ok = ok and reply.get("filename") == "2.edf.b64" and base64.b64decode(reply["file"]) == on_disk
        check(ok, "getmentalstatefile?%s: %s" % (query, {k: v for k, v in reply.items() if k != "file"}))
    for query in ("index=0", "index=5", "index=abc", ""):
        for command in ("recordmentalstate", "erasementalstate"):
            reply = curl("/%s?%s" % (command, query))
            check(members(reply) == {"error": INDEX_ERROR, "result": False}, "%s?%s: %s" % (command, query, reply))


def recognition(program, client):
    print("-- erasure and recognition", flush=True)
    record_state(client, "index=1", 1)
    record_state(client, "index=3", 3)
    check(curl("/erasementalstate?index=3").get("result") is True, "erasementalstate?index=3 accepted")
    erased = wait_for(lambda: status().get("recordedStates") == [1, 2], 30, 0.1)
    check(erased is not None and not os.path.exists(os.path.join(program.data, "MentalStates", "3.edf")),
          "erasure removes 3.edf: %s" % status())

    # The start is queued: a status asked right after its reply may still find NotRecognizing (a
    # slow build shows it). The reply to the start may already find the training over on a fast
    # machine, and a poll may miss a short training on a slow one: after that old state the states
    # seen must be Training, Recognizing or both, in that order, and nothing else.
    started = curl("/startmentalstaterecognition")
    check(members(started) == {"result": True}, "startmentalstaterecognition accepted")
    states = []

    def recognizing():
        current = status().get("recognitionState")
        if not states or states[-1] != current:
            states.append(current)
        return current == "Recognizing"
    seen = wait_for(recognizing, 60, 0.05) is not None
    after_start = states[1:] if states[:1] == ["NotRecognizing"] else states
    check(seen and after_start in (["Training", "Recognizing"], ["Recognizing"]),
          "the status goes to Training, then Recognizing: %s" % states)
    bci = wait_for(lambda: curl("/bci").get("mental_state") in (1, 2), 60, 0.3)
    check(bci is not None, "bci's mental_state becomes a recorded state's number: %s" % curl("/bci").get("mental_state"))
    check(status().get("lastState") in (1, 2) and status().get("isRecognizing") is True, "lastState and isRecognizing")
    client.send(json.dumps({"command": "stopmentalstaterecognition"}))
    check(json.loads(client.recv()).get("result") is True, "stopmentalstaterecognition over WebSocket")
    stopped = wait_for(lambda: status().get("recognitionState") == "NotRecognizing", 30, 0.1)
    check(stopped is not None, "back to NotRecognizing")


def main():
    without_device()
    program = start_program(with_device=True)
    try:
        client = websocket.create_connection(WS, timeout=60)
        state_files(program, client)
        recognition(program, client)
        client.close()
    finally:
        program.cleanup()
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
