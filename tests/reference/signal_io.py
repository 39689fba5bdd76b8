"""Input and output of the signal reference scripts.

Arguments are either key=value parameters or @name:count array declarations; the arrays arrive
one after another on stdin as little-endian float32 values, in the order declared. Results are
printed one per line as "name value".
"""
import sys

import numpy as np


def read_request(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    params, layout = {}, []
    for arg in argv:
        if arg.startswith("@"):
            name, count = arg[1:].split(":")
            layout.append((name, int(count)))
        else:
            key, value = arg.split("=", 1)
            params[key] = value
    data = np.frombuffer(sys.stdin.buffer.read(), dtype="<f4")
    expected = sum(count for _, count in layout)
    if data.size != expected:
        raise SystemExit(f"expected {expected} values on stdin, got {data.size}")
    arrays, offset = {}, 0
    for name, count in layout:
        arrays[name] = data[offset:offset + count].copy()
        offset += count
    return params, arrays


def reply(**values):
    for name, value in values.items():
        print(f"{name} {float(value):.17g}")
