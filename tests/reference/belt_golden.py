#!/usr/bin/env python3
"""Independent encoder of the belt's data packets and calibration records, with the float32
microvolts each packet must decode to. Writes belt_packets.json into the folder given as the
only argument.

Packet: 16 signed 24-bit big-endian values (first sample of channels 0..15), then three rows,
each a 32-bit little-endian code word followed by one field per channel, chosen by bits 2c and
2c+1 of the word: 0 -> 1-byte signed delta, 1 -> 2-byte signed little-endian delta, 2 -> 3-byte
signed big-endian absolute value, 3 -> 4 skipped bytes, sample 0.

Microvolts: float32((raw - offset[c]) * 0.0242076659560245 * gain[c]) in double; then channels
0..14 have channel 15 subtracted, in float32.

Calibration record (88 bytes): bytes 4-7 reference float32 little-endian, 8-39 sixteen int16
little-endian o[c], 40-87 sixteen signed 24-bit big-endian f[c]; offset = 4 o[c],
gain = (reference / 1.7881394498431353e-08) / (f[c] - offset).

Two kinds of packets:
- "encoded": a random walk per channel sent with the smallest field that holds each step (an
  absolute value when no delta fits); channels listed in "off" send 0 in the first row and
  code 3 (four zero bytes) after it. The simulated belt must produce the same bytes.
- "random": random codes and field bytes, code 3 with random skipped bytes; some cut short,
  which must decode to nothing ("expected": null).
"""
import json
import os
import struct
import sys

import numpy as np

K = 0.0242076659560245
CAL_UNIT = 1.7881394498431353e-08
CHANNELS = 16
SAMPLES = 4


def s24(value):
    return int(value).to_bytes(3, "big", signed=True)


def microvolts(raw, gains, offsets):
    values = np.zeros((CHANNELS, SAMPLES), dtype=np.float32)
    for c in range(CHANNELS):
        for s in range(SAMPLES):
            values[c, s] = np.float32((raw[c][s] - offsets[c]) * K * gains[c])
    for c in range(CHANNELS - 1):
        values[c] = values[c] - values[CHANNELS - 1]
    return [[float(v) for v in row] for row in values]


def smallest_code(step):
    if -128 <= step <= 127:
        return 0
    if -32768 <= step <= 32767:
        return 1
    return 2


def encode(raw, off):
    packet = bytearray()
    for c in range(CHANNELS):
        packet += s24(0 if c in off else raw[c][0])
    for s in range(1, SAMPLES):
        word = 0
        fields = bytearray()
        for c in range(CHANNELS):
            if c in off:
                code, field = 3, bytes(4)
            else:
                step = raw[c][s] - raw[c][s - 1]
                code = smallest_code(step)
                if code == 0:
                    field = struct.pack("<b", step)
                elif code == 1:
                    field = struct.pack("<h", step)
                else:
                    field = s24(raw[c][s])
            word |= code << (2 * c)
            fields += field
        packet += struct.pack("<I", word) + fields
    return bytes(packet)


def encoded_packet(rng):
    off = sorted(int(c) for c in rng.choice(CHANNELS, size=rng.integers(0, 3), replace=False))
    raw = []
    for c in range(CHANNELS):
        value = int(rng.integers(-(1 << 23), 1 << 23))
        column = [value]
        for _ in range(SAMPLES - 1):
            reach = int(rng.choice([100, 30000, 1 << 23]))
            value = int(np.clip(value + int(rng.integers(-reach, reach + 1)), -(1 << 23), (1 << 23) - 1))
            column.append(value)
        raw.append(column if c not in off else [0] * SAMPLES)
    return raw, off, encode(raw, off)


def random_packet(rng):
    """Random fields; returns (bytes, raw)."""
    packet = bytearray()
    raw = [[0] * SAMPLES for _ in range(CHANNELS)]
    for c in range(CHANNELS):
        raw[c][0] = int(rng.integers(-(1 << 23), 1 << 23))
        packet += s24(raw[c][0])
    for s in range(1, SAMPLES):
        codes = [int(rng.integers(0, 4)) for _ in range(CHANNELS)]
        word = sum(code << (2 * c) for c, code in enumerate(codes))
        packet += struct.pack("<I", word)
        for c, code in enumerate(codes):
            if code == 0:
                step = int(rng.integers(-128, 128))
                packet += struct.pack("<b", step)
                raw[c][s] = raw[c][s - 1] + step
            elif code == 1:
                step = int(rng.integers(-32768, 32768))
                packet += struct.pack("<h", step)
                raw[c][s] = raw[c][s - 1] + step
            elif code == 2:
                raw[c][s] = int(rng.integers(-(1 << 23), 1 << 23))
                packet += s24(raw[c][s])
            else:
                packet += bytes(int(b) for b in rng.integers(0, 256, size=4))
                raw[c][s] = 0
    return bytes(packet), raw


def calibration_record(rng):
    reference = np.float32(rng.uniform(0.1, 0.5))
    o = [int(v) for v in rng.integers(-600, 600, size=CHANNELS)]
    f = [int(v) for v in rng.integers(7000000, 1 << 23, size=CHANNELS)]
    record = bytes(int(b) for b in rng.integers(0, 256, size=4))
    record += struct.pack("<f", reference)
    record += b"".join(struct.pack("<h", v) for v in o)
    record += b"".join(s24(v) for v in f)
    offsets = [4.0 * v for v in o]
    gains = [(float(reference) / CAL_UNIT) / (f[c] - offsets[c]) for c in range(CHANNELS)]
    return record, gains, offsets


def packet_set(rng, name, calibration, gains, offsets):
    packets = []
    for _ in range(12):
        raw, off, data = encoded_packet(rng)
        packets.append({"kind": "encoded", "bytes": data.hex(), "raw": raw, "off": off,
                        "expected": microvolts(raw, gains, offsets)})
    for index in range(24):
        data, raw = random_packet(rng)
        expected = microvolts(raw, gains, offsets)
        if index % 3 == 2:  # cut short: anywhere from no byte to one byte missing
            data = data[:int(rng.integers(0, len(data)))]
            expected = None
        packets.append({"kind": "random", "bytes": data.hex(), "expected": expected})
    return {"name": name, "calibration": calibration.hex() if calibration else None,
            "gains": gains, "offsets": offsets, "packets": packets}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(3106)
    record, gains, offsets = calibration_record(rng)
    document = {"sets": [
        packet_set(rng, "uncalibrated", None, [1.0] * CHANNELS, [0.0] * CHANNELS),
        packet_set(rng, "calibrated", record, gains, offsets),
    ]}
    with open(os.path.join(folder, "belt_packets.json"), "w") as out:
        json.dump(document, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
