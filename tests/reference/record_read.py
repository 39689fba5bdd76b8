#!/usr/bin/env python3
"""Reads a record's EDF+/BDF+ files with MNE and prints one JSON list, per path: channel names,
sample rate, samples per channel, the data in microvolts as stored (physical values), the
annotations, MNE's high-pass and low-pass, every signal's prefilter field as found in the
header bytes, the header's start date and time as MNE reads it (whole seconds, without a time
zone), and the onset of the first data record (the fraction of a second it starts after that),
read from the bytes of its first annotation list."""
import json
import sys

import mne


def header_fields(path):
    """The signals' labels, prefilter fields and samples per data record, and the bytes of the
    first data record, read from the file's header and first record."""
    with open(path, "rb") as handle:
        header = handle.read(256)
        count = int(header[252:256].decode("ascii").strip())
        signals = handle.read(256 * count)

        def field(offset, width, i):
            return signals[offset + width * i:offset + width * (i + 1)].decode("latin-1")

        labels = [field(0, 16, i).strip() for i in range(count)]
        prefilters = [field(count * (16 + 80 + 8 + 8 + 8 + 8 + 8), 80, i).rstrip() for i in range(count)]
        samples = [int(field(count * (16 + 80 + 8 + 8 + 8 + 8 + 8 + 80), 8, i)) for i in range(count)]
        sample_bytes = 3 if path.lower().endswith(".bdf") else 2
        record = handle.read(sum(samples) * sample_bytes)
    return labels, prefilters, samples, sample_bytes, record


def first_record_onset(labels, samples, sample_bytes, record):
    """None for a file without a data record or without annotations."""
    if len(record) < sum(samples) * sample_bytes:
        return None
    offset = 0
    for label, size in zip(labels, samples):
        if label.endswith("Annotations"):
            first = record[offset:offset + size * sample_bytes].split(b"\x14")[0]
            return float(first.decode("ascii"))
        offset += size * sample_bytes
    return None


def read(path):
    labels, prefilters, samples, sample_bytes, record = header_fields(path)
    if path.lower().endswith(".bdf"):
        raw = mne.io.read_raw_bdf(path, preload=True, verbose="error")
    else:
        raw = mne.io.read_raw_edf(path, preload=True, verbose="error")
    return {
        "ch_names": raw.ch_names,
        "sfreq": float(raw.info["sfreq"]),
        "n_times": int(raw.n_times),
        "data": (raw.get_data() * 1e6).tolist(),
        "annotations": [
            {"onset": float(a["onset"]), "duration": float(a["duration"]),
             "description": a["description"]}
            for a in raw.annotations
        ],
        "highpass": float(raw.info["highpass"]),
        "lowpass": float(raw.info["lowpass"]),
        "prefilters": [p for label, p in zip(labels, prefilters) if label != "EDF Annotations"],
        "meas_date": raw.info["meas_date"].replace(tzinfo=None).isoformat(timespec="seconds"),
        "first_record_onset": first_record_onset(labels, samples, sample_bytes, record),
    }


print(json.dumps([read(path) for path in sys.argv[1:]]))
