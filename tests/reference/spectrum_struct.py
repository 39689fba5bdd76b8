#!/usr/bin/env python3
"""Independent reader of a ".spectrum" record file, written with the struct module only.

Prints a JSON object with the magic, the three counts, the header text split into key/value
pairs (in file order) and the records (time and per-channel values in µV, words / 1000).
"""
import json
import struct
import sys

with open(sys.argv[1], "rb") as handle:
    data = handle.read()

magic = data[0:4].decode("ascii")
records, channels, per_channel, header_length = struct.unpack(">iiiI", data[4:20])
header = data[20:20 + header_length].decode("utf-8")
pairs = []
for line in header.split("\n")[:-1]:
    key, value = line.split("\t", 1)
    pairs.append([key, value])

position = 20 + header_length
record_size = 8 + channels * per_channel * 2
found = []
while position + record_size <= len(data):
    (time,) = struct.unpack(">q", data[position:position + 8])
    words = struct.unpack(">%dh" % (channels * per_channel), data[position + 8:position + record_size])
    found.append({
        "time": time,
        "values": [[w / 1000.0 for w in words[c * per_channel:(c + 1) * per_channel]]
                   for c in range(channels)],
    })
    position += record_size

print(json.dumps({
    "magic": magic,
    "records": records,
    "channels": channels,
    "per_channel": per_channel,
    "header_ends_with_newline": header.endswith("\n"),
    "header": pairs,
    "data": found,
    "trailing_bytes": len(data) - position,
}))
