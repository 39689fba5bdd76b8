#!/usr/bin/env python3
"""Reads the fixed header fields of an EDF/BDF file with the struct module.

Prints a JSON object with the patient, recording, start date and time fields, the record count
and duration, and per signal its label and its 80-byte prefilter field, all as raw texts.
"""
import json
import struct
import sys

with open(sys.argv[1], "rb") as handle:
    data = handle.read()


def text(offset, size):
    return data[offset:offset + size].decode("latin-1")


signals = int(text(252, 4))
base = 256


def field(offset_in_block, size, index):
    return text(base + signals * offset_in_block + index * size, size)


# Per-signal block: label 16, transducer 80, dimension 8, physical min 8, max 8, digital min 8,
# max 8, prefilter 80, samples per record 8, reserved 32.
signal_fields = []
for i in range(signals):
    signal_fields.append({
        "label": field(0, 16, i),
        "prefilter": field(16 + 80 + 8 * 5, 80, i),
        "samples_per_record": int(field(16 + 80 + 8 * 5 + 80, 8, i)),
    })

print(json.dumps({
    "patient": text(8, 80),
    "recording": text(88, 80),
    "startdate": text(168, 8),
    "starttime": text(176, 8),
    "reserved": text(192, 44),
    "records": int(text(236, 8)),
    "record_duration": text(244, 8).strip(),
    "signals": signal_fields,
    "size": len(data),
}))
