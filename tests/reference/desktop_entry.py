#!/usr/bin/env python3
"""Prints the [Desktop Entry] group of a .desktop file as a JSON object of raw values (no escape
is undone), read with configparser."""
import configparser
import json
import sys

parser = configparser.ConfigParser(interpolation=None, strict=True)
parser.optionxform = str  # keys keep their case
parser.read(sys.argv[1], encoding="utf-8")
print(json.dumps(dict(parser["Desktop Entry"]), ensure_ascii=False))
