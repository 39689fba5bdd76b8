"""Yardstick of BM_PreprocessWindow: numpy computes the same features (mean removed,
2 |rfft(x, M)| / N, bins 1 <= f < 45 Hz) for windows of C channels x 2 s, as float32 and
float64. Prints microseconds per window. Run: /usr/bin/python3 bench/rfft_window_reference.py"""
import timeit

import numpy as np

for rate in (125, 1000):
    n = 2 * rate
    m = 1 << int(np.ceil(np.log2(n)))
    frequencies = np.arange(m // 2 + 1) * rate / m
    band = (frequencies >= 1.0) & (frequencies < 45.0)
    for channels in (4, 8, 16):
        for dtype in (np.float32, np.float64):
            window = np.random.default_rng(1).normal(300, 10, (channels, n)).astype(dtype)

            def features():
                x = window - window.mean(axis=1, keepdims=True)
                return (2 * np.abs(np.fft.rfft(x, m, axis=1)) / n)[:, band].ravel()

            runs = 2000
            seconds = min(timeit.repeat(features, number=runs, repeat=5)) / runs
            print(f"channels:{channels} hz:{rate} {np.dtype(dtype).name}: {seconds * 1e6:.1f} us")
