#!/usr/bin/python3
"""Python's side of the sample-matrix benchmark: json.dumps of the same 8 channels of samples,
truncated to hundredths as the program sends them, written compactly.

Usage: /usr/bin/python3 bench/json_dumps_reference.py [samples per channel]
Prints one line: samples per second (the best of five runs). bench_api's BM_MatrixToJson runs
it once and reports its own speed over this one.
"""
import json
import math
import sys
import time


def main():
    samples = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    block = [[math.trunc(math.sin(0.01 * i + c) * 50.0 * 100.0) / 100.0 for i in range(samples)]
             for c in range(8)]
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        text = json.dumps({"data": block}, separators=(",", ":"))
        best = min(best, time.perf_counter() - start)
    assert len(text) > samples
    print("%.0f" % (8 * samples / best))


if __name__ == "__main__":
    main()
