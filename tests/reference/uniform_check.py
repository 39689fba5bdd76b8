#!/usr/bin/python3
"""Kolmogorov-Smirnov test of samples against the uniform distribution on [LOW, HIGH).

Usage: uniform_check.py LOW HIGH < samples
Prints the p-value, the smallest and the largest sample.
"""
import sys

import numpy as np
from scipy.stats import kstest


def main():
    low, high = float(sys.argv[1]), float(sys.argv[2])
    x = np.array([float(v) for v in sys.stdin.read().split()])
    p = kstest(x, "uniform", args=(low, high - low)).pvalue
    print(p, x.min(), x.max())


if __name__ == "__main__":
    main()
