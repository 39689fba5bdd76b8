#!/usr/bin/env python3
"""Reads EDF(+)/BDF(+) files from their bytes with numpy, taking the header at its word, and prints
one JSON list, per path: the header's data record count, the duration field as written and as a
number, every signal's label and samples per data record, the rate of the first ordinary signal
(its samples per record over the record's duration), its samples in microvolts as stored
(physical values, every record in order), each data record's own onset (its time-keeping
annotation), the annotations with onset, duration and text, and the bytes after the last whole
record."""
import json
import sys

import numpy as np


def text(raw):
    return raw.decode("latin-1").strip()


def read(path):
    with open(path, "rb") as handle:
        content = handle.read()
    bdf = content[:8] == b"\xffBIOSEMI"
    width = 3 if bdf else 2
    count = int(text(content[252:256]))
    header_bytes = int(text(content[184:192]))
    records = int(text(content[236:244]))
    duration_text = content[244:252].decode("latin-1")
    duration = float(duration_text.strip())
    signals = content[256:256 + 256 * count]

    def field(offset, size, i):
        start = count * offset + size * i
        return text(signals[start:start + size])

    labels = [field(0, 16, i) for i in range(count)]
    physical_min = [float(field(104, 8, i)) for i in range(count)]
    physical_max = [float(field(112, 8, i)) for i in range(count)]
    digital_min = [int(field(120, 8, i)) for i in range(count)]
    digital_max = [int(field(128, 8, i)) for i in range(count)]
    per_record = [int(field(216, 8, i)) for i in range(count)]
    record_bytes = sum(per_record) * width
    body = content[header_bytes:]
    whole = len(body) // record_bytes
    if records < 0:
        records = whole
    annotation = [label.endswith("Annotations") for label in labels]

    samples = [[] for _ in range(count)]
    record_onsets, annotations = [], []
    for r in range(records):
        offset = r * record_bytes
        first_annotation_signal = True
        for s in range(count):
            size = per_record[s] * width
            chunk = body[offset:offset + size]
            offset += size
            if annotation[s]:
                tals = chunk.rstrip(b"\x00").split(b"\x00")
                for index, tal in enumerate(t for t in tals if t):
                    parts = tal.split(b"\x14")
                    timing = parts[0].split(b"\x15")
                    onset = float(timing[0])
                    length = float(timing[1]) if len(timing) > 1 and timing[1] else None
                    texts = [p.decode("utf-8") for p in parts[1:] if p]
                    if first_annotation_signal and index == 0:
                        record_onsets.append(onset)
                    for t in texts:
                        annotations.append({"onset": onset, "duration": length, "text": t})
                first_annotation_signal = False
                continue
            if bdf:
                raw = np.frombuffer(chunk, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
                values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
                values = np.where(values >= 1 << 23, values - (1 << 24), values)
            else:
                values = np.frombuffer(chunk, dtype="<i2").astype(np.int64)
            gain = (physical_max[s] - physical_min[s]) / (digital_max[s] - digital_min[s])
            samples[s].append(physical_min[s] + (values - digital_min[s]) * gain)

    ordinary = [s for s in range(count) if not annotation[s]]
    first = ordinary[0]
    return {
        "records": int(text(content[236:244])),
        "whole_records": whole,
        "trailing_bytes": len(body) - whole * record_bytes,
        "duration_text": duration_text,
        "record_duration": duration,
        "labels": labels,
        "samples_per_record": per_record,
        "annotation_signals": sum(annotation),
        "rate": per_record[first] / duration,
        "data": [np.concatenate(samples[s]).tolist() if samples[s] else [] for s in ordinary],
        "record_onsets": record_onsets,
        "annotations": annotations,
    }


print(json.dumps([read(path) for path in sys.argv[1:]]))
