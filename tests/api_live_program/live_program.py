#!/usr/bin/env python3
"""The live-data commands of the running program, on the signal generator (a 10 Hz sine at 250 Hz,
set over the API), as HTTP clients (http.client, curl) and WebSocket clients (websocket-client) see
them; numbers against numpy/scipy, the settings file with xml.etree.

Usage: live_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import http.client
import json
import os
import subprocess
import sys
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree

import numpy as np
import websocket
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(TESTS, "startup"))
sys.path.insert(0, os.path.join(TESTS, "reference"))
from startup_scenarios import Program, check, failures, main_window, members, passes, port_open, wait_for  # noqa: E402
from x11_windows import CONTROL_L, F8, Display  # noqa: E402
from spectrum_reference import reference_spectrum  # noqa: E402

HTTP_PORT = 4336
WS_PORT = 1336
RATE = 250.0
TONE_HZ = 10.0
AMPLITUDE = 250.0
CHANNELS = ["O1", "T3", "Fp1", "Fp2", "T4", "O2"]
SETTINGS = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><DeviceDebug>true</DeviceDebug></KorvantisSettings>\n")
NOT_CONNECTED = "Device is not connected"
PAGE_MENU_BUTTON = 0x0A2744  # the page's menu button, at the main window's top left
GRAB_ERROR = ("For general optimisation this data is available in data grab mode only. Use command "
              "'enableDataGrabMode' to start grabbing data history")
GRAB_COMMANDS = {"grabfiltereddata": "data", "grabrawdata": "data", "grabspectrum": "spectrum",
                 "getspectrum": "spectrum", "rhythms": "rhythms", "rhythmshistory": "history",
                 "meditationhistory": "history", "concentrationhistory": "history"}


class Http:
    name = "HTTP"

    # The server closes a keep-alive connection idle for 10 s; one idle for a while is opened
    # anew rather than raced against that close (as browsers do).
    IDLE_REOPEN_S = 5

    def __init__(self):
        self.connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=30)
        self.last_use = time.monotonic()

    def call(self, command, **args):
        query = "&".join("%s=%s" % (k, urllib.parse.quote(str(v), safe="")) for k, v in args.items())
        if time.monotonic() - self.last_use >= self.IDLE_REOPEN_S:
            self.connection.close()
        self.connection.request("GET", "/" + command + ("?" + query if args else ""))
        reply = json.loads(self.connection.getresponse().read().decode("utf-8"))
        self.last_use = time.monotonic()
        return reply

    def close(self):
        self.connection.close()


class WebSocket:
    name = "WebSocket"

    def __init__(self):
        self.client = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=30)

    def call(self, command, **args):
        self.client.send(json.dumps(dict(command=command, **args)))
        return json.loads(self.client.recv())

    def close(self):
        self.client.close()


def curl(command, query=""):
    out = subprocess.run(["curl", "-s", "http://127.0.0.1:%d/%s%s" % (HTTP_PORT, command, query)],
                         capture_output=True, text=True, timeout=30).stdout
    return json.loads(out or "{}")


def sine_fit(samples):
    """Amplitude of the 10 Hz component and the relative residual, by least squares."""
    x = np.asarray(samples, dtype=np.float64)
    t = np.arange(x.size) / RATE
    basis = np.column_stack([np.sin(2 * np.pi * TONE_HZ * t), np.cos(2 * np.pi * TONE_HZ * t), np.ones_like(t)])
    coef, *_ = np.linalg.lstsq(basis, x, rcond=None)
    residual = np.sqrt(np.mean((x - basis @ coef) ** 2))
    amplitude = float(np.hypot(coef[0], coef[1]))
    return amplitude, residual / amplitude


def chain_gain(hz):
    """|H| of the engine's default chain at hz: Butterworth high-pass 2 Hz and low-pass 40 Hz of
    order 4 and the 50 Hz notch of 1 Hz width (the designs of tests/reference/filter_chain.py)."""
    gain = 1.0
    for kind, cut in (("highpass", 2.0), ("lowpass", 40.0)):
        sos = signal.butter(4, cut, btype=kind, fs=RATE, output="sos")
        gain *= abs(signal.sosfreqz(sos, worN=[hz], fs=RATE)[1][0])
    r = 1.0 - 3.0 * 1.0 / RATE
    w = 2.0 * np.pi * 50.0 / RATE
    k = (1.0 - 2.0 * r * np.cos(w) + r * r) / (2.0 - 2.0 * np.cos(w))
    gain *= abs(signal.freqz([k, -2.0 * k * np.cos(w), k], [1.0, -2.0 * r * np.cos(w), r * r], worN=[hz], fs=RATE)[1][0])
    return gain


def settings_value(program, name):
    return ElementTree.parse(os.path.join(program.data, "Settings.xml")).getroot().findtext(name)


def before_device(clients):
    print("-- before a device runs", flush=True)
    guarded = [("meditation", {}), ("meditationhistory", {}), ("concentration", {}), ("concentrationhistory", {}),
               ("bci", {}), ("filtereddata", {}), ("grabfiltereddata", {}), ("rawdata", {}), ("grabrawdata", {}),
               ("addedfannotation", {"text": "x"}), ("rhythms", {}), ("rhythmshistory", {}), ("lastspectrum", {}),
               ("grabspectrum", {}), ("getspectrum", {}), ("setmontage", {"channelnames": "A"})]
    for client in clients:
        for command, args in guarded:
            reply = client.call(command, **args)
            check(members(reply) == {"error": NOT_CONNECTED, "result": False},
                  "%s %s: Device is not connected" % (client.name, command))
        info = client.call("currentdeviceinfo")
        check(set(members(info)) == {"searching", "error", "result"} and info["error"] == NOT_CONNECTED,
              "%s currentdeviceinfo: searching and the error" % client.name)


def set_generator(client):
    for key, value in (("SignalType", "Sine"), ("GeneratorSamplingRate", "250"), ("GeneratorBaseFrequency", "10"),
                       ("GeneratorAmplitude", str(AMPLITUDE))):
        reply = client.call("setsettings", key=key, value=value, type="VirtualDevices")
        check(reply.get("result") is True, "setsettings %s=%s type=VirtualDevices" % (key, value))


def search_and_start(http, ws):
    print("-- search, list and start", flush=True)
    check(members(http.call("startsearch")) == {"result": True}, "startsearch answers at once")
    found = wait_for(lambda: http.call("devicecount").get("deviceCount", 0) > 0, 90)
    check(bool(found), "devicecount counts the generator")
    devices = http.call("listdevices")["devices"]
    generator = devices[0]
    check(generator.get("name") == "GeneratorDevice" and set(generator) == {
        "name", "serialNumber", "model", "preferredChannelCount", "maxChannels", "battery", "channelModes"},
        "listdevices shows GeneratorDevice with its DeviceInfo JSON")
    check(ws.call("listdevices")["devices"] == devices, "the same list over WebSocket")
    for args in ({"sn": "generator"}, {"sn": "RDEV"}, {"sn": "GeNeRaTor"}, {"id": "0"}):
        check(members(http.call("getdeviceinfo", **args)) == {"info": generator, "result": True},
              "getdeviceinfo %s over HTTP" % args)
    check(members(ws.call("getdeviceinfo", SN="gener")) == {"info": generator, "result": True},
          "getdeviceinfo with \"SN\" over WebSocket (keys lower-cased)")
    # A numeric JSON member arrives as its text.
    ws.client.send(json.dumps({"command": "getdeviceinfo", "id": 0}))
    check(members(json.loads(ws.client.recv())) == {"info": generator, "result": True}, "a numeric \"id\" selects")
    ws.client.send(json.dumps({"command": "getdeviceinfo", "id": len(devices)}))
    check(json.loads(ws.client.recv()).get("error") == "'id' must be a whole number from 0 to %d, not '%d'"
          % (len(devices) - 1, len(devices)), "a numeric \"id\" past the list")

    check(members(curl("startdevice", "?sn=generator")) == {"result": True}, "curl startdevice?sn=generator")
    started = wait_for(lambda: http.call("currentdeviceinfo").get("result") is True, 90)
    check(bool(started), "the generator runs")
    info = members(http.call("currentdeviceinfo"))
    check(set(info) == {"searching", "currentChannels", "currentFrequency", "currentChannelsNames", "quality", "LPF",
                        "HPF", "BSF", "isRecording", "device", "result"}, "currentdeviceinfo has its keys (%s)" % sorted(info))
    check(info.get("currentChannels") == 6 and info.get("currentFrequency") == RATE
          and info.get("currentChannelsNames") == CHANNELS and len(info.get("quality", [])) == 6,
          "6 channels at 250 Hz with their names and qualities")
    check((info.get("LPF"), info.get("HPF"), info.get("BSF")) == (40, 2, 50), "filters 40/2/50, no BSF2")
    check("channelModes" not in info.get("device", {}) and info["device"].get("name") == "GeneratorDevice",
          "the device without its channel modes")


def device_errors(clients):
    print("-- device command failures", flush=True)
    rows = [("getdeviceinfo", {}, "Please specify any of 'sn' or 'id' as an argument"),
            ("startdevice", {"channels": "4"}, "Please specify any of 'sn' or 'id' as an argument"),
            ("getdeviceinfo", {"id": "-1"}, "'id' must be a whole number from 0 to 0, not '-1'"),
            ("getdeviceinfo", {"id": "5"}, "'id' must be a whole number from 0 to 0, not '5'"),
            ("startdevice", {"id": "5"}, "'id' must be a whole number from 0 to 0, not '5'"),
            ("startdevice", {"id": "abc"}, "'id' must be a whole number from 0 to 0, not 'abc'"),
            ("startdevice", {"id": "-5"}, "'id' must be a whole number from 0 to 0, not '-5'"),
            ("startdevice", {"id": "1.5"}, "'id' must be a whole number from 0 to 0, not '1.5'"),
            ("startdevice", {"id": "0", "channels": "many"}, "'channels' must be a whole number, not 'many'"),
            ("pauserecord", {}, "No record is being written"),
            ("continuerecord", {}, "No record is being written"),
            ("addedfannotation", {"text": "x", "pos": "soon"}, "'pos' must be a whole number, not 'soon'"),
            ("getdeviceinfo", {"sn": "g"}, "Provided serial number is too short"),
            ("startdevice", {"sn": "g"}, "Provided serial number is too short"),
            ("getdeviceinfo", {"sn": "Headset"}, "Device with serial number 'Headset' not found"),
            ("startdevice", {"sn": "Headset"}, "Device with serial number 'Headset' not found"),
            ("makefavorite", {"value": "abc"}, "Please provide a string of minimum 4 letters long"),
            ("setmontage", {"channelnames": "O1,O2"}, "The montage has 6 channels, 2 names were given")]
    for client in clients:
        devices = client.call("listdevices")["devices"]
        for command, args, error in rows:
            reply = members(client.call(command, **args))
            expected = {"result": False} if error is None else {"error": error, "result": False}
            check(reply == expected, "%s %s %s: %s" % (client.name, command, args, error))
        check(members(client.call("addedfannotation", pos="5")) == {"error": "Provide 'text' parameter", "result": False},
              "%s addedfannotation without text" % client.name)
        check(members(client.call("addedfannotation", text="x", pos="5"))
              == {"pos_ms": 5, "pos": -1, "error": "No record is being written", "result": False},
              "%s addedfannotation without a record: pos -1 and why" % client.name)
        names = "Please specify 'channelnames' as an argument (e.g. 'setmontage?channelnames=XXX'"
        names += " or {\"command\": \"setmontage\", \"channelnames\": \"XXX\"})" if client.name == "WebSocket" else ")"
        check(members(client.call("setmontage")) == {"error": names, "result": False},
              "%s setmontage without names" % client.name)
        lookup = members(client.call("makefavorite"))
        text = "Please specify 'value' as an argument (e.g. 'makefavorite?value=XXX'"
        text += " or {\"command\": \"makefavorite\", \"value\": \"XXX\"})" if client.name == "WebSocket" else ")"
        check(lookup == {"error": text, "result": False}, "%s makefavorite without value" % client.name)
        check(client.call("listdevices")["devices"] == devices, "%s: the found devices are unchanged" % client.name)
        check(client.call("currentdeviceinfo").get("currentChannelsNames") == CHANNELS,
              "%s: the montage is unchanged" % client.name)


def signal_values(http):
    print("-- samples, spectrum and rhythms against numpy/scipy", flush=True)
    wait_for(lambda: len(http.call("filtereddata")["data"][0]) >= 2500, 90)
    raw = http.call("rawdata")["data"]
    fits = [sine_fit(channel) for channel in raw]
    check(all(abs(a - AMPLITUDE) / AMPLITUDE < 0.005 and r < 0.01 for a, r in fits),
          "rawdata fits a 10 Hz sine of amplitude 250 within 0.5 %% (%s)" % ["%.2f" % a for a, _ in fits])
    filtered = http.call("filtereddata")["data"]
    check(all(len(channel) == 2500 for channel in filtered), "after 10 s filtereddata holds 2500 values per channel")
    expected = AMPLITUDE * chain_gain(TONE_HZ)
    settled = [sine_fit(channel[-1250:])[0] for channel in filtered]
    check(all(abs(a - expected) / expected < 0.01 for a in settled),
          "the settled filtered amplitude is the chain's response at 10 Hz: %.2f (%s)" % (
              expected, ["%.2f" % a for a in settled]))

    reply = http.call("lastspectrum")
    after = http.call("filtereddata")["data"]
    step = reply["frequencyStepHz"]
    spectrum = np.asarray(reply["spectrum"][0])
    check(len(reply["spectrum"]) == 6 and reply["deviceFrequencyHz"] == RATE, "lastspectrum: 6 channels at 250 Hz")
    check(int(np.argmax(spectrum)) == int(round(TONE_HZ / step)), "the spectrum peaks at the bin of 10 Hz")
    window = np.asarray(after[0][-int(round(reply["windowSeconds"] * RATE)):])
    amplitudes, freqs = reference_spectrum(window, RATE, reply["hanningPercent"])
    check(amplitudes.size == spectrum.size and abs(freqs[1] - step) < 1e-6, "its axis starts at 0 with frequencyStepHz")
    error = np.max(np.abs(spectrum - amplitudes[:spectrum.size])) / np.max(amplitudes)
    check(error < 0.01, "it matches numpy's spectrum of the window with the engine's taper (%.4f of the peak)" % error)

    http.call("enabledatagrabmode")
    rhythms = http.call("rhythms")
    bands = {"alpha": (8, 14), "beta": (14, 35), "gamma": (35, 50), "delta": (0.5, 4), "theta": (4, 8)}
    spectrum = np.asarray(http.call("lastspectrum")["spectrum"][0])
    freqs = np.arange(spectrum.size) * step

    def first_at(hz):
        hits = np.nonzero(freqs >= hz)[0]
        return int(hits[0]) if hits.size else 0

    shares = {name: 100.0 * spectrum[first_at(lo):first_at(hi)].sum() / spectrum.sum() for name, (lo, hi) in bands.items()}
    first = rhythms["rhythms"][0]
    check(max(bands, key=lambda name: first[name]) == "alpha", "alpha has the largest share")
    worst = max(abs(first[name] - shares[name]) for name in bands)
    check(worst < 0.5, "the rhythms are the band sums of the spectrum (%.3f percentage points)" % worst)
    http.call("disabledatagrabmode")


def aligned(joined, copy):
    """Whether the joined stream, up to a point within its last piece, is the end of the copy."""
    for end in range(len(joined), max(len(joined) - 100, 0), -1):
        k = min(end, len(copy))
        if joined[end - k:end] == copy[len(copy) - k:]:
            return True
    return False


def grabbing(program, http, ws):
    print("-- data grab mode", flush=True)
    # A random signal, so the joined pieces can only line up with the copy in one place.
    check(http.call("setsettings", key="SignalType", value="Random", type="VirtualDevices").get("result") is True,
          "the generator switches to a random signal")
    http.call("setdatastoragetime", value="30")
    # The grab buffers fill from the moment grab mode is on: the samples joined must come to what
    # the time since then called for, counted from before the request to after the last reply.
    start = time.monotonic()
    check(members(ws.call("enabledatagrabmode")) == {"result": True}, "enabledatagrabmode")
    enabled = time.monotonic()
    for command in GRAB_COMMANDS:
        http.call(command)
    pieces = [[] for _ in CHANNELS]
    while time.monotonic() - start < 20:
        for joined, piece in zip(pieces, http.call("grabfiltereddata")["data"]):
            joined.extend(piece)
        time.sleep(0.1)
    copy = http.call("filtereddata")["data"]
    last_sent = time.monotonic()
    for joined, piece in zip(pieces, http.call("grabfiltereddata")["data"]):
        joined.extend(piece)
    longest, shortest = time.monotonic() - start, last_sent - enabled
    check(all(aligned(j, c) for j, c in zip(pieces, copy)),
          "the grabbed pieces joined equal the copy of filtereddata value for value")
    # A second's margin below for the samples still on their way through the engine, and one
    # above: the first generator tick after grab mode came on carries samples due before it.
    check(all(RATE * (shortest - 1) <= len(j) <= RATE * (longest + 1) for j in pieces),
          "and hold every sample of %.1f..%.1f s (%d)" % (shortest, longest, len(pieces[0])))

    first, second = http.call("getspectrum")["spectrum"], None
    time.sleep(0.5)
    second = http.call("getspectrum")["spectrum"]
    check(len(first) > 0 and second[:1] == first[:1] and len(second) > len(first) - 10 and first[-1] in second,
          "getspectrum twice overlaps")
    grabbed = http.call("grabspectrum")["spectrum"]
    drained = wait_for(lambda: http.call("grabspectrum")["spectrum"], 30)
    check(len(grabbed) >= len(second) and drained and drained[0]["t"] >= grabbed[-1]["t"],
          "grabspectrum twice: the second holds only the entries since the first (%d)" % len(drained or []))
    for command in ("rhythmshistory", "meditationhistory"):
        # Since grab mode began the history filled for many seconds; each call takes it all.
        first = http.call(command)["history"]
        later = http.call(command)["history"]
        again = http.call(command)["history"]
        check(len(later) < len(first) and len(again) <= 1,
              "%s drains (%d, then %d, then %d)" % (command, len(first), len(later), len(again)))

    http.call("grabfiltereddata")
    time.sleep(0.5)
    check(members(ws.call("disabledatagrabmode")) == {"result": True}, "disabledatagrabmode")
    for command in GRAB_COMMANDS:
        for client in (http, ws):
            check(members(client.call(command)) == {"error": GRAB_ERROR, "result": False},
                  "%s %s refuses without grab mode" % (client.name, command))
    ws.call("enabledatagrabmode")
    kept = http.call("grabfiltereddata")["data"][0]
    check(len(kept) >= 100, "the refused grabs drained nothing (%d samples kept)" % len(kept))
    http.call("disabledatagrabmode")
    http.call("setdatastoragetime", value="10")
    http.call("setsettings", key="SignalType", value="Sine", type="VirtualDevices")


def storage_time(http, ws):
    print("-- storage time", flush=True)
    for value, accepted in (("1", True), ("3600", True), ("0", False), ("3601", False), ("10.5", False), ("abc", False)):
        for client in (http, ws):
            reply = members(client.call("setdatastoragetime", value=value))
            expected = {"result": True} if accepted else {"error": "Provide a number between 1 and 3600 seconds",
                                                          "result": False}
            check(reply == expected, "%s setdatastoragetime %s" % (client.name, value))
    ws.client.send(json.dumps({"command": "setdatastoragetime", "value": 2}))
    check(json.loads(ws.client.recv()).get("result") is True, "a numeric \"value\" over WebSocket sets 2 s")
    check(http.call("getdatastoragetime").get("storageTime") == 2, "getdatastoragetime reports 2")
    # Trimmed as the next samples come in.
    check(bool(wait_for(lambda: all(len(c) <= 500 for c in http.call("filtereddata")["data"]), 30)),
          "filtereddata holds at most 500 values")
    http.call("setdatastoragetime", value="10")


def filters(program, http, ws):
    print("-- filters", flush=True)
    check(members(http.call("sethpf", value="1.5")) == {"result": True}, "sethpf 1.5")
    check(members(http.call("getfilters")) == {"LPF": 40, "HPF": 1.5, "BSF": 50, "BSF2": 0, "result": True},
          "getfilters reports 1.5 and the other three unchanged")
    check(bool(wait_for(lambda: settings_value(program, "HPF") == "1.5", 30)), "Settings.xml holds HPF 1.5")
    range_error = "Filter value should be between 0 (off) and 100 Hz, '%s' given"
    rows = [("100", None), ("0", None), ("100.5", range_error), ("abc", "Could not parse '%s' as float"),
            ("nan", range_error), ("NaN", range_error), ("inf", range_error), ("-1", range_error),
            ("", "Could not parse '%s' as float")]
    for client in (http, ws):
        for value, error in rows:
            before_file = open(os.path.join(program.data, "Settings.xml"), "rb").read()
            before = members(client.call("getfilters"))
            reply = members(client.call("setlpf", value=value))
            if error is None:
                check(reply == {"result": True} and client.call("getfilters")["LPF"] == float(value),
                      "%s setlpf %r" % (client.name, value))
            else:
                check(reply == {"error": error % value, "result": False}, "%s setlpf %r refused" % (client.name, value))
                time.sleep(0.05)
                check(members(client.call("getfilters")) == before
                      and open(os.path.join(program.data, "Settings.xml"), "rb").read() == before_file,
                      "%s: and changed neither the engine nor the settings file" % client.name)
    ws.client.send(json.dumps({"command": "setlpf", "value": 30}))
    check(json.loads(ws.client.recv()).get("result") is True and http.call("getfilters")["LPF"] == 30,
          "a numeric \"value\" over WebSocket sets 30")
    http.call("setlpf", value="40")


def montage_and_favourite(http, ws):
    print("-- montage, favourite, indexes", flush=True)
    names = ["A", "B", "C", "D", "E", "F"]
    check(members(ws.call("setmontage", channelNames=",".join(names))) == {"result": True},
          "setmontage with \"channelNames\" over WebSocket")
    check(http.call("currentdeviceinfo").get("currentChannelsNames") == names, "currentdeviceinfo follows")
    check(bool(wait_for(lambda: len(http.call("lastspectrum")["spectrum"]) == 6
                        and len(http.call("lastspectrum")["spectrum"][0]) > 0, 30)), "the spectrum channels follow")
    check(members(http.call("setmontage", channelnames="O1,O2"))
          == {"error": "The montage has 6 channels, 2 names were given", "result": False}, "O1,O2 on six channels: false")
    http.call("setmontage", channelnames=",".join(CHANNELS))

    check(members(http.call("makefavorite", value="abcd")) == {"result": True}, "makefavorite abcd")
    check(members(ws.call("getfavoritedevicename")) == {"device": "abcd", "result": True}, "getfavoritedevicename")
    http.call("makefavorite", value="none-such")

    for _ in range(20):
        bci1, meditation, concentration, bci2 = (http.call("bci"), http.call("meditation"), http.call("concentration"),
                                                 http.call("bci"))
        if bci1 == {**bci1, **{k: bci2[k] for k in ("meditation", "concentration")}}:
            break
    check(int(meditation["meditation"]) == bci2["meditation"] and int(concentration["concentration"]) == bci2["concentration"],
          "bci gives the indexes truncated (%s, %s)" % (meditation["meditation"], concentration["concentration"]))
    check(bci2.get("mental_state") == -1, "mental_state is -1 without a recogniser")
    extra = set(members(bci2)) - {"mental_state", "meditation", "concentration", "result"}
    check(all(isinstance(bci2[name], (int, float)) for name in extra), "custom algorithm values %s" % sorted(extra))


def search_stops_device(http):
    print("-- a search stops the device", flush=True)
    check(members(http.call("startsearch")) == {"result": True}, "startsearch while the generator runs")
    stopped = wait_for(lambda: http.call("currentdeviceinfo").get("error") == NOT_CONNECTED, 60)
    check(bool(stopped), "currentdeviceinfo reports Device is not connected")
    check(isinstance(http.call("currentdeviceinfo").get("searching"), bool), "and whether the search runs")
    check(bool(wait_for(lambda: http.call("currentdeviceinfo").get("searching") is False, 20)), "until the search ends")


def restart(program):
    print("-- after a restart", flush=True)
    check(bool(wait_for(lambda: port_open(HTTP_PORT), 90)), "the program listens again")
    http = Http()
    try:
        stored = members(http.call("getfilters"))
        check(stored == {"LPF": 40, "HPF": 1.5, "BSF": 50, "BSF2": 0, "result": True},
              "getfilters reports the stored HPF 1.5 (%s; Settings.xml HPF %s, LPF %s)"
              % (stored, settings_value(program, "HPF"), settings_value(program, "LPF")))
        check(members(http.call("setfilters")) == {"LPF": 40, "HPF": 2, "BSF": 50, "BSF2": 0, "result": True},
              "setfilters restores 40, 2, 50, 0")
        check(bool(wait_for(lambda: settings_value(program, "HPF") == "2", 30)), "and so does Settings.xml")
        check(http.call("close").get("result") is True, "close answers")
        check(program.finish(90) == 0, "the program closes")
    finally:
        http.close()


def step_main_window_aside():
    """The main window's page grabs samples while it shows a running device; Ctrl+F8 switches its
    view to the development address (nothing listens there), so this test's grabs get them all."""
    display = Display()
    window = wait_for(lambda: main_window(display), 90)
    shown = window and wait_for(lambda: display.pixel(window[0], 10, 10) == PAGE_MENU_BUTTON, 60, 0.5)
    if shown:
        display.press(window[0], CONTROL_L, F8)
    check(bool(shown) and bool(wait_for(lambda: display.pixel(window[0], 10, 10) != PAGE_MENU_BUTTON, 20, 0.5)),
          "the main window's view leaves the page")


def main():
    executable = sys.argv[1]
    program = Program(executable, settings=SETTINGS)
    clients = []
    try:
        up = wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 90)
        check(bool(up), "the program listens on %d and %d" % (HTTP_PORT, WS_PORT))
        if not up:
            return 1
        step_main_window_aside()
        http, ws = Http(), WebSocket()
        clients = [http, ws]
        before_device(clients)
        set_generator(http)
        search_and_start(http, ws)
        device_errors(clients)
        signal_values(http)
        grabbing(program, http, ws)
        storage_time(http, ws)
        filters(program, http, ws)
        montage_and_favourite(http, ws)
        search_stops_device(http)
        check(http.call("close").get("result") is True, "close answers")
        check(program.finish(90) == 0, "the program closes")
        for client in clients:
            client.close()
        clients = []
        with open(os.path.join(program.data, "Settings.xml"), encoding="utf-8") as f:
            stored = f.read()
        program.cleanup()
        program = Program(executable, settings=stored)
        restart(program)
    finally:
        for client in clients:
            client.close()
        if failures:
            print(program.output()[-4000:], flush=True)
        program.cleanup()
    print("checks: %d passed, %d failed" % (len(passes), len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
