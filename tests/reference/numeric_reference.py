#!/usr/bin/python3
"""Reference values for the numeric helpers, computed with numpy.

Reads a JSON object from stdin:
  {"median": [[x...], ...],
   "moments": [[x...], ...],
   "moving_mean": [{"values": [x...], "width": w}, ...]}
and writes the same keys with, per case, the median, [mean, variance (n - 1), deviation] and the
moving mean padded to the input's length with its last value.
"""
import json
import sys

import numpy as np


def moving_mean(values, width):
    x = np.asarray(values, dtype=np.float64)
    if width < 2 or len(x) <= width:
        return x.tolist()
    means = np.lib.stride_tricks.sliding_window_view(x, width).mean(axis=1)
    padded = np.concatenate([means, np.full(width - 1, means[-1])])
    return padded.tolist()


def main():
    request = json.load(sys.stdin)
    reply = {
        "median": [float(np.median(np.asarray(v, dtype=np.float64))) for v in request.get("median", [])],
        "moments": [
            [float(np.mean(v)), float(np.var(v, ddof=1)), float(np.std(v, ddof=1))]
            for v in (np.asarray(v, dtype=np.float64) for v in request.get("moments", []))
        ],
        "moving_mean": [moving_mean(case["values"], case["width"]) for case in request.get("moving_mean", [])],
    }
    json.dump(reply, sys.stdout)


if __name__ == "__main__":
    main()
