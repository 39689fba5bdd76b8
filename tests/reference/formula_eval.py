#!/usr/bin/env python3
"""Python's own evaluation of formulas: reads a JSON list of {"python": expression, "values":
{name: number}} on stdin and prints a JSON list of their values as floats (True is 1, False 0).
Only max, min, len, sqrt and pi are offered besides the values."""
import json
import math
import sys

cases = json.load(sys.stdin)
results = []
for case in cases:
    names = dict(case["values"], max=max, min=min, len=len, sqrt=math.sqrt, pi=math.pi)
    results.append(float(eval(case["python"], {"__builtins__": {}}, names)))
print(json.dumps(results))
