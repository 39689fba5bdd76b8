#!/usr/bin/env python3
"""Reads EDF+/BDF+ files with MNE (an independent reader) and prints, as one JSON list, for every
path: channel names, sample rate, samples per channel, the data in microvolts and the
annotations (onset and duration in seconds, description)."""
import json
import sys

import mne


def read(path):
    if path.lower().endswith(".bdf"):
        raw = mne.io.read_raw_bdf(path, preload=True, verbose="error")
    else:
        raw = mne.io.read_raw_edf(path, preload=True, verbose="error")
    data = raw.get_data() * 1e6  # MNE gives volts for a "uV" dimension
    return {
        "ch_names": raw.ch_names,
        "sfreq": float(raw.info["sfreq"]),
        "n_times": int(raw.n_times),
        "data": data.tolist(),
        "annotations": [
            {"onset": float(a["onset"]), "duration": float(a["duration"]),
             "description": a["description"]}
            for a in raw.annotations
        ],
    }


print(json.dumps([read(path) for path in sys.argv[1:]]))
