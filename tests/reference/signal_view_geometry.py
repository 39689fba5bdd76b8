#!/usr/bin/env python3
"""Geometry of the sweeping signal view at a screen's physical dpi, as JSON:
pixels per centimetre, the offset of +100 uV at 10 uV/mm, one row's baseline for a height,
the x of the second lines at 30 mm/s within a width, the samples that fit a width at 250 Hz.
Usage: signal_view_geometry.py dpi width height"""
import json
import sys

import numpy as np


def main(dpi, width, height):
    per_cm = np.float32(dpi / 2.54)
    per_uv = np.float32(per_cm / np.float32(10 * 10))  # 10 uV/mm
    per_second = np.float32(30) * per_cm / np.float32(10)
    per_sample = np.float32(30 * 0.1 * float(per_cm) / 250.0)
    seconds = [float(k * per_second) for k in range(1, 100) if k * per_second < width]
    print(json.dumps({
        "pixelsPerCentimetre": float(per_cm),
        "offset100uV": float(np.float32(100) * per_uv),
        "oneRowBaseline": float(np.float32(0.75) * np.float32(height / 1.5)),
        "secondLines": seconds,
        "samplesPerWidth": int(np.float32(width) / per_sample),
        "pixelsPerSample": float(per_sample),
    }))


if __name__ == "__main__":
    main(float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]))
