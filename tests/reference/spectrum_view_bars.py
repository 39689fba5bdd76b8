#!/usr/bin/env python3
"""Bar heights of the spectrum view: (row height - 2) * value / full scale in single precision,
truncated and limited to the row height. Input JSON on stdin: {"rowHeight", "fullScale", "values"};
output: the heights, one per line."""
import json
import sys

import numpy as np


def main():
    request = json.load(sys.stdin)
    values = np.asarray(request["values"], dtype=np.float32)
    row = np.float32(request["rowHeight"] - 2)
    heights = np.trunc(row * values / np.float32(request["fullScale"])).astype(int)
    heights = np.minimum(heights, request["rowHeight"])
    print("\n".join(str(h) for h in heights))


if __name__ == "__main__":
    main()
