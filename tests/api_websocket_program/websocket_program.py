#!/usr/bin/env python3
"""The WebSocket server of the running program, with clients of our own framing (so that they can
send what a browser never would) and python3-websocket:

- protocol: an unmasked frame, reserved bits, an unknown opcode, a stray continuation, text that is
  not UTF-8, a message over the limit and a handshake of another version are refused with the
  close code (or HTTP status) that names the fault and a reason that says it; a ping gets its pong;
  a client's close is answered with its code;
- load: on the generator with a record running, one client sends a 40 MB message and then one of a
  million arguments, twenty clients send large messages and never read their replies; meanwhile
  another process's round trips stay quick, the record keeps every sample, and the program grows
  by a bounded amount;
- the connection limit: with 1000 clients idle for a minute, a new client gets in and the client
  idle the longest is told why it was closed.

Usage: websocket_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import base64
import json
import os
import resource
import socket
import struct
import subprocess
import sys
import threading
import time

import mne

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(TESTS, "startup"))
from startup_scenarios import SANITIZER_BUILD, api_get, check, failures, generator_program, port_open, wait_for  # noqa: E402

PORT = 1336
MESSAGE_LIMIT = 50000000
MAX_CONNECTIONS = 1000


class RawClient:
    """A WebSocket client that frames what it sends itself."""

    def __init__(self, host_header="127.0.0.1:1336", version="13", timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET / HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: %s\r\n\r\n"
                           % (host_header, key, version)).encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            self.buffer += chunk
        head, _, self.buffer = self.buffer.partition(b"\r\n\r\n")
        self.head = head.decode("latin-1")

    @property
    def status(self):
        parts = self.head.split(" ", 2)
        return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0

    def send_frame(self, opcode, payload, fin=True, masked=True, rsv=0, claimed=None):
        length = len(payload) if claimed is None else claimed
        first = (0x80 if fin else 0) | (rsv << 4) | opcode
        if length < 126:
            head = struct.pack("!BB", first, (0x80 if masked else 0) | length)
        elif length < 65536:
            head = struct.pack("!BBH", first, (0x80 if masked else 0) | 126, length)
        else:
            head = struct.pack("!BBQ", first, (0x80 if masked else 0) | 127, length)
        if masked:
            mask = os.urandom(4)
            masked_payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload)) if len(payload) < 4096 \
                else _mask_large(payload, mask)
            self.sock.sendall(head + mask + masked_payload)
        else:
            self.sock.sendall(head + payload)

    def _take(self, size):
        while len(self.buffer) < size:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ConnectionError("closed after %d of %d bytes" % (len(self.buffer), size))
            self.buffer += chunk
        data, self.buffer = self.buffer[:size], self.buffer[size:]
        return data

    def read_frame(self):
        first, second = self._take(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack("!H", self._take(2))[0]
        elif length == 127:
            length = struct.unpack("!Q", self._take(8))[0]
        return first & 0x0F, self._take(length)

    def read_close(self):
        """The close code and reason the server sent, skipping other frames; (None, why) when none
        came."""
        try:
            for _ in range(100):
                opcode, payload = self.read_frame()
                if opcode == 8:
                    code = struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else None
                    return code, payload[2:].decode("utf-8")
        except (OSError, ConnectionError) as error:
            return None, repr(error)
        return None, "no close frame"

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def _mask_large(payload, mask):
    import numpy
    data = numpy.frombuffer(payload, dtype=numpy.uint8)
    key = numpy.resize(numpy.frombuffer(mask, dtype=numpy.uint8), len(data))
    return (data ^ key).tobytes()


def protocol():
    print("-- the protocol", flush=True)
    cases = [
        # what is sent, the close code expected, a word its reason must hold
        ("an unmasked frame", lambda c: c.send_frame(1, b"version", masked=False), 1002, "masked"),
        ("reserved bits", lambda c: c.send_frame(1, b"version", rsv=4), 1002, "reserved"),
        ("an unknown opcode", lambda c: c.send_frame(3, b"x"), 1002, "opcode"),
        ("a continuation with no message", lambda c: c.send_frame(0, b"x"), 1002, "continuation"),
        ("a fragmented ping", lambda c: c.send_frame(9, b"x", fin=False), 1002, "control"),
        ("text that is not UTF-8", lambda c: c.send_frame(1, b"version\xff\xfe"), 1007, "UTF-8"),
        ("a message over the limit", lambda c: c.send_frame(1, b"", claimed=MESSAGE_LIMIT + 1), 1009, "longer"),
        ("a message over the limit in fragments",
         lambda c: (c.send_frame(1, b"x" * 1000, fin=False), c.send_frame(0, b"", claimed=MESSAGE_LIMIT)), 1009, "longer"),
    ]
    for what, send, code, word in cases:
        client = RawClient()
        check(client.status == 101, "%s: the handshake succeeds" % what)
        send(client)
        got, reason = client.read_close()
        check(got == code and word.lower() in reason.lower(),
              "%s: closed with %d and a reason naming it (%s, %r)" % (what, code, got, reason))
        client.close()

    client = RawClient()
    client.send_frame(9, b"are you there")
    opcode, payload = client.read_frame()
    check(opcode == 10 and payload == b"are you there", "a ping gets its pong (%d, %r)" % (opcode, payload))
    client.send_frame(1, b"version")
    opcode, payload = client.read_frame()
    check(opcode == 1 and json.loads(payload).get("command") == "version", "then a message is answered")
    client.send_frame(8, struct.pack("!H", 1000) + b"bye")
    got, reason = client.read_close()
    check(got == 1000, "a client's close is answered with its code (%s, %r)" % (got, reason))
    client.close()

    other = RawClient(version="8")
    check(other.status == 426 and "sec-websocket-version: 13" in other.head.lower(),
          "a handshake of version 8 gets 426 naming version 13: %r" % other.head.splitlines()[:1])
    other.close()
    stranger = RawClient(host_header="example.com")
    got, reason = stranger.read_close()
    check(got == 1008 and reason == "Host not allowed", "a foreign Host is closed with 1008 (%s, %r)" % (got, reason))
    stranger.close()


ROUND_TRIPS = r"""
import json, sys, time, websocket
ws = websocket.create_connection("ws://127.0.0.1:1336/", timeout=60)
end = time.monotonic() + float(sys.argv[1])
times = []
while time.monotonic() < end:
    sent = time.monotonic()
    ws.send("version")
    while json.loads(ws.recv()).get("command") != "version":
        pass
    times.append(time.monotonic() - sent)
    time.sleep(0.02)
times.sort()
print(json.dumps({"count": len(times), "median": times[len(times) // 2], "worst": times[-1]}))
"""


def memory(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def load(program):
    print("-- huge messages and clients that never read, with a record running", flush=True)
    pid = program.process.pid
    record = api_get("/startrecord?path=underload")
    check(record.get("result") is True, "startrecord: %s" % record)
    recording_since = time.monotonic()
    time.sleep(2)
    before = memory(pid, "VmRSS")
    measurer = subprocess.Popen([sys.executable, "-c", ROUND_TRIPS, "40"], stdout=subprocess.PIPE, text=True)
    time.sleep(2)

    replies = {}

    def huge_sender():
        client = RawClient(timeout=120)
        big = b'{"command":"version","filler":"' + b"a" * 40000000 + b'"}'
        client.send_frame(1, big)
        opcode, payload = client.read_frame()
        replies["40 MB"] = json.loads(payload)
        many = ("version?" + "&".join("k%d=v" % i for i in range(1000000))).encode()
        client.send_frame(1, many)
        opcode, payload = client.read_frame()
        replies["a million arguments"] = json.loads(payload)
        client.close()

    def never_reads(results, index):
        client = RawClient()
        blob = b"\x5a" * (1 << 20)
        sent = 0
        try:
            client.sock.settimeout(20)
            for _ in range(80):  # echoed: 80 MiB of replies it never reads
                client.send_frame(2, blob)
                sent += 1
        except OSError:
            pass
        results[index] = sent
        time.sleep(15)
        client.close()

    sender = threading.Thread(target=huge_sender)
    sender.start()
    sent = [0] * 20
    quiet = [threading.Thread(target=never_reads, args=(sent, i)) for i in range(20)]
    for thread in quiet:
        thread.start()
    peak = before
    while sender.is_alive() or any(t.is_alive() for t in quiet):
        peak = max(peak, memory(pid, "VmRSS"))
        time.sleep(0.2)
    sender.join()
    for thread in quiet:
        thread.join()
    out, _ = measurer.communicate(timeout=120)
    trips = json.loads(out)
    grown = peak - before
    check(replies.get("40 MB", {}).get("result") is True, "the 40 MB message is answered")
    check(replies.get("a million arguments", {}).get("result") is True, "the message of a million arguments is answered")
    trips_text = "another process's round trips: %d, median %.1f ms, worst %.1f ms (under 250 ms)" % (
        trips["count"], trips["median"] * 1000, trips["worst"] * 1000)
    grown_text = "the program grew by %.0f MiB at the most (under 400 MiB)" % grown
    if SANITIZER_BUILD:
        print("%s\n%s" % (trips_text, grown_text), flush=True)
    else:
        check(trips["count"] > 100 and trips["worst"] < 0.25, trips_text)
        check(grown < 400, grown_text)
    time.sleep(2)
    stop = api_get("/stoprecord")
    recorded_for = time.monotonic() - recording_since
    check(stop.get("result") is True, "stoprecord: %s" % {k: stop.get(k) for k in ("result", "error")})
    edf = None
    for folder, _, names in os.walk(program.data):
        edf = next((os.path.join(folder, n) for n in names if n == "underload.edf"), edf)
    check(edf is not None, "the record's EDF file is there")
    if edf:
        raw = mne.io.read_raw_edf(edf, preload=False, verbose="error")
        seconds = raw.n_times / raw.info["sfreq"]
        check(seconds >= recorded_for - 2.0, "the record holds %.1f s of the %.1f s it ran" % (seconds, recorded_for))
    check("left out" not in program.output(), "no virtual-device tick was late enough to leave samples out")


def idle_room():
    print("-- the connection limit: the client idle the longest makes room", flush=True)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 4096)), hard))
    clients = []
    for _ in range(MAX_CONNECTIONS - 2):  # the page's own connection and room for the measurer
        clients.append(RawClient())
    check(all(c.status == 101 for c in clients), "%d idle clients are connected" % len(clients))
    while True:
        extra = RawClient()
        if extra.status != 101:
            extra.close()
            break
        clients.append(extra)
        if len(clients) > MAX_CONNECTIONS + 5:
            break
    refused = RawClient()
    check(refused.status == 503, "at the limit a new client is refused while none is idle (%d)" % refused.status)
    refused.close()
    print("   waiting a minute with %d clients idle" % len(clients), flush=True)
    time.sleep(62)
    newcomer = RawClient()
    check(newcomer.status == 101, "after a minute a new client gets in (%d)" % newcomer.status)
    newcomer.send_frame(1, b"version")
    opcode, payload = newcomer.read_frame()
    check(opcode == 1 and json.loads(payload).get("result") is True, "and is answered")
    oldest = clients[0]
    oldest.sock.settimeout(10)
    got, reason = oldest.read_close()
    check(got == 1008 and "room" in reason, "the client idle the longest is told why it was closed (%s, %r)"
          % (got, reason))
    for client in clients + [newcomer]:
        client.close()


def main():
    program = generator_program(sys.argv[1])
    try:
        up = wait_for(lambda: port_open(4336) and port_open(PORT), 90)
        check(bool(up), "the program listens")
        running = wait_for(lambda: api_get("/pauserecord").get("error") != "Device is not connected", 60, 0.5)
        check(running is not None, "the generator runs")
        if not up or running is None:
            return 1
        protocol()
        load(program)
        idle_room()
        check(program.process.poll() is None, "the program still runs")
        check(api_get("/close").get("result") is True and program.finish(90) == 0, "the program closes")
    finally:
        if failures:
            print(program.output()[-4000:], flush=True)
        program.cleanup()
    print("checks: %d failed" % len(failures), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
