#!/usr/bin/python3
"""scipy's side of the filter-chain benchmark: scipy.signal.sosfilt over 10 million samples
with the program's default chain (high-pass 2 Hz and low-pass 40 Hz of order 4, notch 50 Hz
with a bandwidth of 1 Hz), in float64 and float32, at the rates bench_signal measures.

Usage: /usr/bin/python3 bench/sosfilt_reference.py [samples]
Prints samples per second; compare with BM_DefaultChain's items_per_second.
"""
import sys
import time

import numpy as np
import scipy.signal as ss


def notch_section(fs, f0=50.0, bw=1.0):
    r = 1.0 - 3.0 * bw / fs
    w = 2.0 * np.pi * f0 / fs
    k = (1.0 - 2.0 * r * np.cos(w) + r * r) / (2.0 - 2.0 * np.cos(w))
    return np.array([k, -2.0 * k * np.cos(w), k, 1.0, -2.0 * r * np.cos(w), r * r])


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
    rng = np.random.default_rng(5)
    for fs in (125.0, 250.0, 1000.0):
        sos = np.vstack([ss.butter(4, 2.0, "highpass", output="sos", fs=fs),
                         ss.butter(4, 40.0, "lowpass", output="sos", fs=fs),
                         notch_section(fs)])
        x = 300.0 + 20.0 * rng.standard_normal(count)
        for dtype in (np.float64, np.float32):
            data = x.astype(dtype)
            ss.sosfilt(sos.astype(dtype), data[:1000])  # warm-up
            best = float("inf")
            for _ in range(3):
                start = time.perf_counter()
                ss.sosfilt(sos.astype(dtype), data)
                best = min(best, time.perf_counter() - start)
            print(f"sosfilt {fs:g} Hz {np.dtype(dtype).name}: {count / best / 1e6:.1f} M samples/s "
                  f"({best * 1e9 / count:.1f} ns per sample)")


main()
