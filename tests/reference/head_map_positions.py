#!/usr/bin/env python3
"""Electrode centres of the head map in widget pixels: the 10-20 table (r = 0.75) or the band ring
(rb = 0.9 * 0.915 in single precision), scaled by s = min(width, height) // 2 around the centre.
Usage: head_map_positions.py classic|band size name...; prints "name x y" per known name."""
import math
import sys

import numpy as np


def classic():
    r = 0.75
    s18, c18 = math.sin(math.radians(18)), math.cos(math.radians(18))
    s45, c45 = math.sin(math.radians(45)), math.cos(math.radians(45))
    s54, c54 = math.sin(math.radians(54)), math.cos(math.radians(54))
    table = {"FpZ": (0, -r), "Fz": (0, -r / 2), "Cz": (0, 0), "Pz": (0, r / 2), "Oz": (0, r),
             "T3": (-r, 0), "T7": (-r, 0), "C3": (-r / 2, 0), "T4": (r, 0), "T8": (r, 0), "C4": (r / 2, 0),
             "Aux": (-float(np.float32(0.9)) - 0.03, 0.15)}
    pairs = {("O1", "O2"): (r * s18, r * c18), ("Fp1", "Fp2"): (r * s18, -r * c18),
             ("F3", "F4"): (r * s45 / 1.7, -(c45 + 0.2) * r * 0.5), ("P3", "P4"): (r * s45 / 1.7, (c45 + 0.2) * r * 0.5),
             ("T5", "T6"): (r * s54, r * c54), ("F7", "F8"): (r * s54, -r * c54)}
    for (left, right), (x, y) in pairs.items():
        table[left] = (-x, y)
        table[right] = (x, y)
    return table


def band():
    rb = float(np.float32(float(np.float32(0.9)) * 0.915))
    s30, c30 = math.sin(math.radians(30)), math.cos(math.radians(30))
    table = {"T3": (-rb, 0), "T4": (rb, 0), "O1": (-rb * s30, rb * c30), "O2": (rb * s30, rb * c30),
             "F3": (-rb * s30, -rb * c30), "F4": (rb * s30, -rb * c30)}
    table["Fp1"], table["Fp2"] = table["F3"], table["F4"]
    return table


def main(view, size, names):
    table = classic() if view == "classic" else band()
    s = size // 2
    for name in names:
        if name in table:
            x, y = table[name]
            print(name, size // 2 + s * x, size // 2 + s * y)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3:])
