#!/usr/bin/env python3
"""Reference filtering with scipy: reads JSON from stdin

    {"rate": fs, "gain": g, "steps": [["highpass", fc] | ["lowpass", fc] | ["notch", f0, bw]],
     "data": [[...], ...]}

and prints the filtered channels (each scaled by the gain, then through the steps in order) as
whitespace-separated numbers, channel after channel. Butterworth filters are scipy's order-4
designs; the notch is the second-order design R = 1 - 3 bw / fs, zeros on the unit circle at the
centre and unity gain at 0 Hz, run with scipy.signal.lfilter.
"""
import json
import sys

import numpy as np
from scipy import signal

request = json.load(sys.stdin)
fs = float(request["rate"])
out = []
for channel in request["data"]:
    y = np.asarray(channel, dtype=np.float64) * float(request.get("gain", 1.0))
    for step in request["steps"]:
        if step[0] in ("highpass", "lowpass"):
            sos = signal.butter(4, step[1], btype=step[0], fs=fs, output="sos")
            y = signal.sosfilt(sos, y)
        elif step[0] == "notch":
            f0, bw = step[1], step[2]
            r = 1.0 - 3.0 * abs(bw) / fs
            w = 2.0 * np.pi * f0 / fs
            k = (1.0 - 2.0 * r * np.cos(w) + r * r) / (2.0 - 2.0 * np.cos(w))
            y = signal.lfilter([k, -2.0 * k * np.cos(w), k], [1.0, -2.0 * r * np.cos(w), r * r], y)
        else:
            raise SystemExit("unknown step " + step[0])
    out.append(" ".join("%.9g" % v for v in y))
print("\n".join(out))
