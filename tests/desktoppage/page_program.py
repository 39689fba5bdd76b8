#!/usr/bin/env python3
"""The second data window in the real program, started by scripts/run under a virtual display (run
by CTest under xvfb-run), as the README tells a newcomer: the debugging devices on, Ctrl+F1 in the
main window, a click on "Start searching" and one on the generator's entry; the live quality page,
the traces of the signal page, a closed window that Ctrl+F1 builds again, and an orderly end.

Usage: page_program.py <source folder> <build folder> <screenshot folder>"""

import os
import sys
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
import startup_scenarios as startup  # noqa: E402
from startup_scenarios import Program, check, close_main_window, main_window, wait_for  # noqa: E402
from x11_windows import Display, write_png  # noqa: E402

F1 = 0xFFBE
CONTROL_L = 0xFFE3
# No search at start-up: the generator is listed only after the click on "Start searching".
SETTINGS = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><DeviceDebug>true</DeviceDebug>"
            "<StartDeviceSearchOnStartup>false</StartDeviceSearchOnStartup></KorvantisSettings>\n")
CHECKED_PAGE_BUTTON = 0xB3D5F8
# Page buttons: 24 px icons, 2 px padding and 1 px border each side, 4 px apart, from the left edge.
PAGE_BUTTON_PITCH, PAGE_BUTTON_CENTRE, BUTTON_BAR_HEIGHT = 34, 15, 34
SEARCH_BUTTON = (60, BUTTON_BAR_HEIGHT + 5 + 20)
ELECTRODE_COLOURS = (0x8BCB25, 0xFD533D, 0xFBC125)
TRACE_COLOURS = (0x115599, 0x119999, 0x119944, 0x885544, 0x991155, 0x661199)


def near(colour, wanted, tolerance=16):
    return all(abs((colour >> s & 255) - (wanted >> s & 255)) <= tolerance for s in (0, 8, 16))


def colour_counts(rows, top=BUTTON_BAR_HEIGHT):
    """How many pixels of each colour the window shows below its button bar (none without a grab)."""
    counts = Counter()
    for row in (rows or [])[top:]:
        counts.update(row)
    return counts


def count(counts, colours):
    """Pixels near any of the colours: a frame holds few distinct colours, each compared once."""
    return sum(n for colour, n in counts.items() if any(near(colour, c) for c in colours))


def traces(counts):
    """Pixels of each channel's trace colour."""
    return [count(counts, (colour,)) for colour in TRACE_COLOURS]


def grab_counts(display, window):
    return colour_counts(display.pixels(window[0], window[2], window[3]))


def page_button_checked(display, page, index):
    x = index * PAGE_BUTTON_PITCH + PAGE_BUTTON_CENTRE
    return any(display.pixel(page, x + dx, 4) == CHECKED_PAGE_BUTTON for dx in (-8, 0, 8))


def click_page_button(display, page, index):
    display.click(page, index * PAGE_BUTTON_PITCH + PAGE_BUTTON_CENTRE, BUTTON_BAR_HEIGHT // 2)


def first_entry(rows):
    """The middle of the first device entry of the list (dark text below the search row), or None."""
    top = SEARCH_BUTTON[1] + 30
    dark = [(x, y) for y in range(top, len(rows)) for x in range(10, min(400, len(rows[y])))
            if all((rows[y][x] >> s & 255) < 80 for s in (0, 8, 16))]
    if not dark:
        return None
    first_y = min(y for _, y in dark)
    entry = [(x, y) for x, y in dark if y < first_y + 30]
    xs, ys = [x for x, _ in entry], [y for _, y in entry]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def new_window(display, known):
    return next((w for w in display.windows() if w[0] not in known), None)


def save(display, window, folder, name):
    rows = display.pixels(window[0], window[2], window[3])
    path = os.path.join(folder, name + ".png")
    if rows:
        write_png(path, rows)
        print("screenshot: " + path, flush=True)
    return rows


def open_page(display, program, main):
    """Ctrl+F1 in the main window; the page's window once it is shown."""
    known = {w[0] for w in display.windows()}
    display.press(main[0], CONTROL_L, F1)
    page = wait_for(lambda: new_window(display, known), 30, 0.2)
    check(page is not None, "Ctrl+F1 opens the second data window")
    return page


def live_quality_page(display, page, folder, name):
    quality = wait_for(lambda: page_button_checked(display, page[0], 1), 30, 0.5)
    check(bool(quality), "the quality page's button is checked")
    coloured = wait_for(lambda: count(grab_counts(display, page), ELECTRODE_COLOURS) > 200, 30, 0.5)
    rows = save(display, page, folder, name)
    check(bool(coloured), "the head map's electrodes take the colours of measured quality (%d pixels)"
          % (count(colour_counts(rows), ELECTRODE_COLOURS) if rows else -1))


def main():
    source, build, folder = sys.argv[1:4]
    os.makedirs(folder, exist_ok=True)
    display = Display()
    if wait_for(lambda: not startup.running_siblings(), 180, 1) is None:
        print("another copy keeps running: %s" % ", ".join(startup.running_siblings()), flush=True)
    # The build folder's own CMake options, so that scripts/run keeps them.
    stamp = os.path.join(build, ".cmake-args")
    options = open(stamp).read() if os.path.exists(stamp) else ""
    line = "set -e\ncd %s\nscripts/run\n" % source
    program = Program(None, {"BUILD_DIR": build, "CMAKE_ARGS": options, "JOBS": "3"}, settings=SETTINGS,
                      command=["bash", "-c", line])
    try:
        main = wait_for(lambda: main_window(display), 180)
        check(main is not None, "scripts/run shows the main window")
        if main is None:
            return 1
        page = open_page(display, program, main)
        if page is None:
            return 1
        wid = page[0]
        check(bool(wait_for(lambda: page_button_checked(display, wid, 0), 30, 0.2)),
              "the search page's button is checked")
        save(display, page, folder, "page-program-search")

        check(first_entry(display.pixels(wid, page[2], page[3])) is None, "the list is empty before the search")
        display.click(wid, *SEARCH_BUTTON)
        searched = wait_for(lambda: "START DEVICE SEARCH" in program.output(), 20, 0.2)
        check(bool(searched), "a click on \"Start searching\" starts a search")
        entry = wait_for(lambda: first_entry(display.pixels(wid, page[2], page[3])), 30, 0.5)
        check(entry is not None, "the generator is listed")
        if entry is None:
            save(display, page, folder, "page-program-no-entry")
            return 1
        display.click(wid, *entry)
        started = wait_for(lambda: "START \"GeneratorDevice\"" in program.output(), 30, 0.5)
        check(bool(started), "a click on the generator's entry starts it")
        live_quality_page(display, page, folder, "page-program-quality")

        click_page_button(display, wid, 2)
        traced = wait_for(lambda: min(traces(grab_counts(display, page))) > 20, 30, 0.5)
        rows = save(display, page, folder, "page-program-signals")
        check(bool(traced), "the signal page draws the six traces (pixels of each colour: %s)"
              % (traces(colour_counts(rows)) if rows else None))

        display.close(wid)
        closed = wait_for(lambda: wid not in {w[0] for w in display.windows()}, 20, 0.2)
        check(bool(closed), "closing the second window takes it off the screen")
        again = open_page(display, program, main)
        if again is not None:
            live_quality_page(display, again, folder, "page-program-reopened")

        code = close_main_window(display, program)
        check(code == 0, "closing the main window ends the program with exit code 0 (%s)" % code)
        check("CLEARING THREADS" in program.output(), "the model ends its threads")
    finally:
        if startup.failures:
            print(program.output()[-4000:], flush=True)
        program.cleanup()
    print("%d failure(s)" % len(startup.failures), flush=True)
    return 1 if startup.failures else 0


if __name__ == "__main__":
    sys.exit(main())
