#!/usr/bin/env python3
"""Independent reader of a ".kvd" side table: Python's csv module with ";" as delimiter.

Prints a JSON object {"headers": [...], "rows": [[...], ...], "line_ends": [...]}, cells as the
texts found in the file, and the raw line ends (to check that every line ends with "\\n" alone).
"""
import csv
import json
import sys

with open(sys.argv[1], "rb") as raw:
    data = raw.read()
lines = data.split(b"\n")
line_ends = ["LF" if not piece.endswith(b"\r") else "CRLF" for piece in lines[:-1]]

with open(sys.argv[1], newline="", encoding="utf-8") as handle:
    table = list(csv.reader(handle, delimiter=";"))

print(json.dumps({
    "headers": table[0] if table else [],
    "rows": table[1:],
    "line_ends": line_ends,
    "ends_with_newline": data.endswith(b"\n"),
}))
