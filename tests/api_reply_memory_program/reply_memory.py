#!/usr/bin/env python3
"""The memory that replies carrying whole files may take: many clients ask at once for a record
close to the per-reply limit, and the program's peak resident memory (VmHWM of /proc) must stay
within a few replies' worth, whatever the number of clients; the replies that do not fit say why,
and every file sent arrives whole.

Usage: reply_memory.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import base64
import json
import os
import sys
import threading
import urllib.request

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import Program, check, failures, passes, port_open, wait_for  # noqa: E402

HTTP_PORT = 4336
WS_PORT = 1336
LIMIT = 10_000_000  # file bytes per reply
FILE_BYTES = 9_500_000
CLIENTS = 24
MIB = 1024 * 1024


def peak_resident(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def resident(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def http_get(results, index):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/records?action=get&path=big&extension=edf" % HTTP_PORT,
                                    timeout=120) as response:
            results[index] = json.loads(response.read())
    except Exception as error:  # reported by the checks below
        results[index] = {"exception": repr(error)}


def ws_get(results, index):
    try:
        client = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=120)
        client.send('{"command":"records","action":"get","path":"big","extension":"edf"}')
        results[index] = json.loads(client.recv())
        client.close()
    except Exception as error:
        results[index] = {"exception": repr(error)}


def main():
    executable = sys.argv[1]
    program = Program(executable, environment={"TAVLIX_RECORD_REPLY_LIMIT": str(LIMIT)})
    try:
        check(bool(wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 60)), "both ports listen")
        content = os.urandom(FILE_BYTES)
        with open(os.path.join(program.data, "big.edf"), "wb") as f:
            f.write(content)
        pid = program.process.pid
        # Settled: the main window and its web view take what they take before the clients come.
        wait_for(lambda: os.path.exists(os.path.join(program.data, "http", "index.html")), 30)
        single = [None]
        http_get(single, 0)
        check(base64.b64decode(single[0].get("files", {}).get("edf", "")) == content, "one client gets the file whole")
        before = peak_resident(pid)
        print("peak resident before the clients: %.0f MiB (now %.0f MiB)" % (before / MIB, resident(pid) / MIB), flush=True)

        results = [None] * CLIENTS
        threads = [threading.Thread(target=(http_get if i % 2 == 0 else ws_get), args=(results, i)) for i in range(CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        after = peak_resident(pid)
        growth = after - before
        print("peak resident after %d clients: %.0f MiB (+%.0f MiB)" % (CLIENTS, after / MIB, growth / MIB), flush=True)

        sent = [r for r in results if "edf" in r.get("files", {})]
        busy = [r for r in results if "is not sent now" in r.get("error", "")]
        check(all(base64.b64decode(r["files"]["edf"]) == content for r in sent), "every file sent arrives whole")
        check(len(sent) >= 1 and len(sent) + len(busy) == CLIENTS,
              "each client gets the file or the reason it is not sent now (%d sent, %d told, %s)"
              % (len(sent), len(busy), [r for r in results if r not in sent and r not in busy][:2]))
        check(all(r.get("result") is False and r.get("error", "").startswith("edf is not sent now") for r in busy),
              "a reply without its file answers false and names it")
        # Replies in progress hold at most two replies' worth of file bytes; each is held a few
        # times over while it is encoded and sent. Without the bound every client's reply would be
        # in memory at once: about CLIENTS x 5 x FILE_BYTES.
        bound = 2 * LIMIT * 12
        check(growth < bound, "the peak resident memory grows by %.0f MiB, less than %.0f MiB" % (growth / MIB, bound / MIB))

        again = [None]
        http_get(again, 0)
        check(base64.b64decode(again[0].get("files", {}).get("edf", "")) == content,
              "once the replies are done, the file is sent again")
        check(program.process.poll() is None, "the program still runs")
    finally:
        if failures:
            print(program.output()[-3000:], flush=True)
        program.cleanup()
    print("checks: %d passed, %d failed" % (len(passes), len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
