#!/usr/bin/python3
"""Independent reference for the signal generator's waveforms.

Usage: generator_waveforms.py PRECISION TYPE RATE BASE INCREMENT AMPLITUDE EXTRA CHANNELS COUNTER SAMPLES

PRECISION is float32 (every step in single precision, as the waveforms are defined) or float64
(the exact phase, for long runs). TYPE: 0 sine, 1 saw, 3 meander, 4 double sine, 5 modulated
sine; EXTRA is the second or the modulation frequency. Saw and meander start from a fresh state;
COUNTER is the sine's sample counter. Prints the values channel by channel, one channel per line.
"""
import sys

import numpy as np


def main():
    precision, kind = sys.argv[1], int(sys.argv[2])
    rate, base, increment, amplitude, extra = (float(v) for v in sys.argv[3:8])
    channels, counter, samples = (int(v) for v in sys.argv[8:11])
    f = np.float32 if precision == "float32" else np.float64
    rate, base, increment, amplitude, extra = (f(v) for v in (rate, base, increment, amplitude, extra))
    two_pi = f(6.2831855) if f is np.float32 else 2 * np.pi
    n = np.arange(samples, dtype=np.float64) + counter
    t = n.astype(f) * (two_pi / rate) if f is np.float32 else n * (two_pi / rate)
    for c in range(channels):
        fc = f(base + f(c) * increment)
        if kind in (0, 4, 5):
            s = np.sin(fc * t).astype(f)
            if kind == 4 and extra > 0:
                s = s + np.sin(f(extra + f(c) * increment) * t).astype(f)
            elif kind == 5 and extra > 0:
                s = s * np.abs(np.sin(extra * t)).astype(f)
            values = s * amplitude
        else:
            p = max(2, int(np.float32(rate) / np.float32(fc)))
            k = np.arange(samples) % p
            if kind == 1:
                values = k.astype(np.float32) * np.float32(amplitude) / np.float32(p)
            else:
                level = (np.arange(samples) // p) % 2 == 1
                values = np.where(level, np.float32(amplitude), np.float32(0))
        print(" ".join(repr(float(v)) for v in values))


if __name__ == "__main__":
    main()
