#!/usr/bin/python3
"""Draws the PNG icons of the settings editor (our own drawings) into this folder.

Run it again after changing a drawing: /usr/bin/python3 draw_icons.py
Each icon is 32 x 32 pixels, strokes anti-aliased by 4 x 4 supersampling, written with zlib only."""

import math
import os
import struct
import zlib

SIZE = 32
SAMPLES = 4
BLUE = (0x11, 0x55, 0x99)
LIGHT = (0x5C, 0xC6, 0xE8)
GREY = (0x88, 0x88, 0x88)


def segment_distance(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


class Canvas:
    def __init__(self):
        self.pixels = [[(0, 0, 0, 0.0)] * SIZE for _ in range(SIZE)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0:
            return
        r, g, b, a = self.pixels[y][x]
        out = coverage + a * (1 - coverage)
        mix = lambda c, d: (c * coverage + d * a * (1 - coverage)) / out  # noqa: E731
        self.pixels[y][x] = (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out)

    def polyline(self, points, width, colour, smooth=True):
        """A stroke through the points; without smoothing every pixel is all or nothing."""
        segments = list(zip(points, points[1:]))
        for y in range(SIZE):
            for x in range(SIZE):
                if smooth:
                    inside = sum(1 for i in range(SAMPLES) for j in range(SAMPLES)
                                 if min(segment_distance(x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES, a, b)
                                        for a, b in segments) <= width / 2)
                    self.blend(x, y, colour, inside / (SAMPLES * SAMPLES))
                elif min(segment_distance(x + 0.5, y + 0.5, a, b) for a, b in segments) <= width / 2:
                    self.blend(x, y, colour, 1.0)

    def write(self, path):
        rows = b"".join(b"\0" + bytes(v for r, g, b, a in row for v in (round(r), round(g), round(b), round(a * 255)))
                        for row in self.pixels)
        chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data  # noqa: E731
                                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                    + chunk(b"IEND", b""))


def circle(cx, cy, radius, start, end, steps=48):
    return [(cx + radius * math.cos(start + (end - start) * k / steps),
             cy + radius * math.sin(start + (end - start) * k / steps)) for k in range(steps + 1)]


def antialiasing():
    """The same arc twice: stair-stepped on the left, smooth on the right."""
    canvas = Canvas()
    canvas.polyline(circle(16, 17, 12, math.pi * 0.5, math.pi * 1.5), 2.2, GREY, smooth=False)
    canvas.polyline(circle(16, 17, 12, math.pi * 1.5, math.pi * 2.5), 2.2, BLUE)
    canvas.polyline([(16, 2), (16, 30)], 1.0, LIGHT)
    return canvas


def raw_graphic():
    """A raw trace, jagged as it comes from the amplifier, over a base line."""
    canvas = Canvas()
    canvas.polyline([(2, 26), (30, 26)], 1.2, GREY)
    trace = [(2 + x, 15 + 7 * math.sin(x * 0.45) + (3.5 if x % 3 == 0 else -2.5 if x % 3 == 1 else 0.5))
             for x in range(0, 29, 1)]
    canvas.polyline(trace, 1.6, BLUE)
    return canvas


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    antialiasing().write(os.path.join(here, "antialiasing.png"))
    raw_graphic().write(os.path.join(here, "raw-graphic.png"))
