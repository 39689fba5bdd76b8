#!/usr/bin/env python3
"""The running program when its data folder fails it: a full disk (a small tmpfs over the data
folder), a read-only data folder (a read-only bind mount), damaged settings files and bad
mental-state files. Settings are read back with xml.etree and through the API with curl.

Usage: settings_faults.py <Tavlix executable>   (under xvfb-run, as root: the script enters a
mount namespace of its own so its mounts never reach the rest of the machine)"""

import errno
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import (GENERATOR_DEVICES, GENERATOR_SETTINGS, Program, api_listening, check, failures,  # noqa: E402
                               members, wait_for)

HTTP = "http://127.0.0.1:4336"
NO_SPACE = os.strerror(errno.ENOSPC)
READ_ONLY = os.strerror(errno.EROFS)


def curl(path):
    done = subprocess.run(["curl", "-s", "--max-time", "60", HTTP + path], capture_output=True)
    try:
        return json.loads(done.stdout.decode("utf-8"))
    except ValueError:
        return {"curl": done.stdout[:200].decode("latin-1")}


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def xml_values(path):
    """Element name to text of a settings file, read with xml.etree."""
    return {child.tag: child.text or "" for child in ET.parse(path).getroot()}


def mount(*arguments):
    subprocess.run(["mount", *arguments], check=True)


def fill(folder):
    """Fills the file system of the folder to its last byte; returns the filler's path."""
    path = os.path.join(folder, "filler")
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT)
    chunk = b"\0" * (1 << 20)
    try:
        while chunk:
            try:
                os.write(descriptor, chunk)
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
                chunk = chunk[:len(chunk) // 2]
    finally:
        os.close(descriptor)
    return path


def started(program, with_generator=False):
    check(wait_for(api_listening, 60) is not None, "the API listens")
    if with_generator:
        running = wait_for(lambda: curl("/mentalstatestatus").get("result") is True, 60, 0.5)
        check(running is not None, "the generator runs")
    return program


def fresh_home(executable, files=None):
    """A fresh home folder whose data folder holds `files` (name to text or bytes), for starts
    that use it; its `data` is the data folder's path."""
    home = Program(executable, command=["true"])
    home.finish(10)
    os.makedirs(home.data)
    write_files(home.data, files or {})
    return home


def write_files(folder, files):
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode("utf-8"))


def start_in(executable, home, with_generator=False):
    """The program on the home folder's data folder, in a locale whose system error texts (the reasons
    the program passes on) are the English ones compared here, whichever locales this machine has."""
    program = Program(executable, environment={"HOME": home.home, "XDG_CONFIG_HOME": os.path.join(home.home, ".config"),
                                               "LANG": "C.UTF-8"})
    return started(program, with_generator)


# Earlier settings of both files, each different from its default.
EARLIER = {"MeditationChannels": "O1,O2,T3", "MeditationSmoothing": "21", "VisualYScale": "55"}
EARLIER_DEVICES = {"GeneratorAmplitude": "333"}


def disk_full(executable):
    print("-- a full disk under the data folder", flush=True)
    home = fresh_home(executable)
    mount("-t", "tmpfs", "-o", "size=64m", "tmpfs", home.data)
    program = start_in(executable, home)
    try:
        for key, value in EARLIER.items():
            reply = members(curl("/setsettings?key=%s&value=%s" % (key, value)))
            check(reply.get("result") is True and "error" not in reply and str(reply.get("value")) in (value, value + ".0"),
                  "with room, %s=%s is stored (%s)" % (key, value, reply))
        for key, value in EARLIER_DEVICES.items():
            reply = members(curl("/setsettings?type=virtualdevices&key=%s&value=%s" % (key, value)))
            check(reply.get("result") is True and "error" not in reply and str(reply.get("value")) in (value, value + ".0"),
                  "with room, the virtual device's %s=%s is stored (%s)" % (key, value, reply))
        settings_path = os.path.join(home.data, "Settings.xml")
        devices_path = os.path.join(home.data, "VirtualDevices.xml")
        before = read_bytes(settings_path)
        devices_before = read_bytes(devices_path)
        values = xml_values(settings_path)
        check(all(values.get(k) == v for k, v in EARLIER.items()), "xml.etree reads the earlier settings")

        filler = fill(home.data)
        no_space = "Settings could not be saved: " + NO_SPACE
        rows = [("/setsettings?key=MeditationSmoothing&value=42", "setsettings"),
                ("/setsettings?type=virtualdevices&key=GeneratorAmplitude&value=444", "setsettings of a virtual device"),
                ("/sethpf?value=3", "sethpf"),
                ("/setfilters", "setfilters"),
                ("/makefavorite?value=SomeHeadset", "makefavorite")]
        for path, what in rows:
            reply = members(curl(path))
            check(reply.get("result") is False and reply.get("error") == no_space,
                  "disk full: %s answers false with the reason: %s" % (what, reply))
        check(read_bytes(settings_path) == before and read_bytes(devices_path) == devices_before,
              "the earlier Settings.xml and VirtualDevices.xml are kept byte for byte")
        check([n for n in os.listdir(home.data) if n.startswith(("Settings.xml.", "VirtualDevices.xml."))] == [],
              "no temporary file is left beside them: %s" % os.listdir(home.data))
        check("Settings could not be saved, the earlier file is kept: %s (%s)" % (settings_path, NO_SPACE)
              in program.output(), "the log says the save failed and why")

        check(curl("/close").get("result") is True and program.finish(30) == 0, "an orderly close with the disk full")
        check(read_bytes(settings_path) == before and read_bytes(devices_path) == devices_before,
              "the close keeps the earlier files too")
        os.remove(filler)

        again = start_in(executable, home)
        try:
            for key, value in EARLIER.items():
                reply = curl("/getsettings?key=" + key)
                check(str(reply.get("value")) == value, "after a restart %s is still %s: %s" % (key, value, reply))
            devices = xml_values(devices_path)
            check(devices.get("GeneratorAmplitude") == "333", "and the virtual device's amplitude is 333")
            check(members(curl("/setsettings?key=MeditationSmoothing&value=42")) == {"result": True, "value": 42}
                  and xml_values(settings_path).get("MeditationSmoothing") == "42",
                  "with room again a change is stored")

            # A change refused by the full disk stays in effect; once there is room, the close writes it.
            filler = fill(home.data)
            check(members(curl("/setsettings?key=MeditationSmoothing&value=43")).get("result") is False
                  and members(curl("/setsettings?type=virtualdevices&key=GeneratorAmplitude&value=555")).get("result") is False,
                  "disk full again: both changes are refused")
            check(str(curl("/getsettings?key=MeditationSmoothing").get("value")) == "43",
                  "the refused change is in effect")
            os.remove(filler)
            check(curl("/close").get("result") is True and again.finish(30) == 0, "an orderly close with room again")
            check(xml_values(settings_path).get("MeditationSmoothing") == "43"
                  and xml_values(devices_path).get("GeneratorAmplitude") == "555",
                  "the close wrote the refused changes")
            check("Settings saved after the earlier failure: " + settings_path in again.output()
                  and "Settings saved after the earlier failure: " + devices_path in again.output(),
                  "the log says the files were written at the close")
        finally:
            again.cleanup()
    finally:
        program.cleanup()
        subprocess.run(["umount", home.data])
        home.cleanup()


def read_only(executable):
    print("-- a read-only data folder", flush=True)
    home = fresh_home(executable, {"Settings.xml": GENERATOR_SETTINGS, "VirtualDevices.xml": GENERATOR_DEVICES})
    program = start_in(executable, home, with_generator=True)
    try:
        # A state recording made before the folder turned read-only.
        state_file = os.path.join(home.data, "MentalStates", "2.edf")
        os.makedirs(os.path.dirname(state_file), exist_ok=True)
        with open(state_file, "wb") as recording:
            recording.write(b"0" * 256)
        mount("--bind", home.data, home.data)
        mount("-o", "remount,bind,ro", home.data)
        settings_path = os.path.join(home.data, "Settings.xml")
        before = read_bytes(settings_path)
        reply = members(curl("/setsettings?key=MeditationSmoothing&value=42"))
        check(reply == {"result": False, "error": "Settings could not be saved: " + READ_ONLY},
              "read-only: setsettings answers false with the reason: %s" % reply)
        reply = members(curl("/recordmentalstate?index=1"))
        check(reply == {"result": False, "error": "Cannot write the state recording: '1.edf' -> " + READ_ONLY},
              "read-only: recordmentalstate answers false with the reason: %s" % reply)
        status = curl("/mentalstatestatus")
        check(status.get("recognitionState") == "NotRecognizing" and reply.get("error") in status.get("trainingError", []),
              "the status is not Recording and lists the same reason: %s" % status)
        reply = members(curl("/erasementalstate?index=2"))
        check(reply == {"result": False, "error": "Cannot erase the state recording: '2.edf' -> " + READ_ONLY},
              "read-only: erasementalstate answers false with the reason: %s" % reply)
        check(os.path.exists(state_file), "the state recording that could not be erased is still there")
        check(read_bytes(settings_path) == before, "Settings.xml is as it was")
    finally:
        program.cleanup()
        subprocess.run(["umount", home.data])
        home.cleanup()


def fresh_read_only(executable):
    print("-- a fresh read-only data folder", flush=True)
    # Only the settings that start the generator: no web interface, no state recordings.
    home = fresh_home(executable, {"Settings.xml": GENERATOR_SETTINGS, "VirtualDevices.xml": GENERATOR_DEVICES})
    mount("--bind", home.data, home.data)
    mount("-o", "remount,bind,ro", home.data)
    program = start_in(executable, home, with_generator=True)
    try:
        staging = os.path.join(home.data, ".http.staging")
        line = "Web interface not installed, the previous one stays: the folder %s cannot be made: %s" % (staging, READ_ONLY)
        check(line in program.output(), "the log names why the web interface is not installed: %s"
              % [l for l in program.output().splitlines() if "Web interface" in l])
        # No state was recorded, and none can be erased or recorded here.
        reply = members(curl("/erasementalstate?index=1"))
        check(reply == {"result": False, "error": "Cannot erase the state recording: '1.edf' -> " + READ_ONLY},
              "erasementalstate answers false with the reason: %s" % reply)
    finally:
        program.cleanup()
        subprocess.run(["umount", home.data])
        home.cleanup()


def damaged_files(executable):
    print("-- damaged settings files", flush=True)
    garbage = bytes(range(256)) * 4
    cut = ("<?xml version=\"1.0\"?>\n<VirtualDevicesSettings>\n    <IsEnabled>true</IsEnabled>\n"
           "    <GeneratorAmplitude>333</GeneratorAmplitude>\n    <GeneratorSampl").encode()
    home = fresh_home(executable, {"Settings.xml": garbage, "VirtualDevices.xml": cut})
    program = start_in(executable, home)
    try:
        settings_path = os.path.join(home.data, "Settings.xml")
        devices_path = os.path.join(home.data, "VirtualDevices.xml")
        check(read_bytes(settings_path + ".damaged") == garbage, "the garbage Settings.xml is kept as Settings.xml.damaged")
        check(read_bytes(devices_path + ".damaged") == cut, "the cut VirtualDevices.xml is kept as VirtualDevices.xml.damaged")
        log = program.output()
        lines = "\n  ".join(line for line in log.splitlines() if "Settings file damaged" in line)
        check(("Settings file damaged (line 1, column " in log and ": %s; 0 of " % settings_path in log
               and "the damaged file is kept as %s.damaged" % settings_path in log),
              "the log says Settings.xml was damaged, nothing was read and where the copy is:\n  " + lines)
        check(": %s; 2 of " % devices_path in log and "(read: IsEnabled, GeneratorAmplitude)" in log,
              "the log names the two virtual-device settings read before the damage")
        check(curl("/getsettings?key=MeditationSmoothing").get("value") == 16, "the settings are at their defaults")
        check(members(curl("/setsettings?key=MeditationSmoothing&value=42")) == {"result": True, "value": 42}
              and xml_values(settings_path).get("MeditationSmoothing") == "42"
              and read_bytes(settings_path + ".damaged") == garbage,
              "a change writes a fresh Settings.xml and the damaged copy stays")
    finally:
        program.cleanup()
        home.cleanup()


def damaged_across_starts(executable):
    print("-- damaged settings files across two starts", flush=True)
    # What was read from a damaged file is in a new file at once, so a second start that changed
    # nothing between runs with it; a file of another kind is kept aside and not taken for settings.
    cut_devices = ("<?xml version=\"1.0\"?>\n<VirtualDevicesSettings>\n    <IsEnabled>true</IsEnabled>\n"
                   "    <GeneratorSamplingRate>250</GeneratorSamplingRate>\n    <GeneratorAmpl").encode()
    other_root = b"<Other><HPF>3</HPF></Other>"
    rows = [("a cut VirtualDevices.xml", {"Settings.xml": GENERATOR_SETTINGS, "VirtualDevices.xml": cut_devices},
             "VirtualDevices.xml", "VirtualDevicesSettings", "line 5, column 18: Premature end of document.",
             "2 of 9 settings were read from it, the others are at their defaults (read: IsEnabled, GeneratorSamplingRate)",
             ("/currentdeviceinfo", "currentFrequency", 250)),
            ("Settings.xml of another kind", {"Settings.xml": other_root},
             "Settings.xml", "KorvantisSettings", "its root element is Other, not KorvantisSettings",
             "0 of ", ("/getsettings?key=HPF", "value", 2))]
    for what, files, name, root, damage, read, (query, member, value) in rows:
        def shows():
            """Whether the query's reply shows the value (the generator runs at its rate a moment
            after the start)."""
            return wait_for(lambda: curl(query).get(member) == value, 60, 0.5) is not None

        home = fresh_home(executable, files)
        path = os.path.join(home.data, name)

        def kept():
            return os.path.exists(path + ".damaged") and read_bytes(path + ".damaged") == files[name]
        try:
            program = start_in(executable, home)
            try:
                log = program.output()
                check("Settings file damaged (%s): %s; %s" % (damage, path, read) in log
                      and "the damaged file is kept as %s.damaged; a new file holds the settings read and the defaults"
                      % path in log,
                      "%s: the log says what was read, where the copy is and that a new file holds it:\n  %s"
                      % (what, "\n  ".join(line for line in log.splitlines() if "Settings file damaged" in line)))
                check(kept(), "%s: the damaged copy is kept byte for byte" % what)
                check(os.path.exists(path) and ET.parse(path).getroot().tag == root,
                      "%s: a new %s is written at once" % (what, name))
                check(shows(), "%s: %s gives %s %s" % (what, query, member, value))
                check(curl("/close").get("result") is True and program.finish(30) == 0, "%s: an orderly close" % what)
            finally:
                program.cleanup()
            again = start_in(executable, home)
            try:
                check(shows(), "%s: after a second start %s still gives %s %s" % (what, query, member, value))
                check("Settings file damaged" not in again.output(), "%s: the second start finds nothing damaged" % what)
                check(kept(), "%s: the damaged copy is still kept" % what)
            finally:
                again.cleanup()
        finally:
            home.cleanup()


def edf_file(records, declared=None):
    """The bytes of a 6-channel EDF of `records` one-second data records at 250 Hz, its header
    laid out field by field; `declared` overrides the header's record count."""
    channels = 6
    header = b"0".ljust(8) + b"X X X X".ljust(80) + b"Startdate 01-JAN-2024 X X X".ljust(80)
    header += b"01.01.24" + b"00.00.00" + str(256 * (channels + 1)).encode().ljust(8) + b"".ljust(44)
    header += str(records if declared is None else declared).encode().ljust(8) + b"1".ljust(8)
    header += str(channels).encode().ljust(4)
    fields = [(16, lambda c: "C%d" % c), (80, lambda c: ""), (8, lambda c: "uV"), (8, lambda c: "-3200"),
              (8, lambda c: "3200"), (8, lambda c: "-32768"), (8, lambda c: "32767"), (80, lambda c: ""),
              (8, lambda c: "250"), (32, lambda c: "")]
    for width, text in fields:
        header += b"".join(text(c).encode().ljust(width) for c in range(channels))
    return header + b"\0" * (records * channels * 250 * 2)


def state_file_reasons(executable):
    print("-- bad mental-state files", flush=True)
    home = fresh_home(executable, {"Settings.xml": GENERATOR_SETTINGS, "VirtualDevices.xml": GENERATOR_DEVICES})
    folder = os.path.join(home.data, "MentalStates")
    os.makedirs(folder)
    whole = edf_file(12)
    # Reasons in the reader's words; the cut file holds the whole main header, so its reason
    # counts the signal headers too.
    rows = {"1.edf": (b"", "the file is empty"),
            "2.edf": (b"<html>not an EDF</html>" * 20, "it is not an EDF or BDF file"),
            "3.edf": (whole[:300], "the header is cut short (300 of 1792 bytes)"),
            "4.edf": (edf_file(12, declared=14), "the header claims 14 data records but the file holds only 12")}
    write_files(folder, {name: content for name, (content, _) in rows.items()})

    def status_lines():
        return [line for line in curl("/mentalstatestatus").get("trainingError", []) if line.startswith("Cannot open")]

    program = start_in(executable, home, with_generator=True)
    try:
        lines = status_lines()
        expected = ["Cannot open file for reading: '%s' -> %s" % (name, reason) for name, (_, reason) in rows.items()]
        check(lines == expected, "each bad file is named with the reader's reason:\n  %s" % "\n  ".join(lines))
    finally:
        program.cleanup()

    # A dangling link, a folder and a pipe in place of state files.
    for name in rows:
        os.remove(os.path.join(folder, name))
    os.symlink(os.path.join(folder, "gone.edf"), os.path.join(folder, "1.edf"))
    os.mkdir(os.path.join(folder, "2.edf"))
    os.mkfifo(os.path.join(folder, "3.edf"))
    program = start_in(executable, home, with_generator=True)
    try:
        lines = status_lines()
        check(lines == ["Cannot open file for reading: '1.edf' -> it is a link to a missing file",
                        "Cannot open file for reading: '2.edf' -> it is a folder, not a file",
                        "Cannot open file for reading: '3.edf' -> it is not a regular file"],
              "a dangling link, a folder and a pipe are named too:\n  %s" % "\n  ".join(lines))
    finally:
        program.cleanup()
        home.cleanup()


def main():
    if os.environ.get("TAVLIX_OWN_MOUNTS") != "1":
        if os.geteuid() != 0:
            print("SKIP: the mounts need root", flush=True)
            sys.exit(77)
        os.environ["TAVLIX_OWN_MOUNTS"] = "1"
        os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv)
    executable = sys.argv[1]
    disk_full(executable)
    read_only(executable)
    fresh_read_only(executable)
    damaged_files(executable)
    damaged_across_starts(executable)
    state_file_reasons(executable)
    if failures:
        print("%d FAILED" % len(failures), flush=True)
        sys.exit(1)
    print("all passed", flush=True)


if __name__ == "__main__":
    main()
