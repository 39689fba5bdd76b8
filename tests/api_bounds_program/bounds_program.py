#!/usr/bin/env python3
"""What one client can hold of the running program: each abusive client is refused with its status
(or cut off) and its connection closed, while 100 well-behaved keep-alive clients poll `version`
without an error and a normal client is answered within 2 s throughout; the program's peak
resident memory (VmHWM of /proc) stays within 100 MiB of where it was, its threads stay bounded,
sockets left idle are closed within 30 s, and one WebSocket message of 40 MB (within the limit of
50000000 bytes) is taken.

Usage: bounds_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import http.client
import json
import os
import select
import socket
import sys
import threading
import time

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import SANITIZER_BUILD, Program, check, failures, passes, port_open, wait_for  # noqa: E402

HTTP_PORT = 4336
WS_PORT = 1336
MIB = 1024 * 1024
BODY_LIMIT = 50_000_000
POOL_THREADS = 100
KEEP_ALIVE_CLIENTS = 100
KEEP_ALIVE_SECONDS = 60


def proc_status(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def connect(port=HTTP_PORT):
    return socket.create_connection(("127.0.0.1", port), timeout=30)


def responses_until_close(sock, data=b"", timeout=30.0):
    """The statuses of the responses read until the server closes (None for "still open after
    `timeout`"), with the first response's head and body."""
    deadline = time.monotonic() + timeout
    statuses, first = [], None
    while True:
        while b"\r\n\r\n" not in data:
            left = deadline - time.monotonic()
            if left <= 0:
                return statuses, first, False
            sock.settimeout(left)
            try:
                chunk = sock.recv(65536)
            except socket.timeout:
                return statuses, first, False
            except ConnectionResetError:
                return statuses, first, True
            if not chunk:
                return statuses, first, True
            data += chunk
        head, data = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value)
        while len(data) < length:
            sock.settimeout(max(0.1, deadline - time.monotonic()))
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
        statuses.append(int(lines[0].split(" ")[1]))
        if first is None:
            first = {"head": lines, "body": data[:length].decode("latin-1")}
        data = data[length:]


def send_until_answered(sock, head, pieces):
    """Sends `head`, then what `pieces` yields until the server answers (or stops taking bytes);
    returns the bytes sent."""
    sock.sendall(head)
    sent = len(head)
    sock.setblocking(False)
    try:
        for piece in pieces:
            view = memoryview(piece)
            while view:
                readable, writable, _ = select.select([sock], [sock], [], 10)
                if readable:
                    return sent
                if not writable:
                    return sent
                try:
                    count = sock.send(view)
                except (BlockingIOError, InterruptedError):
                    continue
                except (BrokenPipeError, ConnectionResetError):
                    return sent
                view = view[count:]
                sent += count
    finally:
        sock.setblocking(True)
    return sent


class NormalClient(threading.Thread):
    """Asks `version` on a fresh connection every quarter second, with GET and with a POST of a
    small body in turn, and keeps the slowest answer and the failures."""

    def __init__(self):
        super().__init__(daemon=True)
        self.stopping = threading.Event()
        self.slowest = 0.0
        self.asked = 0
        self.failed = []

    def run(self):
        while not self.stopping.is_set():
            start = time.monotonic()
            try:
                connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=10)
                if self.asked % 2:
                    connection.request("POST", "/version", body=b'{"x":1}')
                else:
                    connection.request("GET", "/version")
                response = connection.getresponse()
                body = response.read()
                connection.close()
                if response.status != 200 or b'"result":true' not in body:
                    self.failed.append("%d %s" % (response.status, body[:80]))
            except Exception as error:
                self.failed.append(repr(error))
            self.slowest = max(self.slowest, time.monotonic() - start)
            self.asked += 1
            self.stopping.wait(0.25)


class KeepAliveClients:
    """Clients that each keep one connection and ask `version` on it, one request after another."""

    def __init__(self, count, seconds):
        self.until = time.monotonic() + seconds
        self.answered = 0
        self.errors = []
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.client, daemon=True) for _ in range(count)]
        for thread in self.threads:
            thread.start()

    def client(self):
        connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=10)
        answered = 0
        while time.monotonic() < self.until:
            try:
                connection.request("GET", "/version")
                response = connection.getresponse()
                body = response.read()
                if response.status != 200 or b'"result":true' not in body:
                    with self.lock:
                        self.errors.append("%d %s" % (response.status, body[:80]))
                answered += 1
            except Exception as error:
                with self.lock:
                    self.errors.append(repr(error))
                connection.close()
                connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=10)
            time.sleep(0.02)
        connection.close()
        with self.lock:
            self.answered += answered

    def join(self):
        for thread in self.threads:
            thread.join()


def refused(what, request_head, pieces, status, text=None):
    """One connection sends `request_head` and then `pieces`; the server must answer `status`
    alone and close the connection."""
    sock = connect()
    sent = send_until_answered(sock, request_head, pieces)
    statuses, first, closed = responses_until_close(sock)
    sock.close()
    body = first["body"] if first else ""
    check(statuses == [status] and closed and (text is None or body == text),
          "%s: answered %s and closed (%s, %.0f MB sent): %s" % (what, statuses, closed, sent / 1e6, body[:60]))


def repeated(block, total):
    for _ in range(total // len(block)):
        yield block


def chunks(size, count):
    data = b"x" * size
    for _ in range(count):
        yield b"%x\r\n" % size + data + b"\r\n"
    yield b"0\r\n\r\n"


def slow_connections(what, count, first, program_pid, threads_bound):
    """`count` connections that send `first`, then a byte a second of a request that never ends:
    none is served, each gets 408 and is closed within 35 s; the threads of the program stay within
    the bound meanwhile."""
    sockets = [connect() for _ in range(count)]
    for sock in sockets:
        sock.sendall(first)
    most_threads = 0
    start = time.monotonic()
    open_ones = list(sockets)
    while open_ones and time.monotonic() - start < 35:
        most_threads = max(most_threads, proc_status(program_pid, "Threads"))
        # One that was answered gets no more bytes.
        answered, _, _ = select.select(open_ones, [], [], 0)
        open_ones = [sock for sock in open_ones if sock not in answered]
        for sock in open_ones:
            sock.send(b"x")
        time.sleep(1.0)
    results = [responses_until_close(sock, timeout=max(1.0, 37 - (time.monotonic() - start))) for sock in sockets]
    elapsed = time.monotonic() - start
    for sock in sockets:
        sock.close()
    refusals = [statuses for statuses, _, closed in results if statuses == [408] and closed]
    check(len(refusals) == count, "%d connections sending %s a byte a second: each answered 408 and closed "
          "(%d were, in %.0f s)" % (count, what, len(refusals), elapsed))
    check(most_threads <= threads_bound, "while they trickle the program has at most %d threads (%d)"
          % (threads_bound, most_threads))


def unhandshaken_websockets(count):
    """`count` connections to the WebSocket port that never send a handshake are closed within
    30 s (those beyond the connection limit at once, answered 503), and a normal WebSocket client is
    answered after them."""
    sockets = [connect(WS_PORT) for _ in range(count)]
    start = time.monotonic()
    closed = 0
    for sock in sockets:
        sock.settimeout(max(0.1, 30 - (time.monotonic() - start)))
        answer = b""
        try:
            while True:  # until the server closes
                more = sock.recv(4096)
                if not more:
                    break
                answer += more
            closed += 1 if answer == b"" or answer.startswith(b"HTTP/1.1 503") else 0
        except ConnectionResetError:
            closed += 1
        except socket.timeout:
            pass
        sock.close()
    check(closed == count, "%d WebSocket connections without a handshake: closed within 30 s (%d were, in %.0f s)"
          % (count, closed, time.monotonic() - start))
    client = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=10)
    client.send('{"command":"version"}')
    check(json.loads(client.recv()).get("result") is True, "then a WebSocket client is answered")
    client.close()


def sender_that_never_reads(seconds):
    """A WebSocket client sends `version` as fast as it can and never reads: it is cut off."""
    client = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=10,
                                         sockopt=[(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)])
    start = time.monotonic()
    sent = 0
    cut = False
    frame = websocket.ABNF.create_frame('{"command":"version"}', websocket.ABNF.OPCODE_TEXT).format()
    while time.monotonic() - start < seconds:
        try:
            client.sock.sendall(frame * 256)
            sent += 256
        except (OSError, websocket.WebSocketException):
            cut = True
            break
    client.sock.close()
    check(cut, "a WebSocket client that sends and never reads is cut off (%d messages sent in %.0f s)"
          % (sent, time.monotonic() - start))


def two_hosts_handshake():
    """A WebSocket handshake naming two hosts is refused; the same with one host is taken."""
    def handshake(hosts):
        sock = connect(WS_PORT)
        sock.sendall(b"GET / HTTP/1.1\r\n" + b"".join(b"Host: %s\r\n" % host for host in hosts)
                     + b"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                       b"Sec-WebSocket-Version: 13\r\n\r\n")
        sock.settimeout(10)
        reply = b""
        try:
            while b"\r\n\r\n" not in reply:
                chunk = sock.recv(4096)
                if not chunk:
                    break
                reply += chunk
        except (socket.timeout, ConnectionResetError):
            pass
        sock.close()
        return reply.split(b"\r\n", 1)[0].decode("latin-1")
    line = handshake([b"evil.example", b"127.0.0.1"])
    check(line.startswith("HTTP/1.1 400"), "a handshake with Host evil.example then 127.0.0.1 is refused: %r" % line)
    line = handshake([b"127.0.0.1:%d" % WS_PORT])
    check(line.startswith("HTTP/1.1 101"), "the same handshake with one Host is taken: %r" % line)


def idle_sockets():
    """Connections that send nothing are closed within 30 s, on both ports."""
    sockets = [connect(HTTP_PORT), connect(WS_PORT)]
    start = time.monotonic()
    for sock, name in zip(sockets, ("HTTP", "WebSocket")):
        sock.settimeout(max(0.1, 30 - (time.monotonic() - start)))
        try:
            closed = sock.recv(1) == b""
        except ConnectionResetError:
            closed = True
        except socket.timeout:
            closed = False
        check(closed, "an idle %s connection is closed within 30 s (%.0f s)" % (name, time.monotonic() - start))
        sock.close()


def large_message():
    """One WebSocket message of 40 MB, within the limit, is taken and answered."""
    client = websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=120)
    padding = "p" * (40_000_000 - 40)
    client.send('{"command":"version","pad":"%s"}' % padding)
    try:
        reply = json.loads(client.recv())
    except (websocket.WebSocketException, OSError) as error:
        reply = {"error": repr(error)}
    check(reply.get("result") is True, "a WebSocket message of 40 MB is taken and answered: %s" % str(reply)[:120])
    client.close()


def main():
    executable = sys.argv[1]
    program = Program(executable)
    try:
        check(bool(wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 60)), "both ports listen")
        pid = program.process.pid
        # Settled: the main window and its web view take what they take before the clients come.
        wait_for(lambda: os.path.exists(os.path.join(program.data, "http", "index.html")), 30)
        time.sleep(3)
        peak_before = proc_status(pid, "VmHWM") * 1024
        threads_before = proc_status(pid, "Threads")
        print("before: peak resident %.0f MiB, %d threads" % (peak_before / MIB, threads_before), flush=True)

        normal = NormalClient()
        normal.start()
        keep_alive = KeepAliveClients(KEEP_ALIVE_CLIENTS, KEEP_ALIVE_SECONDS)
        started = time.monotonic()
        host = b"Host: 127.0.0.1\r\n"

        refused("a chunked body of 120 MB", b"POST /version HTTP/1.1\r\n" + host + b"Transfer-Encoding: chunked\r\n\r\n",
                chunks(1 << 20, 120), 413, "413 Entity too large")
        refused("20 MB of headers", b"GET /version HTTP/1.1\r\n" + host,
                repeated(b"X-Pad: " + b"h" * 1000 + b"\r\n", 20_000_000), 431)
        refused("a request line of 20 MB", b"GET /version?", repeated(b"a" * 65536, 20_000_000), 414)
        refused("two Content-Length headers", b"POST /version HTTP/1.1\r\n" + host
                + b"Content-Length: 5\r\nContent-Length: 45\r\n\r\nhello" + b"GET /version HTTP/1.1\r\n" + host + b"\r\n",
                [], 400)
        refused("Content-Length beside chunked", b"POST /version HTTP/1.1\r\n" + host
                + b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + b"GET /version HTTP/1.1\r\n" + host
                + b"\r\n", [], 400)
        refused("bytes after a bad chunk", b"POST /version HTTP/1.1\r\n" + host + b"Transfer-Encoding: chunked\r\n\r\n"
                + b"3\r\nabcdef\r\n0\r\n\r\n" + b"GET /version HTTP/1.1\r\n" + host + b"\r\n", [], 400)
        slow_connections("a request line", 200, b"GET /version?", pid, threads_before + POOL_THREADS + 5)
        slow_connections("a body", 200, b"POST /version HTTP/1.1\r\n" + host + b"Content-Length: 100000\r\n\r\n", pid,
                         threads_before + POOL_THREADS + 5)
        unhandshaken_websockets(1000)
        sender_that_never_reads(30)
        two_hosts_handshake()
        idle_sockets()

        peak_after = proc_status(pid, "VmHWM") * 1024
        growth = peak_after - peak_before
        print("after: peak resident %.0f MiB, now %.0f MiB, %d threads" % (
            peak_after / MIB, proc_status(pid, "VmRSS") / 1024, proc_status(pid, "Threads")), flush=True)
        if not SANITIZER_BUILD:
            check(growth < 100 * MIB, "the peak resident memory grew by %.0f MiB, less than 100 MiB" % (growth / MIB))

        keep_alive.join()
        check(not keep_alive.errors and keep_alive.answered > 0,
              "%d keep-alive clients for %.0f s: %d answered, %d errors %s" % (
                  KEEP_ALIVE_CLIENTS, time.monotonic() - started, keep_alive.answered, len(keep_alive.errors),
                  keep_alive.errors[:3]))
        normal.stopping.set()
        normal.join()
        check(not normal.failed and normal.slowest < 2.0, "a normal client was answered within 2 s throughout "
              "(%d asked, slowest %.2f s, failures %s)" % (normal.asked, normal.slowest, normal.failed[:3]))

        large_message()
        check(program.process.poll() is None, "the program still runs")
    finally:
        if failures:
            print(program.output()[-3000:], flush=True)
        program.cleanup()
    print("checks: %d passed, %d failed" % (len(passes), len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
