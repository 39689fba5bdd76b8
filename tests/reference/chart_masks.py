#!/usr/bin/python3
"""Pixel geometry of the kit's chart and gauge, checked against masks computed here.

Usage: chart_masks.py CASE IMAGE.ppm
The image is the widget's grab (binary PPM). Each case rebuilds, from the drawing rules alone,
where each colour must be and must not be, leaving a margin of a few pixels at every edge for
antialiasing. Prints "OK", or one line per failed check and exits with 1.
"""
import sys

import numpy as np

SERIES0 = (0x11, 0x55, 0x99)
SERIES1 = (0x99, 0x55, 0x11)
GRID = (0xAA, 0xAA, 0xAA)
WHITE = (255, 255, 255)
TRACK = (0x00, 0xFF, 0x00)
BAR = (0x11, 0x55, 0x99)
DISC = (0xCC, 0xCC, 0xCC)

failures = []


def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P6"
    width, height, depth = int(parts[1]), int(parts[2]), int(parts[3])
    assert depth == 255
    pixels = np.frombuffer(parts[4][: width * height * 3], dtype=np.uint8)
    return pixels.reshape(height, width, 3).astype(int)


def near(image, colour, tolerance=40):
    return np.abs(image - np.array(colour)).sum(axis=2) <= tolerance


def check(condition, message):
    if not condition:
        failures.append(message)


def distance_to_polyline(xs, ys, points):
    best = np.full(xs.shape, np.inf)
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        dx, dy = x1 - x0, y1 - y0
        t = np.clip(((xs - x0) * dx + (ys - y0) * dy) / float(dx * dx + dy * dy), 0, 1)
        best = np.minimum(best, np.hypot(xs - (x0 + t * dx), ys - (y0 + t * dy)))
    return best


def polyline_case(image, points, colour):
    """The series colour lies only along the polyline, and the polyline is drawn all along."""
    h, w, _ = image.shape
    ys, xs = np.mgrid[0:h, 0:w] + 0.5
    distance = distance_to_polyline(xs, ys, points)
    painted = ~near(image, WHITE, 30)
    stray = painted & (distance > 2.5)
    check(not stray.any(), "pixels away from the polyline: %d" % stray.sum())
    on_line = distance < 0.7
    exact = near(image, colour, 120) & on_line
    # Every column the polyline crosses, clear of its ends, holds a pixel of the series colour.
    x_start, x_end = points[0][0], points[-1][0]
    for x in range(int(x_start) + 2, int(x_end) - 2):
        column = exact[:, x]
        inside = (ys[:, x] > 1) & (ys[:, x] < h - 1)
        if on_line[:, x][inside].any():
            check(column[inside].any(), "no series pixel in column %d" % x)


def case_lines(image):
    polyline_case(image, [(0, 100), (100, 50), (200, 0)], SERIES0)


def case_lengths(image):
    # Fixed range 0..100 on 400x100: 10 values of 50 and 20 values of 20 share the step 400/20.
    first = near(image, SERIES0, 60)
    second = near(image, SERIES1, 60)
    cols_first = np.where(first.any(axis=0))[0]
    cols_second = np.where(second.any(axis=0))[0]
    check(len(cols_first) and abs(cols_first.max() - 180) <= 2, "short series ends at %s, not 180" % cols_first.max())
    check(len(cols_second) and abs(cols_second.max() - 380) <= 2, "long series ends at %s, not 380" % cols_second.max())
    rows_first = np.where(first.any(axis=1))[0]
    rows_second = np.where(second.any(axis=1))[0]
    check(rows_first.min() >= 48 and rows_first.max() <= 52, "short series rows %s" % rows_first)
    check(rows_second.min() >= 78 and rows_second.max() <= 82, "long series rows %s" % rows_second)


def case_zero_line(image):
    # Values -10 and 10 on 200x100, vertical tick 5: zero at row 50, grid at rows 50 and 25 only.
    h, w, _ = image.shape
    grid = near(image, GRID, 30) | near(image, (0, 0, 0), 30)
    counts = grid.sum(axis=1)
    check(counts[50] > 0.9 * w or counts[49] > 0.9 * w, "no zero line at mid-height: %s" % counts[48:53])
    check(counts[25] > 0.9 * w or counts[24] > 0.9 * w, "no grid line at 25: %s" % counts[23:28])
    for row in list(range(55, 100)) + list(range(30, 46)) + list(range(2, 20)):
        check(counts[row] < 0.2 * w, "grid-coloured row %d (%d pixels)" % (row, counts[row]))


def case_separate_bars(image):
    # 25 and 75 on 200x100, fixed range 0..100: bars (1,75,98,25) and (101,25,98,75).
    h, w, _ = image.shape
    ys, xs = np.mgrid[0:h, 0:w]
    text_box = (np.abs(ys - 50) <= 10) & ((np.abs(xs - 50) <= 25) | (np.abs(xs - 150) <= 25))
    bar0 = (xs >= 1) & (xs < 99) & (ys >= 75)
    bar1 = (xs >= 101) & (xs < 199) & (ys >= 25)
    check(near(image, SERIES0, 10)[bar0 & ~text_box].all(), "first bar not in the colour of entry 0")
    check(near(image, SERIES1, 10)[bar1 & ~text_box].all(), "second bar not in the colour of entry 1")
    bottom_line = (ys == 99) & ~bar0 & ~bar1
    check(near(image, GRID, 10)[bottom_line].all(), "no bottom line in the grid colour")
    background = ~bar0 & ~bar1 & ~text_box & ~bottom_line
    check(near(image, WHITE, 10)[background].all(), "pixels outside the bars and texts are not background")
    dark = near(image, (0, 0, 0), 200)
    check(dark[text_box & (xs < 100)].any() and dark[text_box & (xs >= 100)].any(), "no text in the bars")


def case_background_only(image):
    check(near(image, WHITE, 0).all(), "a narrow chart draws more than its background")


def gauge_case(image, arc_degrees):
    # 200x100: the square (51, 1, 98, 98), centre (100, 50), pie radius 49, disc radius 25.
    h, w, _ = image.shape
    ys, xs = np.mgrid[0:h, 0:w] + 0.5
    r = np.hypot(xs - 100, ys - 50)
    angle = np.degrees(np.arctan2(50 - ys, xs - 100)) % 360  # counter-clockwise from 3 o'clock
    clockwise_from_start = (225 - angle) % 360  # how far clockwise from the lower left
    ring = (r > 28) & (r < 46)
    margin = 3
    bar = ring & (clockwise_from_start > margin) & (clockwise_from_start < arc_degrees - margin)
    track = ring & (clockwise_from_start > arc_degrees + margin) & (clockwise_from_start < 270 - margin)
    gap = ring & (clockwise_from_start > 270 + margin) & (clockwise_from_start < 360 - margin)
    check(near(image, BAR, 10)[bar].all(), "arc pixels not in the bar colour")
    if arc_degrees < 270:
        check(track.any() and near(image, TRACK, 10)[track].all(), "track pixels not in the track colour")
    check(not near(image, BAR, 60)[gap | track].any(), "bar colour outside the arc")
    check(not near(image, TRACK, 60)[gap].any(), "track colour in the opening at the bottom")
    outside = (xs < 50) | (xs > 151) | (r > 51)
    check(not (near(image, BAR, 60) | near(image, TRACK, 60))[outside].any(), "drawing outside the square")


CASES = {
    "lines": case_lines,
    "lengths": case_lengths,
    "zero_line": case_zero_line,
    "separate_bars": case_separate_bars,
    "background_only": case_background_only,
    "gauge_50": lambda image: gauge_case(image, 135),
    "gauge_130": lambda image: gauge_case(image, 270),
    "gauge_minus5": lambda image: gauge_case(image, 0),
}


def main():
    case, path = sys.argv[1], sys.argv[2]
    CASES[case](read_ppm(path))
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("OK")


if __name__ == "__main__":
    main()
