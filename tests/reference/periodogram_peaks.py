#!/usr/bin/python3
"""Strongest spectral peaks of each channel, by scipy's periodogram.

Usage: periodogram_peaks.py RATE PEAKS < channels (one channel per line, values separated by blanks)
Prints, for each channel, the frequencies of its PEAKS strongest local maxima, ascending.
"""
import sys

import numpy as np
from scipy.signal import find_peaks, periodogram


def main():
    rate, count = float(sys.argv[1]), int(sys.argv[2])
    for line in sys.stdin.read().splitlines():
        if not line.strip():
            continue
        x = np.array([float(v) for v in line.split()])
        freqs, power = periodogram(x, fs=rate, window="hann")
        peaks, _ = find_peaks(power)
        strongest = peaks[np.argsort(power[peaks])[::-1][:count]]
        print(" ".join("%.6f" % f for f in sorted(freqs[strongest])))


if __name__ == "__main__":
    main()
