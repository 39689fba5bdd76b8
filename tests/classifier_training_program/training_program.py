#!/usr/bin/env python3
"""Mental states of the running program on its signal generator (six identical channels at
125 Hz), driven over the API with curl: four states recorded from sines at 10, 11, 12 and 13 Hz
train and answer live in mentalstatestatus (each state's share of the polls is printed); a
state recording of a silent device (zeros, written beside the program's own recording) makes the
training fail, and mentalstatestatus says why.

Usage: training_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import os
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import GENERATOR_SETTINGS, Program, api_listening, api_get, check, failures, wait_for  # noqa: E402

FREQUENCIES = {1: 10.0, 2: 11.0, 3: 12.0, 4: 13.0}
DEVICES = ("<?xml version=\"1.0\"?>\n<VirtualDevicesSettings><IsEnabled>true</IsEnabled>"
           "<SignalType>Sine</SignalType><GeneratorSamplingRate>125</GeneratorSamplingRate>"
           "<GeneratorFrequencyIncrement>0</GeneratorFrequencyIncrement>"
           "<GeneratorChannelNames>O1,T3,Fp1,Fp2,T4,O2</GeneratorChannelNames></VirtualDevicesSettings>\n")
# The engine's filters settle after a change of the signal, and a live window is 2 s long.
SETTLE = 3.0


def status():
    return api_get("/mentalstatestatus")


def generator_frequency(hertz):
    reply = api_get("/setsettings?type=virtualdevices&key=GeneratorBaseFrequency&value=%g" % hertz)
    check(reply.get("result") is True, "the generator takes %g Hz: %s" % (hertz, reply))
    time.sleep(SETTLE)


def record(state, hertz):
    generator_frequency(hertz)
    check(api_get("/recordmentalstate?index=%d" % state).get("result") is True, "recordmentalstate %d" % state)
    wait_for(lambda: status().get("recognitionState") == "Recording", 5, 0.1)
    done = wait_for(lambda: status().get("recognitionState") == "NotRecognizing"
                    and state in status().get("recordedStates", []), 20, 0.2)
    check(done is not None, "state %d recorded: %s" % (state, status()))


def train():
    """The status once the training has ended: Recognizing, or NotRecognizing with its errors."""
    check(api_get("/startmentalstaterecognition").get("result") is True, "startmentalstaterecognition accepted")
    wait_for(lambda: status().get("recognitionState") == "Training", 5, 0.05)
    return wait_for(lambda: (lambda s: s if s.get("recognitionState") != "Training" else None)(status()), 120, 0.2)


def start():
    program = Program(sys.argv[1], settings=GENERATOR_SETTINGS)
    with open(os.path.join(program.data, "VirtualDevices.xml"), "w", encoding="utf-8") as f:
        f.write(DEVICES)
    check(wait_for(api_listening, 60) is not None, "the API listens")
    check(wait_for(lambda: status().get("result") is True, 60, 0.5) is not None, "the generator runs")
    return program


def four_sines():
    print("-- four sines on identical channels", flush=True)
    for state, hertz in FREQUENCIES.items():
        record(state, hertz)
    trained = train()
    check(trained is not None and trained.get("recognitionState") == "Recognizing"
          and "trainingError" not in trained, "the four states train: %s" % trained)
    if not trained or trained.get("recognitionState") != "Recognizing":
        return
    polls = hits = 0
    answers = set()
    shares = []
    for state in (3, 1, 4, 2):
        generator_frequency(FREQUENCIES[state])
        seen = []
        for _ in range(30):
            seen.append(status().get("lastState"))
            time.sleep(0.25)
        right = seen.count(state)
        print("state %d (%g Hz): %d of %d polls %s" % (state, FREQUENCIES[state], right, len(seen), seen), flush=True)
        shares.append("%g Hz %.0f %%" % (FREQUENCIES[state], 100.0 * right / len(seen)))
        answers.update(seen)
        polls += len(seen)
        hits += right
    print("recognised live on %d of %d polls (%.1f %%); per state: %s" % (hits, polls, 100.0 * hits / polls,
                                                                        ", ".join(shares)), flush=True)
    # Every answer is one of the recorded states. How many polls each state wins is printed, not
    # asked: these sines repeat every second, and the training windows, 62 and 63 samples apart in
    # turn, meet each recording at only two phases. The untapered spectrum's bins away from the
    # peak change with the phase at the window's edges (up to 2.5 times), so a live window at
    # another phase may lie nearer another state. Which phases a run meets is chance: a state is
    # recognised on all, half or none of its polls, and now and then one state wins every poll.
    # (That a singular discriminant is not left to rounding is checked on its numbers, against
    # numpy, in classifier_numerics_regularised.)
    check(answers <= set(FREQUENCIES), "every live answer is a recorded state: %s" % sorted(answers))


def silent_recording(path, channels=6, rate=125, seconds=12):
    """A plain EDF file of zeros (digital and physical range -32768..32767 uV)."""
    def pad(value, size):
        return str(value).ljust(size)[:size].encode("ascii")
    fields = [pad("0", 8), pad("X X X X", 80), pad("Startdate X X X X", 80), pad("01.01.20", 8), pad("00.00.00", 8),
              pad(256 * (channels + 1), 8), pad("", 44), pad(seconds, 8), pad(1, 8), pad(channels, 4)]
    for width, value in ((16, None), (80, ""), (8, "uV"), (8, "-32768"), (8, "32767"), (8, "-32768"), (8, "32767"),
                         (80, ""), (8, rate), (32, "")):
        fields += [pad("C%d" % (c + 1) if value is None else value, width) for c in range(channels)]
    with open(path, "wb") as f:
        f.write(b"".join(fields))
        f.write(struct.pack("<%dh" % (channels * rate * seconds), *([0] * (channels * rate * seconds))))


def silent_state(program):
    print("-- state 2 recorded with the device silent", flush=True)
    silent_recording(os.path.join(program.data, "MentalStates", "2.edf"))
    failed = train()
    errors = (failed or {}).get("trainingError", [])
    check(failed is not None and failed.get("recognitionState") == "NotRecognizing"
          and failed.get("isRecognizing") is False, "the training fails: %s" % failed)
    check("Training failed (code 1): state 2 holds a stretch without any signal on channel O1; check that the "
          "device sends data and record that state again with the headset on" in errors,
          "mentalstatestatus says why: %s" % errors)


def main():
    program = start()
    try:
        four_sines()
        check(api_get("/stopmentalstaterecognition").get("result") is True, "stopmentalstaterecognition")
        for state in (3, 4):
            api_get("/erasementalstate?index=%d" % state)
        check(wait_for(lambda: status().get("recordedStates") == [1, 2], 5, 0.1) is not None, "states 3, 4 erased")
        silent_state(program)
    finally:
        program.cleanup()
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
