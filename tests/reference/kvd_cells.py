#!/usr/bin/env python3
"""Expected KVD table text for the doubles in a file (little-endian float64), with columns
Int (32-bit), Int64 and fixed 1, 2 and 3 decimals, computed with exact decimal arithmetic.

Fixed cells: the exact binary value rounded to the nearest, halves away from zero; a minus sign
for every negative value but -0.0; "nan", "inf", "-inf" as they are. Integer cells: truncated
toward zero and held at the ends of their range; NaN gives 0. Prints the whole table text.
"""
import math
import struct
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 1000

with open(sys.argv[1], "rb") as handle:
    data = handle.read()
values = struct.unpack("<%dd" % (len(data) // 8), data)


def integer(value, bits):
    if math.isnan(value):
        return "0"
    top = 2 ** (bits - 1)
    if math.isinf(value):
        return str(top - 1 if value > 0 else -top)
    return str(max(-top, min(top - 1, int(value))))


def fixed(value, decimals):
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    text = format(Decimal(value).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP), "f")
    if value == 0:
        text = text.lstrip("-")
    return text


lines = ["i;l;a;b;c;"]
for value in values:
    cells = [integer(value, 32), integer(value, 64)] + [fixed(value, d) for d in (1, 2, 3)]
    lines.append(";".join(cells) + ";")
sys.stdout.write("\n".join(lines) + "\n")
