"""The index normaliser emulated in float32 numpy, step by step as the program defines it.

Parameters: the eleven constructor values low, top, lowMin, lowMax, historySizeLow, topMin,
topMax, historySizeTop, historySize, smoothing, limitTo100 (0/1). Arrays: values (the inputs),
level, low, top, last (ours after each addValue). Replies: the largest difference of each.

Window means divide each value by the count before summing, in order, in single precision
(np.cumsum keeps the order; np.sum would pair the terms).
"""
import numpy as np

from signal_io import read_request, reply

f32 = np.float32


def sequential_sum(values):
    return np.cumsum(values, dtype=np.float32)[-1] if values.size else f32(0)


def side_mean(window, below):
    m = sequential_sum(window / f32(window.size))
    chosen = window[window < m] if below else window[window >= m]
    if chosen.size == 0:
        return None
    return sequential_sum(chosen) / f32(chosen.size)


def emulate(p, values):
    low, top = f32(p["low"]), f32(p["top"])
    low_min, low_max, top_min, top_max = (f32(p[k]) for k in ("lowMin", "lowMax", "topMin", "topMax"))
    n_low, n_top, n_hist = int(p["historySizeLow"]), int(p["historySizeTop"]), int(p["historySize"])
    smoothing = int(p["smoothing"]) & 0xFF
    limit = p["limitTo100"] == "1"
    history = [low, top] * ((n_hist + 1) // 2) if n_hist > 0 else []
    low, top = max(low, low_min), max(top, top_min)
    buffer, out = [], {"level": [], "low": [], "top": [], "last": []}
    for value in values:
        v = f32(0) if value < 0 else f32(value)
        if limit and v > 100:
            v = f32(100)
        history = (history + [v])[-n_hist:] if n_hist > 0 else []
        if not history:
            continue
        h = np.array(history, dtype=np.float32)
        if n_low >= 1 and h.size >= n_low:
            mean = side_mean(h[-n_low:], True)
            if mean is not None:
                low = min(low_max, max(low_min, mean))
        if n_top >= 1 and h.size >= n_top:
            mean = side_mean(h[-n_top:], False)
            if mean is not None:
                top = min(top_max, max(top_min, mean))
        if top <= low:
            top = f32(float(low) + 0.01)
        r = (v - low) * f32(100) / (top - low)
        if limit and r > 100:
            r = f32(100)
        elif r < 0:
            r = f32(0)
        smoothing = max(smoothing, 1)
        buffer = (buffer + [int(r)])[-smoothing:]
        out["level"].append(sum(buffer) // len(buffer))
        out["low"].append(low)
        out["top"].append(top)
        out["last"].append(r)
    return {k: np.array(v, dtype=np.float64) for k, v in out.items()}


def main():
    p, arr = read_request()
    expected = emulate(p, arr["values"])
    for key in ("level", "low", "top", "last"):
        if expected[key].size != arr[key].size:
            raise SystemExit(f"{key}: {arr[key].size} values, expected {expected[key].size}")
    reply(**{f"{key}_error": np.max(np.abs(arr[key] - expected[key]), initial=0.0)
             for key in ("level", "low", "top", "last")})


main()
