#!/usr/bin/env python3
"""The peak-to-peak height in pixels of a sine's trace on the signal view, after the engine's
filter chain (Butterworth high-pass and low-pass from scipy, each band-stop the notch with
R = 1 - 3 bw / fs, zeros on the unit circle at the centre and unity gain at 0 Hz), at the screen's
physical dpi and the view's scale in uV/mm. A cut-off of 0 leaves its filter out.

Usage: trace_height.py rate frequency amplitude hpf hpf_order lpf lpf_order bsf bsf2 notch_bw dpi uv_per_mm
Prints JSON: gain (the chain's magnitude at the frequency) and pixels."""
import json
import sys

import numpy as np
from scipy import signal


def notch_gain(fs, f0, bw, f):
    r = 1.0 - 3.0 * abs(bw) / fs
    w = 2.0 * np.pi * f0 / fs
    k = (1.0 - 2.0 * r * np.cos(w) + r * r) / (2.0 - 2.0 * np.cos(w))
    _, h = signal.freqz([k, -2.0 * k * np.cos(w), k], [1.0, -2.0 * r * np.cos(w), r * r], worN=[f], fs=fs)
    return abs(h[0])


def butter_gain(kind, order, fc, fs, f):
    # An odd order designs the next even one, as the engine does.
    sos = signal.butter(order + order % 2, fc, btype=kind, fs=fs, output="sos")
    _, h = signal.sosfreqz(sos, worN=[f], fs=fs)
    return abs(h[0])


def main(rate, frequency, amplitude, hpf, hpf_order, lpf, lpf_order, bsf, bsf2, notch_bw, dpi, uv_per_mm):
    gain = 1.0
    if hpf > 0:
        gain *= butter_gain("highpass", int(hpf_order), hpf, rate, frequency)
    if lpf > 0:
        gain *= butter_gain("lowpass", int(lpf_order), lpf, rate, frequency)
    for centre in (bsf, bsf2):
        if centre > 0:
            gain *= notch_gain(rate, centre, notch_bw, frequency)
    pixels_per_uv = dpi / 2.54 / (uv_per_mm * 10.0)
    print(json.dumps({"gain": gain, "pixels": 2.0 * amplitude * gain * pixels_per_uv}))


if __name__ == "__main__":
    main(*(float(v) for v in sys.argv[1:13]))
