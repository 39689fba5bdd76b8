#!/usr/bin/env python3
"""Writes a ZIP archive with the given entries, names taken as given (so "../x" and "/x" stay).

Usage: make_zip.py <archive> <name>=<content> ...   (content "@<path>" copies a file)"""

import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for pair in sys.argv[2:]:
        name, content = pair.split("=", 1)
        data = open(content[1:], "rb").read() if content.startswith("@") else content.encode("utf-8")
        archive.writestr(zipfile.ZipInfo(name), data)
