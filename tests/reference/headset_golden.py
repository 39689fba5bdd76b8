#!/usr/bin/env python3
"""Independent encoder of the headset's data packets, and the microvolts they stand for.

Writes one JSON file per mode (channel count 1, 2, 4, 6, 8) into the folder given as the only
argument. Each file holds the rows of 24-bit codes that were sent, the 20-byte packets that carry
them (counter, a zero byte, six big-endian 24-bit samples) and the float32 microvolts each
channel must decode to.

Packet layout: the sample bytes of four packets with consecutive counters form three rows of
eight 3-byte samples. Modes take columns per row: 1 -> all eight as successive samples of the one
channel, 2 -> 0 1, 4 -> 0 3 4 7, 6 -> 0 2 3 4 5 7, 8 -> 0..7. A sample is the 32-bit signed
number with bytes b0 b1 b2 0 times 1.8626451492309568e-4 microvolts, stored as float32.
"""
import json
import os
import sys

import numpy as np

SCALE = 1.8626451492309568e-4
COLUMNS = {1: list(range(8)), 2: [0, 1], 4: [0, 3, 4, 7], 6: [0, 2, 3, 4, 5, 7], 8: list(range(8))}
# First counter of each run, chosen so that the runs cross 127 -> 128 and 255 -> 0.
FIRST_COUNTER = {1: 96, 2: 220, 4: 120, 6: 240, 8: 0}
PACKETS = 80  # 20 groups, 60 rows


def random_rows(rng, count):
    rows = rng.integers(-(1 << 23), 1 << 23, size=(count, 8), dtype=np.int64)
    # The extremes of the range and the values around zero appear in every run.
    rows[0, :4] = [(1 << 23) - 1, -(1 << 23), -1, 0]
    rows[1, :4] = [1, -2, (1 << 23) - 2, -(1 << 23) + 1]
    return rows


def encode(rows, first_counter):
    stream = bytearray()
    for row in rows:
        for code in row:
            stream += int(code).to_bytes(3, "big", signed=True)
    packets = []
    for index in range(len(stream) // 18):
        counter = (first_counter + index) % 256
        packets.append(bytes([counter, 0]) + bytes(stream[18 * index:18 * index + 18]))
    return packets


def microvolts(code):
    word = np.int32(np.uint32((int(code) & 0xFFFFFF) << 8).view(np.int32))
    return float(np.float32(float(word) * SCALE))


def expected_channels(rows, mode):
    channels = [[] for _ in range(mode)]
    for row in rows:
        for index, column in enumerate(COLUMNS[mode]):
            channels[0 if mode == 1 else index].append(microvolts(row[column]))
    return channels


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(20261214)
    for mode in (1, 2, 4, 6, 8):
        rows = random_rows(rng, PACKETS * 18 // 24)
        document = {
            "mode": mode,
            "firstCounter": FIRST_COUNTER[mode],
            "rows": [[int(v) for v in row] for row in rows],
            "packets": [p.hex() for p in encode(rows, FIRST_COUNTER[mode])],
            "channels": expected_channels(rows, mode),
        }
        with open(os.path.join(folder, "headset_mode%d.json" % mode), "w") as out:
            json.dump(document, out, separators=(",", ":"))
            out.write("\n")


if __name__ == "__main__":
    main()
