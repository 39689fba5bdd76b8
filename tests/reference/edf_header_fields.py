#!/usr/bin/env python3
"""Splits the header of an EDF/BDF file into its fixed fields with nothing but byte offsets, and
prints them as JSON (texts exactly as stored, blanks included; the first version byte as a
number, since BDF stores 0xFF there)."""
import json
import sys


def fields(data, offset, count, width):
    return [data[offset + i * width: offset + (i + 1) * width].decode("latin-1")
            for i in range(count)], offset + count * width


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    ns = int(data[252:256].decode("ascii"))
    header = {
        "version_byte": data[0],
        "version": data[1:8].decode("latin-1"),
        "header_bytes": int(data[184:192].decode("ascii")),
        "reserved": data[192:236].decode("latin-1"),
        "records": int(data[236:244].decode("ascii")),
        "record_duration": float(data[244:252].decode("ascii")),
        "signals": ns,
        "file_size": len(data),
    }
    offset = 256
    names = [("label", 16), ("transducer", 80), ("dimension", 8), ("physical_minimum", 8),
             ("physical_maximum", 8), ("digital_minimum", 8), ("digital_maximum", 8),
             ("prefilter", 80), ("samples_per_record", 8), ("signal_reserved", 32)]
    for name, width in names:
        header[name], offset = fields(data, offset, ns, width)
    return header


print(json.dumps([read(path) for path in sys.argv[1:]]))
