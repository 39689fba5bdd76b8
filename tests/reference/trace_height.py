#!/usr/bin/env python3
"""The peak-to-peak height in pixels of a sine's trace on the signal view, after the engine's
filter chain (Butterworth high-pass and low-pass from scipy, each band-stop the notch with
R = 1 - 3 bw / fs, zeros on the unit circle at the centre and unity gain at 0 Hz), at the screen's
physical dpi and the view's scale in uV/mm. A cut-off of 0 leaves its filter out.

Usage: trace_height.py rate frequency amplitude hpf hpf_order lpf lpf_order bsf bsf2 notch_bw dpi uv_per_mm
Prints JSON: gain (the chain's magnitude at the frequency) and pixels."""
import json
import os
import sys

from scipy import signal

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from filters_reference import butter_sos, notch_ba  # noqa: E402


def notch_gain(fs, f0, bw, f):
    b, a = notch_ba("bandstop", fs, f0, bw)
    _, h = signal.freqz(b, a, worN=[f], fs=fs)
    return abs(h[0])


def butter_gain(kind, order, fc, fs, f):
    _, h = signal.sosfreqz(butter_sos(kind, order, fc, fs), worN=[f], fs=fs)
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
