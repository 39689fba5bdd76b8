#!/usr/bin/env python3
"""Writes a plain EDF file with the struct module, for records shorter than one second.

Arguments: path, samples per record, record duration in seconds, record count, channel count.
Channel c holds the digital values (c + 1) * 100 + i % 50 for sample i; physical range equals
the digital range, so physical value = digital value (in uV).
"""
import struct
import sys

path, per_record, duration, records, channels = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])


def pad(value, size):
    return str(value).ljust(size)[:size].encode("ascii")


header = b"".join([
    pad("0", 8), pad("X X X X", 80), pad("Startdate X X X X", 80), pad("01.01.20", 8),
    pad("00.00.00", 8), pad(256 * (channels + 1), 8), pad("", 44), pad(records, 8),
    pad(duration, 8), pad(channels, 4),
])
fields = [
    [pad("C%d" % (c + 1), 16) for c in range(channels)],
    [pad("", 80) for _ in range(channels)],
    [pad("uV", 8) for _ in range(channels)],
    [pad("-32768", 8) for _ in range(channels)],
    [pad("32767", 8) for _ in range(channels)],
    [pad("-32768", 8) for _ in range(channels)],
    [pad("32767", 8) for _ in range(channels)],
    [pad("", 80) for _ in range(channels)],
    [pad(per_record, 8) for _ in range(channels)],
    [pad("", 32) for _ in range(channels)],
]
for group in fields:
    header += b"".join(group)

body = b""
for r in range(records):
    for c in range(channels):
        start = r * per_record
        body += struct.pack("<%dh" % per_record, *[(c + 1) * 100 + (start + i) % 50 for i in range(per_record)])

with open(path, "wb") as handle:
    handle.write(header + body)
