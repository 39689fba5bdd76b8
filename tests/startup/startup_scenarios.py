#!/usr/bin/env python3
"""The program as a user starts it, under a virtual display (run by CTest under xvfb-run): a first
start with its splash, data folder, web interface, main window and orderly end; the language read
ahead from "Settings.xml"; the refusal to run beside a sibling application; and a screen at 200 %.

Usage: startup_scenarios.py <Tavlix executable>
Every run gets a fresh home folder; the maker's services are the stand-in of tests/stubs."""

import atexit
import http.client
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, HERE)
from x11_windows import Display  # noqa: E402

FRAME = 0x115599
TEXT = 0x5CC6E8
API_PORT = 4336
failures = []
passes = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    (passes if condition else failures).append(what)


def our_threads(stacks):
    """The threads of a gdb backtrace that stand in our sources: where each waits (its first
    frames) and its frames of ours, each shortened to function and place."""
    ours = re.compile(r" at \.\./(?!sysdeps/)")
    kept = []
    for thread in re.split(r"\n(?=Thread \d+ )", stacks):
        lines = thread.strip().splitlines()
        frames = [line for line in lines[1:] if line.startswith("#")]
        if not lines or not lines[0].startswith("Thread ") or not any(ours.search(f) for f in frames):
            continue
        shown = [f for i, f in enumerate(frames) if i < 4 or ours.search(f)]
        kept.append("\n".join([lines[0]] + [re.sub(r"\(.*\) (at|from) ", r"() \1 ", re.sub(r"^#\d+\s+(0x\w+ in )?", "  ", f))
                                             for f in shown]))
    return "\n".join(kept)


# Where programs that did not end stood, printed once more when the test ends.
stalls = []


def _print_stalls():
    if stalls:
        print("-- where the program that did not end stood\n" + "\n".join(stalls), flush=True)


atexit.register(_print_stalls)

# An exception that ended the test: set before the functions registered with atexit run.
uncaught = []
_excepthook = sys.excepthook


def _note_uncaught(kind, value, trace):
    uncaught.append(kind)
    _excepthook(kind, value, trace)


sys.excepthook = _note_uncaught


def failing_exception():
    """Whether an exception is on its way out of the `finally` (or `except`) clause that asks; a
    SystemExit that ends the test as passed is none."""
    error = sys.exc_info()[1]
    return error is not None and not (isinstance(error, SystemExit) and not error.code)


class Scratch:
    """A folder of the test's own under the temporary folder ($TMPDIR), for one part of it: its
    program's home, logs, downloads. `remove` takes it away when that part passed. When a check
    failed since the folder was made, or an exception is on its way (`remove` in a `finally`),
    it stays for the logs in it, and its path is printed. Whatever the test started in it must
    have ended before. A folder the test did not remove is removed (or kept) when the test ends.
    As a context manager it gives the path and removes the folder at the end of the block."""

    left = []

    def __init__(self, prefix=None):
        script = os.path.splitext(os.path.basename(sys.argv[0]))[0] or "test"
        self.path = tempfile.mkdtemp(prefix=prefix or "tavlix-%s-" % script)
        self.failures = len(failures)
        Scratch.left.append(self)

    def remove(self, failed=None):
        if self not in Scratch.left:
            return
        Scratch.left.remove(self)
        if failed is None:
            failed = len(failures) > self.failures or failing_exception() or bool(uncaught)
        if failed:
            print("-- kept for the failure: %s" % self.path, flush=True)
        else:
            shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self.path

    def __exit__(self, kind, error, trace):
        self.remove(len(failures) > self.failures
                    or (kind is not None and not (issubclass(kind, SystemExit) and not error.code)))


# The first line of a report of each sanitizer a build may have: thread, address, leak (alone or
# with the address sanitizer) and undefined behaviour ("<file>:<line>:<column>: runtime error: ").
SANITIZER_REPORT = re.compile(r"^(?:WARNING: ThreadSanitizer|==\d+==ERROR: (?:AddressSanitizer|LeakSanitizer)"
                              r"|\S+:\d+:\d+: runtime error: )", re.M)


def sanitizer_reports(output):
    """The sanitizer reports in a program's output, each from its first line to its summary line
    (at most 80 lines)."""
    reports = []
    for start in SANITIZER_REPORT.finditer(output):
        lines = output[start.start():].splitlines()[:80]
        end = next((i for i, line in enumerate(lines) if line.startswith("SUMMARY: ")), len(lines) - 1)
        reports.append("\n".join(lines[:end + 1]))
    return reports


# CTest hands the tests of a sanitizer build the sanitizer's options. The program's memory there
# holds the sanitizer's own bookkeeping (several times the program's, and more for each thread) and
# its every step is several times slower, so bounds on its memory and its times are shown, not
# checked.
SANITIZER_BUILD = bool(os.environ.get("TSAN_OPTIONS") or os.environ.get("ASAN_OPTIONS"))


def check_sanitizer_reports(output, what):
    """A run of the program under a sanitizer fails on the sanitizer's first report: the reports go
    into the test's output, which is kept, while the program's own output is removed with its
    folder when the test passes. Without a sanitizer there is none, and nothing is printed."""
    reports = sanitizer_reports(output)
    if reports:
        print("-- sanitizer reports of %s (%d)\n%s" % (what, len(reports), "\n\n".join(reports[:5])), flush=True)
        check(False, "%s: %d sanitizer report(s) in the program's output" % (what, len(reports)))


def group_runs(group):
    """Whether a process of the process group `group` runs (one that has ended and waits to be
    reaped does not)."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                # After the name in parentheses: the state, the parent, the group.
                state, _, pgrp = f.read().rsplit(")", 1)[1].split()[:3]
        except (OSError, IndexError, ValueError):
            continue
        if int(pgrp) == group and state != "Z":
            return True
    return False


def end_group(process):
    """Kills a process started with a session of its own and the rest of its group (what a
    command line started, the web engine's helpers), and waits until they have all ended, so
    that none of them still writes into a folder about to be removed."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
    wait_for(lambda: not group_runs(process.pid), 30, 0.05)


def members(reply):
    """An API reply without the two members every reply has."""
    return {k: v for k, v in reply.items() if k not in ("command", "time")}


def api_get(path):
    """The JSON reply of one GET to the program's HTTP API (a path with its raw query), made with
    curl; {"curl": ...} with the start of the text when the reply is not JSON."""
    done = subprocess.run(["curl", "-s", "--max-time", "60", "http://127.0.0.1:4336" + path], capture_output=True)
    try:
        return json.loads(done.stdout.decode("utf-8"))
    except ValueError:
        return {"curl": done.stdout[:200].decode("latin-1")}


def call(client, command, **args):
    """The reply of the program to a command sent over a WebSocket connection; messages the program
    sends of its own accord are passed over."""
    client.send(json.dumps(dict(command=command, **args)))
    while True:
        reply = json.loads(client.recv())
        if reply.get("command") == command:
            return reply


def resident_bytes(pid):
    """The resident memory of a process, in bytes."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def port_open(port):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


# How long a step that takes seconds on an idle machine (a start, a window shown, a page drawn) may
# take on a loaded one: the suite shares the machine with builds and other suites. Waits end as
# soon as what they wait for holds, so the limit costs nothing when it does.
LOADED_MACHINE_S = 300


def wait_for(probe, timeout, step=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(step)
    return None


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return struct.unpack(">II", header[16:24])


class Program:
    """One run of the program with a fresh home folder, in a scratch folder of its own (a Scratch)
    that `cleanup` removes, or keeps when the test failed meanwhile. One that the test did not
    clean up is when the test ends."""

    running = []

    def __init__(self, executable, environment=None, settings=None, command=None, home="home"):
        """`command`, when given, is run in place of the bare executable (a shell line, for example);
        `home` names the home folder inside the run's scratch folder."""
        self.folder = Scratch()
        try:
            self._start(executable, environment, settings, command, home)
        except BaseException:
            if getattr(self, "log", None):
                self.log.close()
            self.folder.remove()
            raise
        Program.running.append(self)

    def _start(self, executable, environment, settings, command, home):
        self.scratch = self.folder.path
        self.home = os.path.join(self.scratch, home)
        self.data = os.path.join(self.home, "Documents", "Tavlix")
        runtime = os.path.join(self.scratch, "runtime")
        os.makedirs(os.path.join(self.home, "Documents"))
        os.makedirs(runtime, mode=0o700)
        if settings is not None:
            os.makedirs(self.data)
            with open(os.path.join(self.data, "Settings.xml"), "w", encoding="utf-8") as f:
                f.write(settings)
        env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   QT_QPA_PLATFORM="xcb", QTWEBENGINE_DISABLE_SANDBOX="1", LANG="de_DE.UTF-8", LC_ALL="")
        env.pop("TAVLIX_UPDATE_HOST", None)
        env.pop("TAVLIX_REPOSITORY_HOST", None)
        # A value of None takes the variable away.
        for key, value in (environment or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        self.log = open(os.path.join(self.scratch, "output.txt"), "w+")
        self.started = time.monotonic()
        # A group of its own, so that ending it also ends what a command line started.
        self.process = subprocess.Popen(command or [executable], env=env, cwd=self.scratch, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def output(self):
        self.log.flush()
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def finish(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.print_stacks()
            self.kill()
            return None

    def print_stacks(self):
        """Where each thread of a program that does not end stands, when gdb is at hand. The threads
        that stand in our own code are repeated at the very end of the output, where a long log
        cut in the middle still shows them."""
        if not shutil.which("gdb"):
            stalls.append("gdb is not installed")
            return
        run = subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-ex", "thread apply all bt 25"],
                             capture_output=True, text=True, timeout=120)
        print("-- the threads of the program that did not end\n" + run.stdout, flush=True)
        stalls.append(our_threads(run.stdout) or "gdb showed no thread: " + run.stderr[-600:])

    def kill(self):
        end_group(self.process)

    def cleanup(self):
        """Ends the program and what it started, then removes its scratch folder (or keeps it on
        a failure); a second call does nothing."""
        if self in Program.running:
            Program.running.remove(self)
            self.kill()
            check_sanitizer_reports(self.output(), "the program in %s" % self.scratch)
            self.log.close()
        self.folder.remove()


class ServicesStandIn:
    """The maker's services, told how to answer."""

    running = []

    def __init__(self, log):
        self.process = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tests/stubs/maker_services.py"),
                                         "--port", "0", "--log", log],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ServicesStandIn.running.append(self)
        self.port = int(self.process.stdout.readline().split()[1])
        self.log = log

    def send(self, command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip() == "OK"

    def requests(self, path):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [entry for entry in map(json.loads, f) if entry["path"] == path]

    def stop(self):
        """Ends the stand-in (the end of its input stops it); one that does not end in 10 s is
        killed, and the test fails on the TimeoutExpired raised. A second call does nothing."""
        if self not in ServicesStandIn.running:
            return
        ServicesStandIn.running.remove(self)
        try:
            self.process.stdin.close()
            self.process.wait(10)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()


@atexit.register
def _end_what_is_left():
    """What a test left when it ended (its own cleanup skipped by an exception): the programs
    and stand-ins end, then their folders go, or stay when the test failed. A sanitizer report
    found only now still fails the test, whose exit status is set by then."""
    failed = len(failures)
    for program in list(Program.running):
        program.cleanup()
    for stand_in in list(ServicesStandIn.running):
        try:
            stand_in.stop()
        except subprocess.TimeoutExpired:
            pass
    for folder in list(Scratch.left):
        folder.remove(bool(failures) or bool(uncaught))
    if len(failures) > failed:
        _print_stalls()
        sys.stdout.flush()
        os._exit(1)


# The generator as the favourite device, 6 channels at 250 Hz: it starts after the countdown.
GENERATOR_SETTINGS = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><DeviceDebug>true</DeviceDebug>"
                      "<FavoriteDevice>GeneratorDevice</FavoriteDevice></KorvantisSettings>\n")
GENERATOR_DEVICES = ("<?xml version=\"1.0\"?>\n<VirtualDevicesSettings><IsEnabled>true</IsEnabled>"
                     "<GeneratorSamplingRate>250</GeneratorSamplingRate>"
                     "<GeneratorChannelNames>O1,T3,Fp1,Fp2,T4,O2</GeneratorChannelNames></VirtualDevicesSettings>\n")


def generator_program(executable, environment=None, home="home", command=None):
    """A program whose favourite generator starts by itself."""
    program = Program(executable, environment=environment, settings=GENERATOR_SETTINGS, home=home, command=command)
    with open(os.path.join(program.data, "VirtualDevices.xml"), "w", encoding="utf-8") as f:
        f.write(GENERATOR_DEVICES)
    return program


def generator_options(executable, channels, rate):
    """The keyword arguments of a Program whose favourite generator, of `channels` channels named
    C1, C2 ... at `rate` Hz, starts by itself: its settings file is written into the run's fresh
    home folder just before the program starts."""
    devices = ("<?xml version=\"1.0\"?>\n<VirtualDevicesSettings><IsEnabled>true</IsEnabled>"
               "<GeneratorSamplingRate>%d</GeneratorSamplingRate>"
               "<GeneratorChannelNames>%s</GeneratorChannelNames></VirtualDevicesSettings>\n"
               % (rate, ",".join("C%d" % (i + 1) for i in range(channels))))
    command = ["sh", "-c", 'mkdir -p "$HOME/Documents/Tavlix" && printf %s "$1" > "$HOME/Documents/Tavlix/VirtualDevices.xml" '
               '&& exec "$2"', "sh", devices, executable]
    return dict(settings=GENERATOR_SETTINGS, command=command)


def api_listening(ports=(4336, 1336)):
    """True when the program's HTTP and WebSocket ports take connections."""
    return all(port_open(port) for port in ports)


SIBLINGS = ("Tavlix", "Selqadon", "Korvantis", "KorvantisPro", "Pendrovaleth", "Umbrasil")


def running_siblings():
    """Processes of the machine that the program takes for a copy or a sibling of itself."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            name = os.path.basename(os.readlink("/proc/%s/exe" % pid))
        except OSError:
            continue
        if name.lower().removesuffix(".exe") in (s.lower() for s in SIBLINGS):
            found.append("%s (%s)" % (name, pid))
    return found


def main_window(display):
    for window in display.windows():
        if window[1].startswith("Tavlix "):
            return window
    return None


def wait_for_main_window(display, program, timeout=LOADED_MACHINE_S):
    """The main window once it shows; None when the program ended before or the time is up."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        window = main_window(display)
        if window or program.process.poll() is not None:
            return window
        time.sleep(0.1)
    return None


def close_main_window(display, program):
    window = wait_for_main_window(display, program)
    if window is None:
        return None
    display.close(window[0])
    return program.finish(LOADED_MACHINE_S)


def first_start(executable, display):
    print("-- first start", flush=True)
    scratch = Scratch("tavlix-services-")
    services = ServicesStandIn(os.path.join(scratch.path, "requests.jsonl"))
    # No newer interface, but slowly, so the splash stays a while; no newer program either.
    services.send({"web_version": "1.0.0"})
    services.send({"path": "/http-updates/http-updates.php", "mode": "slow", "chunks": 2, "delay": 1.5})
    services.send({"path": "/downloads/version.php", "mode": "body", "body": "{\"valid\": false}"})
    address = "http://127.0.0.1:%d" % services.port
    # The start-up's own limit on the services is far off: a loaded machine must not cut the
    # requests this start is checked for (firstrun_program checks the limit).
    program = Program(executable, {"TAVLIX_UPDATE_HOST": address, "TAVLIX_REPOSITORY_HOST": address,
                                   "TAVLIX_STARTUP_SERVICES_MS": "120000"})
    try:
        width, height = png_size(os.path.join(SOURCE, "resources/app/splash.png"))
        splash = wait_for(lambda: next((w for w in display.windows() if (w[2], w[3]) == (width, height)), None), 60)
        check(splash is not None, "the splash shows at the picture's size %dx%d" % (width, height))
        if splash:
            window = splash[0]
            edges = [(0, height // 2), (1, height // 2), (width - 1, height // 2), (width // 2, 0), (width // 2, height - 1)]
            # The window may be mapped a moment before its picture is drawn.
            framed = wait_for(lambda: all(display.pixel(window, x, y) == FRAME for x, y in edges), 60)
            check(bool(framed), "the splash has its 3-pixel frame")
            check(display.pixel(window, width // 2, height // 2) != FRAME, "the frame leaves the picture inside")
            text_y = range(height - 52, height - 32)
            loading = any(display.pixel(window, x, y) == TEXT for x in range(49, 160) for y in text_y)
            version = any(display.pixel(window, x, y) == TEXT for x in range(width - 49 - 50, width - 49) for y in text_y)
            check(loading, "the loading text is painted left, from x = 49")
            check(version, "the version is painted right, ending 49 pixels from the edge")

        window = wait_for(lambda: main_window(display), 90)
        check(window is not None, "the main window opens")
        if window:
            check((window[2], window[3]) == (900, 700), "the main window is 900 x 700 (%dx%d)" % window[2:])
            gone = wait_for(lambda: not any((w[2], w[3]) == (width, height) for w in display.windows()), 60)
            check(bool(gone), "the splash goes once the main window is there")
        check(os.path.isdir(program.data), "the data folder is created in Documents")
        check(os.path.isfile(os.path.join(program.data, "Settings.xml")), "the settings are saved in the data folder")
        with open(os.path.join(program.data, "http", "version.txt")) as f, \
                open(os.path.join(SOURCE, "resources", "http", "version.txt")) as built_in:
            check(f.read() == built_in.read(), "the built-in web interface is installed")
        update = services.requests("/http-updates/http-updates.php")
        check(len(update) == 1 and update[0]["query"] == "version=100000000&app=Tavlix",
              "the update service is asked with the installed version")
        check(len(services.requests("/http-updates/coefs.php")) == 1, "the algorithm definitions are fetched")
        if window:
            # The page's own background: the view shows the page the program's API server serves.
            shown = wait_for(lambda: display.pixel(window[0], 450, 600) == 0x123F6B, 60, 0.5)
            check(bool(shown), "the main window shows the page served on 127.0.0.1:%d" % API_PORT)

        code = close_main_window(display, program)
        check(code == 0, "closing the main window ends the program with exit code 0 (%s)" % code)
        output = program.output()
        clearing = output.find("CLEARING THREADS")
        destroyed = output.find("Destroy BV")
        check(0 <= clearing < destroyed, "the model and its threads end before the window's view")
    finally:
        if failures:
            print(program.output()[-3000:], flush=True)
        program.cleanup()
        services.stop()
        scratch.remove()


def language_read_ahead(executable, display):
    print("-- language read ahead from Settings.xml", flush=True)
    document = "<?xml version=\"1.0\"?>\n<KorvantisSettings><Language>%s</Language></KorvantisSettings>\n"
    rows = [(document % "en_US", "en_US"), (document % "ru_RU", "ru_RU"), ("<Language>en_US</Language>", "de_DE"),
            (document % "en", "de_DE"), (document % "xx_XX", "de_DE")]
    for settings, expected in rows:
        program = Program(executable, settings=settings)
        try:
            line = wait_for(lambda: next((l for l in program.output().splitlines() if l.startswith("Set language")), None), 60)
            check(line == 'Set language "%s"' % expected, "%r gives %s (%s)" % (settings[-60:], expected, line))
            code = close_main_window(display, program)
            check(code == 0, "and the program ends with exit code 0 (%s)" % code)
            if code != 0:
                print(program.output()[-2500:], flush=True)
        finally:
            program.cleanup()


def screen_at_200_percent(executable, display):
    """A screen set to 200 % (192 dpi): the main window opens within it (1280x1024 device pixels,
    640x512 points) with room for a title bar, instead of at 900x700 points."""
    print("-- a screen at 200 %", flush=True)
    program = Program(executable, environment={"QT_FONT_DPI": "192"},
                      settings="<?xml version=\"1.0\"?>\n<KorvantisSettings/>\n")
    try:
        window = wait_for(lambda: main_window(display), 120)
        check(window is not None, "the main window opens")
        screens = api_get("/screeninfo").get("screens", [])
        check([screen.get("pixelRatio") for screen in screens] == [2], "2 device pixels a point (%s)" % screens)
        if window is not None:
            check(window[2] <= 1280 * 0.9 + 2 and window[3] <= 1024 * 0.9 + 2,
                  "the main window fits the screen with room for a title bar (%dx%d)" % window[2:4])
            code = close_main_window(display, program)
            check(code == 0, "and the program ends with exit code 0 (%s)" % code)
    finally:
        program.cleanup()


def close_at_once(executable):
    """A "close" that reaches the program while its start-up still runs (the API answers before
    the main loop starts) ends it all the same."""
    print("-- closed through the API as soon as it answers", flush=True)

    def close():
        # Until the commands are plugged in, the port answers with "result" false.
        if not port_open(API_PORT):
            return None
        connection = http.client.HTTPConnection("127.0.0.1", API_PORT, timeout=30)
        try:
            connection.request("GET", "/close")
            return json.loads(connection.getresponse().read()).get("command") == "close"
        finally:
            connection.close()

    for attempt in range(1, 4):
        program = Program(executable)
        try:
            check(bool(wait_for(close, 90, 0.01)), "start %d: close answers" % attempt)
            code = program.finish(90)
            check(code == 0, "start %d: and the program ends with exit code 0 (%s)" % (attempt, code))
        finally:
            program.cleanup()


def as_root_without_sandbox_setting(executable):
    """Started as root (a container, scripts/run under sudo) without the web engine's sandbox
    variable, which the tests otherwise set: the web engine cannot sandbox itself as root."""
    if os.geteuid() != 0:
        print("-- not root: the start as root is not tried", flush=True)
        return
    print("-- started as root without QTWEBENGINE_DISABLE_SANDBOX", flush=True)
    program = Program(executable, environment={"QTWEBENGINE_DISABLE_SANDBOX": None})
    try:
        check(bool(wait_for(lambda: api_get("/version").get("result") is True, 90, 0.2)), "the API answers")
        check("Running as root: the web view runs without its sandbox" in program.output(), "the log says why")
        check(api_get("/close").get("result") is True and program.finish(90) == 0, "and it closes normally")
    finally:
        program.cleanup()


def sibling_running(executable, display):
    print("-- a sibling application runs", flush=True)
    for name in ("Korvantis", "Tavlix"):
        scratch = Scratch("tavlix-sibling-")
        sibling_path = os.path.join(scratch.path, name)
        shutil.copy("/bin/sleep", sibling_path)
        sibling = subprocess.Popen([sibling_path, "120"])
        program = Program(executable)
        try:
            message = wait_for(lambda: next(iter(display.windows()), None), 60)
            check(message is not None, "%s: a message says why the program does not start" % name)
            if message:
                display.close(message[0])
            code = program.finish(90)
            check(code == 0, "%s: the program ends with exit code 0 (%s)" % (name, code))
            check(os.path.isdir(program.data), "%s: the data folder was made first" % name)
            check(not os.path.exists(os.path.join(program.data, "http")), "%s: no web interface is installed" % name)
            check("Extracting base http" not in program.output(), "%s: no installation was started" % name)
        finally:
            program.cleanup()
            sibling.kill()
            sibling.wait()
            scratch.remove()


def main():
    executable = sys.argv[1]
    display = Display()
    if display.windows():
        print("the display is not empty", flush=True)
        return 1
    # The program refuses to run beside a copy of itself anywhere on the machine.
    if wait_for(lambda: not running_siblings(), 120, 1) is None:
        print("another copy of the program keeps running: %s" % ", ".join(running_siblings()), flush=True)
        return 1
    first_start(executable, display)
    language_read_ahead(executable, display)
    sibling_running(executable, display)
    close_at_once(executable)
    as_root_without_sandbox_setting(executable)
    screen_at_200_percent(executable, display)
    print("%d failure(s)" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
