#!/usr/bin/env python3
"""The built web interface archive, listed with zipfile, and the archive step refusing to build a
page that would miss the files it loads.

Usage: archive_checks.py <http.zip> <BuildWebArchive.cmake> <resources/http folder>"""

import os
import subprocess
import sys
import tempfile
import zipfile

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def main():
    archive, script, source = sys.argv[1:4]
    names = set(zipfile.ZipFile(archive).namelist())
    fonts = {"fonts/fira-sans-condensed-%s-%d-normal.woff2" % (subset, weight)
             for subset in ("latin", "cyrillic") for weight in (300, 400, 600)}
    needed = {"index.html", "version.txt", "lib/jquery.min.js", "lib/jquery-ui.min.js", "lib/hammer.min.js",
              "lib/jquery-ui.min.css"} | fonts
    check(needed <= names, "the archive holds the page, version.txt, the three libraries and the six fonts (%s missing)"
          % sorted(needed - names))
    with zipfile.ZipFile(archive) as z:
        check(z.read("version.txt").decode().strip().isdigit(), "version.txt holds the number form")
        # (Hammer.js 2.0.8 ships a minified file whose banner still says 2.0.7.)
        check(b"jQuery v3.5.1 " in z.read("lib/jquery.min.js") and b"jQuery UI - v1.14." in z.read("lib/jquery-ui.min.js")
              and b"Hammer.JS - v2.0." in z.read("lib/hammer.min.js"), "the libraries are the pinned releases")
    check(any(n.startswith("lib/images/ui-icons_") for n in names), "the jQuery UI style's images are there")
    pictures = {"images/KorvantisDevices/%s.png" % m for m in
                ("Korvantis-6T", "Korvantis-8R", "Korvantis-8W", "Grannelbow", "Korvantis-4R", "device")}
    check(pictures | {"images/loading.png"} <= names, "the device pictures and the loading picture are there")

    with tempfile.TemporaryDirectory() as scratch:
        packages = os.path.join(scratch, "node_modules")
        os.makedirs(packages)
        run = subprocess.run(["cmake", "-DSOURCE=" + source, "-DPACKAGES=" + packages,
                              "-DSTAGING=" + os.path.join(scratch, "staging"),
                              "-DARCHIVE=" + os.path.join(scratch, "http.zip"), "-P", script],
                             capture_output=True, text=True)
        said = run.stdout + run.stderr
        check(run.returncode != 0 and not os.path.exists(os.path.join(scratch, "http.zip")),
              "without the web packages the archive step fails and writes no archive")
        check("lib/jquery.min.js" in said and "fonts/fira-sans-condensed-latin-400-normal.woff2" in said,
              "and names the missing files")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
