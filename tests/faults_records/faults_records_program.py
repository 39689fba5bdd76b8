#!/usr/bin/env python3
"""Records of the running program meeting faults, driven over its API with curl: a record whose
EDF name is taken by a folder, or whose disk is full at the start; a device search during a
record; a disk that fills up during a record or a mental-state recording (a small tmpfs over a
folder of the data folder, mounted in the test's own mount namespace); a record's folder deleted,
then its disk filled, five times; a kill during a record in a sub-folder and parts of records
killed in their first second, completed or removed at the next start, once. Files are read back
with MNE, struct, csv and the program's own readers (record_check).

Usage: faults_records_program.py <Tavlix executable> <record_check> [section ...]
Sections: refusal, fullstart, search, diskfull (also a mental-state recording), recovery,
annotation, removed, removedfull (all when none is named). Runs under xvfb-run in
the namespaces of scripts/headless (as root: the disk-full section mounts a tmpfs)."""

import base64
import csv
import errno
import os
import shutil
import struct
import subprocess
import sys
import time

import mne

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import (GENERATOR_DEVICES, GENERATOR_SETTINGS, Scratch, api_get, check,  # noqa: E402
                               check_sanitizer_reports, end_group, failures, members, wait_for)

RATE = 250
CHANNELS = 6


class Run:
    """The program over one home folder, started as often as a test needs; its logs
    (output-<start>.txt) lie beside the home folder."""

    def __init__(self, executable):
        self.executable = executable
        self.folder = Scratch("tavlix-faults-")
        self.scratch = self.folder.path
        self.home = os.path.join(self.scratch, "home")
        self.data = os.path.join(self.home, "Documents", "Tavlix")
        os.makedirs(self.data)
        os.makedirs(os.path.join(self.scratch, "runtime"), mode=0o700)
        with open(os.path.join(self.data, "Settings.xml"), "w", encoding="utf-8") as f:
            f.write(GENERATOR_SETTINGS)
        with open(os.path.join(self.data, "VirtualDevices.xml"), "w", encoding="utf-8") as f:
            f.write(GENERATOR_DEVICES)
        self.process = None
        self.starts = 0

    def start(self):
        """Starts the program and waits until its favourite generator runs."""
        self.starts += 1
        env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=os.path.join(self.scratch, "runtime"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"), QT_QPA_PLATFORM="xcb",
                   QTWEBENGINE_DISABLE_SANDBOX="1")
        env.pop("TAVLIX_UPDATE_HOST", None)
        env.pop("TAVLIX_REPOSITORY_HOST", None)
        self.log_path = os.path.join(self.scratch, "output-%d.txt" % self.starts)
        self.log = open(self.log_path, "w+")
        self.process = subprocess.Popen([self.executable], env=env, cwd=self.scratch, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)

        def generator_runs():
            reply = api_get("/currentdeviceinfo")
            return reply.get("command") == "currentdeviceinfo" and "error" not in reply

        check(wait_for(generator_runs, 90, 0.3) is not None, "start %d: the generator runs" % self.starts)

    def output(self):
        self.log.flush()
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def kill(self):
        if self.process:
            end_group(self.process)
            self.process = None
            check_sanitizer_reports(self.output(), "start %d in %s" % (self.starts, self.scratch))
            self.log.close()

    def cleanup(self):
        """Ends the program, then removes the folder (kept when the test failed)."""
        self.kill()
        self.folder.remove()

    def path(self, *names):
        return os.path.join(self.data, *names)


def recording():
    return api_get("/currentdeviceinfo").get("isRecording")


def record_seconds():
    reply = api_get("/currentdeviceinfo")
    return reply.get("recordDuration", 0) if reply.get("isRecording") else 0


def own_reader(record_check, paths):
    done = subprocess.run([record_check] + paths, capture_output=True, text=True)
    return done.returncode == 0, done.stdout.strip()


def edf_counts(path):
    """(records the header declares, whole records by size, bytes after them)."""
    with open(path, "rb") as f:
        head = f.read(256)
        signals = int(head[252:256])
        f.seek(0)
        header = f.read(256 * (signals + 1))
    declared = int(header[236:244])
    bdf = header[:8] == b"\xffBIOSEMI"
    start = 256 + signals * (16 + 80 + 8 + 8 + 8 + 8 + 8 + 80)
    samples = [int(header[start + 8 * i:start + 8 * i + 8]) for i in range(signals)]
    record = sum(samples) * (3 if bdf else 2)
    body = os.path.getsize(path) - 256 * (signals + 1)
    return declared, body // record, body % record


def part_files(folder):
    return sorted(os.path.join(root, name) for root, _, names in os.walk(folder) for name in names
                  if name.endswith(".part"))


def refusal(run):
    print("-- a folder in the way of the record's EDF file", flush=True)
    os.makedirs(run.path("blocked.edf"))
    start = api_get("/startrecord?path=blocked")
    check(start.get("result") is False, "startrecord answers false: %s" % start)
    check("folder" in start.get("error", "") and "blocked.edf" in start.get("error", ""),
          "its error names the folder in the way: %s" % start.get("error"))
    check(not recording(), "no record runs")
    check("Record not started: cannot write" in run.output(), "the log says why the record was not started")
    stop = api_get("/stoprecord")
    check(stop.get("result") is False and stop.get("error") == "Record has not been started",
          "stoprecord answers false: %s" % stop)
    check(os.path.isdir(run.path("blocked.edf")) and not os.path.exists(run.path("blocked.edf.part")),
          "the folder is left alone and no part file is left")


def search(run):
    print("-- a device search during a record", flush=True)
    check(api_get("/startrecord?path=searched").get("result") is True, "startrecord")
    check(wait_for(lambda: record_seconds() >= 2, 30, 0.2) is not None, "two seconds recorded")
    check(api_get("/startsearch").get("result") is True, "startsearch during the record")
    stop = api_get("/stoprecord")
    check(stop.get("result") is True and "error" not in stop, "stoprecord stops it without its device: %s"
          % {k: v for k, v in stop.items() if k != "files"})
    check([f["type"] for f in stop.get("files", [])][:1] == ["edf"], "the stop returns the EDF file")
    check(not recording(), "no record runs")
    with open(run.path("searched.log"), encoding="utf-8") as f:
        names = [line.split("\t")[1] for line in f.read().splitlines() if line.count("\t") >= 2]
    check("RECORD_PAUSE" in names and names.index("RECORD_PAUSE") < names.index("StopRecord"),
          "the gap is marked: the record paused when its device stopped (%s)" % names[-4:])
    if os.path.exists(run.path("searched.edf")):
        raw = mne.io.read_raw_edf(run.path("searched.edf"), preload=False, verbose="error")
        check(raw.n_times >= 2 * RATE, "MNE reads the record (%d samples)" % raw.n_times)


def disk_full(run, record_check):
    print("-- the disk fills up during a record", flush=True)
    folder = run.path("full")
    os.makedirs(folder)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=96k", "tmpfs", folder], capture_output=True, text=True)
    check(mounted.returncode == 0, "a 96 KiB tmpfs over %s (%s)" % (folder, mounted.stderr.strip()))
    if mounted.returncode != 0:
        return
    try:
        for key in ("RecordRawEDFAlongside", "RecordSpectrumsFile"):
            check(api_get("/setsettings?key=%s&value=true" % key).get("result") is True, key + " on")
        check(api_get("/startrecord?path=full/rec").get("result") is True, "startrecord into the small file system")
        check(wait_for(lambda: not recording(), 120, 0.3) is not None, "the record stops by itself when the disk is full")
        output = run.output()
        check("Record stopped: cannot write" in output, "the log gives the reason")
        check("No space left on device" in output, "the reason names the full disk")
        stop = api_get("/stoprecord")
        check(stop.get("result") is False and stop.get("error", "").startswith("Record stopped: cannot write"),
              "stoprecord answers false with the reason: %s" % {k: v for k, v in stop.items() if k != "files"})
        given = {f["type"]: base64.b64decode(f["data"]) for f in stop.get("files", [])}
        for name, kind in (("rec.edf", "edf"), ("rec.log", "log")):
            with open(os.path.join(folder, name), "rb") as f:
                check(given.get(kind) == f.read(), "and it gives the kept %s as it is on the disk" % name)

        check(part_files(folder) == [], "no part file is left: %s" % part_files(folder))
        edf_files = [os.path.join(folder, n) for n in ("rec.edf", "rec.raw.bdf") if os.path.exists(os.path.join(folder, n))]
        check(os.path.join(folder, "rec.edf") in edf_files, "the EDF file is kept")
        for path in edf_files:
            declared, whole, rest = edf_counts(path)
            check(declared == whole and rest == 0 and whole >= 1,
                  "%s: the header counts the %d whole records it holds (declared %d, %d bytes after)"
                  % (os.path.basename(path), whole, declared, rest))
            reader = mne.io.read_raw_bdf if path.endswith(".bdf") else mne.io.read_raw_edf
            raw = reader(path, preload=True, verbose="error")
            check(raw.n_times == whole * RATE and len(raw.ch_names) == CHANNELS, "MNE reads %s" % os.path.basename(path))
        spectrum = os.path.join(folder, "rec.spectrum")
        if os.path.exists(spectrum):
            with open(spectrum, "rb") as f:
                data = f.read()
            count, channels, values, length = struct.unpack(">iiiI", data[4:20])
            record = 8 + channels * values * 2
            check(count >= 1 and len(data) == 20 + length + count * record,
                  "the spectrum file counts its whole records (%d)" % count)
        kvd = os.path.join(folder, "rec.kvd")
        if os.path.exists(kvd):
            with open(kvd, newline="", encoding="utf-8") as f:
                text = f.read()
            rows = list(csv.reader(text.splitlines(), delimiter=";"))
            check(text.endswith("\n") and len({len(r) for r in rows}) == 1, "the KVD table holds whole rows only")
        readable, said = own_reader(record_check, edf_files + ([kvd] if os.path.exists(kvd) else []))
        check(readable, "the program's own readers take every file:\n" + said)

        print("-- the next start with the disk still full", flush=True)
        run.kill()
        run.start()
        check("not recovered" not in run.output(), "nothing is reported as not recovered")
        check(part_files(run.data) == [], "no part file anywhere")
    finally:
        run.kill()
        subprocess.run(["umount", "-l", folder])


class SmallDisk:
    """A 2 MiB tmpfs over a folder of the data folder, in the test's own mount namespace; fill()
    takes its last byte."""

    def __init__(self, run, name):
        self.folder = run.path(name)
        os.makedirs(self.folder)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", self.folder],
                                 capture_output=True, text=True)
        self.mounted = mounted.returncode == 0
        check(self.mounted, "a 2 MiB tmpfs over %s (%s)" % (self.folder, mounted.stderr.strip()))

    def fill(self):
        handle = os.open(os.path.join(self.folder, "filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
        try:
            while True:
                os.write(handle, b"\0" * 4096)
        except OSError as error:
            return error.errno == errno.ENOSPC
        finally:
            os.close(handle)

    def free(self):
        os.remove(os.path.join(self.folder, "filler"))

    def unmount(self):
        if self.mounted:
            subprocess.run(["umount", "-l", self.folder])


def full_at_start(run):
    print("-- startrecord on a full disk", flush=True)
    disk = SmallDisk(run, "fullstart")
    if not disk.mounted:
        return
    try:
        check(disk.fill(), "the small disk is full")
        start = api_get("/startrecord?path=fullstart/rec")
        error = start.get("error", "")
        check(start.get("result") is False and error.startswith("Record was not started: cannot write ")
              and "rec.edf" in error and "No space left on device" in error,
              "startrecord answers false and names the full disk: %s" % members(start))
        check(not recording(), "no record runs")
        check([name for name in os.listdir(disk.folder) if name != "filler"] == [],
              "no file is left on the disk: %s" % os.listdir(disk.folder))
        disk.free()
        # A folder the system does not let the program write to is refused the same way.
        subprocess.run(["mount", "-o", "remount,ro", disk.folder], check=True)
        start = api_get("/startrecord?path=fullstart/rec")
        check(start.get("result") is False
              and start.get("error", "").startswith("Record was not started: cannot write %s: "
                                                    % os.path.join(disk.folder, "rec.edf"))
              and start.get("error", "").endswith("Read-only file system"),
              "on a read-only file system startrecord answers false with the reason: %s" % members(start))
        subprocess.run(["mount", "-o", "remount,rw", disk.folder], check=True)
        check(api_get("/startrecord?path=fullstart/rec").get("result") is True, "with room again the record starts")
        check(wait_for(lambda: record_seconds() >= 1, 30, 0.2) is not None, "and runs")
        check(api_get("/stoprecord").get("result") is True, "stoprecord")
    finally:
        disk.unmount()


def kvd_times(path):
    with open(path, newline="", encoding="utf-8") as f:
        text = f.read()
    rows = list(csv.reader(text.splitlines(), delimiter=";"))
    whole = text.endswith("\n") and len({len(r) for r in rows}) == 1
    return whole, [int(r[0]) for r in rows[1:]]


def kvd_rows(path):
    try:
        with open(path, "rb") as f:
            return max(0, f.read().count(b"\n") - 1)
    except OSError:
        return 0


def spectrum_times(path):
    """(header's record count, whole records after the header, trailing bytes, record times)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"KSPX":
        return None, 0, len(data), []
    count, channels, values, length = struct.unpack(">iiiI", data[4:20])
    record = 8 + channels * values * 2
    body = len(data) - 20 - length
    times = [struct.unpack(">q", data[20 + length + i * record:28 + length + i * record])[0]
             for i in range(body // record)]
    return count, body // record, body % record, times


def record_start(log_path):
    with open(log_path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            fields = line.split("\t")
            if len(fields) >= 3 and fields[1] == "Timestamp":
                return int(fields[2])
    return None


def check_side_files(base, seconds, where):
    """The KVD table and spectrum file (when written) of a record whose EDF file holds `seconds`
    (no pause):
    whole rows and records, each at a time inside the EDF file (on the record's clock, from its
    log's start)."""
    start = record_start(base + ".log")
    check(start is not None, "%s: the log gives the start" % where)
    end = (start or 0) + seconds * 1000
    whole, times = kvd_times(base + ".kvd")
    check(whole and times, "%s: the KVD table holds %d whole rows" % (where, len(times)))
    check(all(t <= end for t in times), "%s: every KVD row lies inside the %d s of the EDF file (last %s ms after its end)"
          % (where, seconds, times[-1] - end if times else None))
    if not os.path.exists(base + ".spectrum"):
        return
    count, records, rest, times = spectrum_times(base + ".spectrum")
    check(count == records and records >= 1 and rest == 0,
          "%s: the spectrum file counts its %d whole records (count %s, %d bytes after)" % (where, records, count, rest))
    check(all(t <= end for t in times), "%s: every spectrum record lies inside the EDF file (last %s ms after its end)"
          % (where, times[-1] - end if times else None))


def removed_then_full(run, record_check):
    print("-- the record's folder deleted mid-record, then the disk filled, five times", flush=True)
    for key in ("RecordRawEDFAlongside", "RecordSpectrumsFile"):
        check(api_get("/setsettings?key=%s&value=true" % key).get("result") is True, key + " on")
    disk = SmallDisk(run, "small")
    if not disk.mounted:
        return
    try:
        for attempt in range(5):
            where = "try %d" % (attempt + 1)
            folder = os.path.join(disk.folder, "sub%d" % attempt)
            base = os.path.join(folder, "rec")
            check(api_get("/startrecord?path=small/sub%d/rec" % attempt).get("result") is True, where + ": startrecord")
            # The side files get their first rows some seconds after a device start: the record
            # runs until its table holds two seconds of them (five a second).
            check(wait_for(lambda: record_seconds() >= 3 and kvd_rows(base + ".kvd") >= 10, 60, 0.1) is not None,
                  where + ": three seconds recorded, ten KVD rows")
            shutil.rmtree(folder)
            check(disk.fill(), where + ": the disk is full")
            check(wait_for(lambda: not recording(), 10, 0.1) is not None, where + ": the record stops by itself")
            stop = api_get("/stoprecord")
            error = stop.get("error", "")
            # The full disk is named too when it kept a file from being written or written back
            # (unless the program stopped the record in the moment between the two).
            check(stop.get("result") is False
                  and error.startswith("Record stopped: the record's folder %s was removed" % folder)
                  and error.count("Record stopped") == 1,
                  "%s: stoprecord names the deleted folder first: %s" % (where, error))
            disk.free()
            names = ("rec.edf", "rec.raw.bdf", "rec.kvd", "rec.spectrum", "rec.log")
            check(wait_for(lambda: all(os.path.exists(os.path.join(folder, n)) for n in names), 10, 0.1) is not None,
                  "%s: with room again every file is written back: %s"
                  % (where, os.listdir(folder) if os.path.isdir(folder) else "no folder"))
            if not os.path.exists(base + ".edf"):
                continue
            time.sleep(1)  # the side files are cut right after the last file is written back
            seconds = []
            for name in ("rec.edf", "rec.raw.bdf"):
                path = os.path.join(folder, name)
                if not os.path.exists(path):
                    continue
                declared, whole, rest = edf_counts(path)
                check(declared == whole and rest == 0 and whole >= 2,
                      "%s: %s counts the %d whole records it holds (declared %d, %d bytes after)"
                      % (where, name, whole, declared, rest))
                reader = mne.io.read_raw_bdf if name.endswith(".bdf") else mne.io.read_raw_edf
                raw = reader(path, preload=True, verbose="error")
                check(raw.n_times == whole * RATE and len(raw.ch_names) == CHANNELS,
                      "%s: MNE reads the %d samples of %s" % (where, raw.n_times, name))
                seconds.append(whole)
            check_side_files(base, min(seconds), where)
            readable, said = own_reader(record_check, [base + ".edf", base + ".raw.bdf", base + ".kvd"])
            check(readable, "%s: the program's own readers take the files:\n%s" % (where, said))
            check(part_files(disk.folder) == [], "%s: no part file is left" % where)
            shutil.rmtree(folder)
    finally:
        disk.unmount()


def state_disk_full(run):
    print("-- the disk fills up during a mental-state recording", flush=True)
    staging = run.path("MentalStates", ".recording")
    os.makedirs(staging, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=12k", "tmpfs", staging], capture_output=True, text=True)
    check(mounted.returncode == 0, "a 12 KiB tmpfs over %s (%s)" % (staging, mounted.stderr.strip()))
    if mounted.returncode != 0:
        return
    try:
        check(api_get("/recordmentalstate?index=1").get("result") is True, "recordmentalstate into the small file system")
        status = wait_for(lambda: (lambda s: s if s.get("recognitionState") != "Recording" else None)(
            api_get("/mentalstatestatus")), 60, 0.3) or {}
        errors = [e for e in status.get("trainingError", []) if e.startswith("The state recording was stopped")]
        check(len(errors) == 1 and errors[0].startswith(
            "The state recording was stopped before it was complete: '1.edf' -> cannot write 1.")
              and "No space left on device" in errors[0] and ".recording" not in errors[0],
              "the status gives the full disk as the reason, with the state's own file name: %s" % errors)
    finally:
        subprocess.run(["umount", "-l", staging])


def recovery(run, record_check):
    print("-- a kill during a record in a sub-folder; parts of a record killed in its first second", flush=True)
    check(api_get("/startrecord?path=sub/deep/killed").get("result") is True, "startrecord into sub/deep")
    # Samples reach the file a moment after the engine counts them (the writer gathers them on its own
    # thread), so a kill may lose that moment: record eight seconds and ask the file for three. The
    # KVD table's first rows come about four seconds after a device start.
    check(wait_for(lambda: record_seconds() >= 8, 30, 0.2) is not None, "eight seconds recorded")
    run.kill()
    check(os.path.exists(run.path("sub", "deep", "killed.edf.part")), "the kill leaves killed.edf.part")
    for name in ("early.edf.part", "early.raw.bdf.part"):
        open(run.path(name), "wb").close()
    with open(run.path("early.log"), "wb") as f:
        f.write(b"1700000000000\tDevice\tGeneratorDevice\r\n")

    run.start()
    output = run.output()
    killed = run.path("sub", "deep", "killed.edf")
    check("Interrupted record recovered: " + killed in output, "the record in the sub-folder is recovered")
    if os.path.exists(killed):
        readable, said = own_reader(record_check, [killed])
        check(readable, "the program's own reader takes it: " + said)
        raw = mne.io.read_raw_edf(killed, preload=False, verbose="error")
        check(raw.n_times >= 3 * RATE, "MNE reads at least three seconds (%d samples)" % raw.n_times)
        # The side files are cut to the recovered file's end.
        check_side_files(killed[:-len(".edf")], raw.n_times // RATE, "the killed record")
    check(not os.path.exists(run.path("early.edf.part")) and not os.path.exists(run.path("early.raw.bdf.part")),
          "the empty parts are removed")
    check(output.count("early.edf.part removed") == 1 and output.count("early.raw.bdf.part removed") == 1,
          "one line for each")
    check(os.path.exists(run.path("early.log")), "the record's log is kept")
    run.kill()

    run.start()
    check("Interrupted record" not in run.output(), "the next start reports nothing")
    run.kill()


def late_annotation(run):
    print("-- an annotation 0.3 s before a stop, in the last part of a second", flush=True)
    check(api_get("/startrecord?path=late").get("result") is True, "startrecord")
    check(wait_for(lambda: record_seconds() >= 4, 30, 0.02) is not None, "four seconds recorded")
    time.sleep(0.45)
    note = api_get("/addedfannotation?text=late")
    check(note.get("result") is True, "addedfannotation answers true: %s" % members(note))
    onset = note.get("pos", -1) / 1000.0
    time.sleep(0.3)
    stop = api_get("/stoprecord")
    check(stop.get("result") is True, "stoprecord: %s" % {k: v for k, v in stop.items() if k != "files"})
    raw = mne.io.read_raw_edf(run.path("late.edf"), preload=False, verbose="error")
    seconds = raw.n_times / raw.info["sfreq"]
    notes = [(a["description"], a["onset"]) for a in raw.annotations]
    check(onset > int(onset) and onset >= 4, "the annotation lies in a part-filled second (%.3f s)" % onset)
    check([abs(at - onset) < 1.0 / RATE for text, at in notes if text == "late"] == [True],
          "MNE reads the annotation at %.3f s in the %.1f s file: %s" % (onset, seconds, notes))
    check(onset < seconds <= int(onset) + 1, "the file ends with the second that holds it (%.1f s)" % seconds)


def removed_folder(run, record_check):
    print("-- the record's folder deleted while it runs", flush=True)
    for key in ("RecordRawEDFAlongside", "RecordSpectrumsFile"):
        check(api_get("/setsettings?key=%s&value=true" % key).get("result") is True, key + " on")
    folder = run.path("gone")
    check(api_get("/startrecord?path=gone/rec").get("result") is True, "startrecord into gone/")
    check(wait_for(lambda: record_seconds() >= 3, 30, 0.2) is not None, "three seconds recorded")
    annotation = api_get("/addedfannotation?text=before")
    check(annotation.get("result") is True, "an annotation before the folder goes")
    shutil.rmtree(folder)
    removed = time.monotonic()
    check(wait_for(lambda: not recording(), 10, 0.1) is not None, "the record stops by itself")
    check(time.monotonic() - removed < 5, "within seconds (%.1f s)" % (time.monotonic() - removed))
    output = run.output()
    check("Record stopped: the record's folder %s was removed" % folder in output, "the log gives the reason")
    stop = api_get("/stoprecord")
    error = stop.get("error", "")
    check(stop.get("result") is False and error.startswith("Record stopped: the record's folder %s was removed" % folder)
          and error.count("Record stopped") == 1,
          "stoprecord answers false with the reason: %s" % {k: v for k, v in stop.items() if k != "files"})
    check(".part" not in error and ".part" not in "".join(output.splitlines()[-40:]),
          "no part file is named: %s" % error)
    given = {f["type"]: base64.b64decode(f["data"]) for f in stop.get("files", [])}
    check(sorted(given) == ["bdf", "edf", "kvd", "log", "spectrum"], "the stop gives every file: %s" % sorted(given))
    names = {"edf": "rec.edf", "bdf": "rec.raw.bdf", "kvd": "rec.kvd", "log": "rec.log", "spectrum": "rec.spectrum"}
    for kind, name in names.items():
        path = os.path.join(folder, name)
        check(os.path.exists(path), "%s is written back" % name)
        if os.path.exists(path) and kind in given:
            with open(path, "rb") as f:
                check(given[kind] == f.read(), "and the stop gives it as it is on the disk")
    check(part_files(run.data) == [], "no part file is left: %s" % part_files(run.data))
    if not os.path.exists(os.path.join(folder, "rec.edf")):
        return
    for name, reader in (("rec.edf", mne.io.read_raw_edf), ("rec.raw.bdf", mne.io.read_raw_bdf)):
        raw = reader(os.path.join(folder, name), preload=True, verbose="error")
        check(raw.n_times >= 3 * RATE and len(raw.ch_names) == CHANNELS,
              "MNE reads the %d samples of %s" % (raw.n_times, name))
        if name == "rec.edf":
            check([a["description"] for a in raw.annotations] == ["before"], "with its annotation: %s"
                  % [a["description"] for a in raw.annotations])
    with open(os.path.join(folder, "rec.log"), encoding="utf-8") as f:
        lines = [line.split("\t") for line in f.read().splitlines()]
    check(lines[0][1] == "Device" and ["StopReason", "StopRecord"] == [l[1] for l in lines[-2:]],
          "the log holds its first lines and the stop's: %s" % [l[1] for l in lines])
    with open(os.path.join(folder, "rec.kvd"), newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f.read().splitlines(), delimiter=";"))
    check(len(rows) >= 3 and len({len(r) for r in rows}) == 1, "the KVD table holds its rows (%d)" % len(rows))
    with open(os.path.join(folder, "rec.spectrum"), "rb") as f:
        data = f.read()
    count, channels, values, length = struct.unpack(">iiiI", data[4:20])
    check(count >= 2 and len(data) == 20 + length + count * (8 + channels * values * 2),
          "the spectrum file counts its records (%d)" % count)
    readable, said = own_reader(record_check, [os.path.join(folder, n) for n in ("rec.edf", "rec.raw.bdf", "rec.kvd")])
    check(readable, "the program's own readers take the files:\n" + said)


def main():
    executable, record_check = sys.argv[1], sys.argv[2]
    sections = sys.argv[3:] or ["refusal", "fullstart", "search", "diskfull", "recovery", "annotation", "removed",
                                "removedfull"]
    run = Run(executable)
    try:
        run.start()
        if "refusal" in sections:
            refusal(run)
        if "fullstart" in sections:
            full_at_start(run)
        if "recovery" in sections:
            recovery(run, record_check)
            run.start()
        if "diskfull" in sections:
            disk_full(run, record_check)
            run.start()
            state_disk_full(run)
        if "annotation" in sections:
            late_annotation(run)
        if "removed" in sections:
            removed_folder(run, record_check)
        if "removedfull" in sections:
            removed_then_full(run, record_check)
        if "search" in sections:  # leaves no device running
            search(run)
    finally:
        run.cleanup()
    print("%d failure(s)" % len(failures), flush=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
