#!/usr/bin/python3
"""Raw-socket HTTP client for the HTTP server tests: sends requests exactly as given and reports
what came back (status, headers, body, whether and when the server closed the connection) as
JSON on stdout."""
import json
import os
import socket
import sys
import time


def read_response(sock, timeout=15.0, data=b""):
    """One response: (status, reason, headers, body) and the bytes read after it, starting with
    `data` already read; None when the server closed first."""
    sock.settimeout(timeout)
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return None, data
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    version, status, reason = (lines[0].split(" ", 2) + [""])[:3]
    headers = [line.split(":", 1) for line in lines[1:]]
    headers = [[k.strip(), v.strip()] for k, v in headers]
    length = [int(v) for k, v in headers if k.lower() == "content-length"]
    length = length[0] if length else 0
    while len(rest) < length:
        chunk = sock.recv(1 << 20)
        if not chunk:
            break
        rest += chunk
    return {"status": int(status), "reason": reason, "headers": headers,
            "body": rest[:length].decode("latin-1"), "bodyLength": len(rest[:length])}, rest[length:]


def closed_within(sock, seconds):
    """Seconds until the server closed the connection, or None if it stayed open."""
    start = time.monotonic()
    sock.settimeout(seconds)
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return time.monotonic() - start
    except socket.timeout:
        return None
    except ConnectionResetError:
        return time.monotonic() - start


def request(port, target, host="127.0.0.1", method="GET", extra=b"", body=b""):
    head = "%s %s HTTP/1.1\r\nHost: %s\r\n" % (method, target, host)
    if body or method in ("POST", "PUT", "PATCH"):
        head += "Content-Length: %d\r\n" % len(body)
    return head.encode("latin-1") + extra + b"\r\n" + body


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=15)


def cmd_raw(port, target, host, method, wait):
    """One request (headers from stdin, one per line), then how long the connection stays."""
    extra = b"".join(line.rstrip(b"\n") + b"\r\n" for line in sys.stdin.buffer if line.strip())
    sock = connect(port)
    sock.sendall(request(port, target, host, method, extra))
    response, _ = read_response(sock)
    response["closedAfter"] = closed_within(sock, float(wait))
    return response


def server_threads():
    """The threads of the server: the process that started this one."""
    with open("/proc/%d/status" % os.getppid()) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("Threads:"))


def cmd_hold(port, count):
    """Holds `count` keep-alive connections, each served once; then one more; then uses the
    first held one again; then closes them all and asks on a fresh connection. Reports also the
    most threads the server had while they were held."""
    held = []
    most_threads = 0
    for i in range(count):
        sock = connect(port)
        sock.sendall(request(port, "/hold?n=%d" % i))
        response, _ = read_response(sock)
        held.append((sock, response["status"]))
        most_threads = max(most_threads, server_threads())
    extra = connect(port)
    extra.sendall(request(port, "/hold?n=extra"))
    extra_response, _ = read_response(extra)
    extra_response["closedAfter"] = closed_within(extra, 3.0)
    held[0][0].sendall(request(port, "/hold?n=again"))
    again, _ = read_response(held[0][0])
    for sock, _ in held:
        sock.close()
    fresh = connect(port)
    fresh.sendall(request(port, "/hold?n=fresh"))
    fresh_response, _ = read_response(fresh)
    return {"heldStatuses": sorted(set(status for _, status in held)), "extra": extra_response,
            "again": again["status"], "fresh": fresh_response["status"], "mostThreads": most_threads}


def cmd_body(port, size):
    """A POST of `size` bytes, sent while the reply may already come."""
    sock = connect(port)
    sock.sendall(b"POST /body HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n" % size)
    block = b"x" * (1 << 20)
    sent = 0
    try:
        while sent < size:
            n = min(len(block), size - sent)
            sock.sendall(block[:n])
            sent += n
    except (BrokenPipeError, ConnectionResetError):
        pass
    try:
        response, _ = read_response(sock)
        response["closedAfter"] = closed_within(sock, 3.0)
    except ConnectionResetError:
        response = {"status": 0, "reset": True}
    response["sent"] = sent
    return response


def cmd_idle(port):
    """One request on a keep-alive connection, then the seconds until the server closes it."""
    sock = connect(port)
    sock.sendall(request(port, "/hello"))
    read_response(sock)
    return {"closedAfter": closed_within(sock, 20.0)}


def cmd_linger(port, seconds):
    """Holds an idle keep-alive connection after one request; prints "served" at once, then
    reports when the server closed it."""
    sock = connect(port)
    sock.sendall(request(port, "/hello"))
    read_response(sock)
    print("served", flush=True)
    return {"closedAfter": closed_within(sock, float(seconds))}


def cmd_unreadable(port, line, header):
    """A request the server cannot read (its request line and one header line given with Python
    escapes), then a good request on the same connection: the statuses of every response that
    came back, whether the first said "Connection: close", and when the server closed the
    connection (None: still open after 5 s)."""
    unescape = lambda text: text.encode("latin-1").decode("unicode_escape").encode("latin-1")
    sock = connect(port)
    sock.sendall(unescape(line) + b"\r\nHost: 127.0.0.1\r\n" + unescape(header) + b"\r\n\r\n"
                 + request(port, "/version"))
    start = time.monotonic()
    responses, rest, closed = [], b"", None
    try:
        while closed is None:
            response, rest = read_response(sock, 5.0, rest)
            if response is None:
                closed = time.monotonic() - start
            else:
                responses.append(response)
    except socket.timeout:
        pass
    except ConnectionResetError:
        closed = time.monotonic() - start
    first_closes = bool(responses) and ["Connection", "close"] in responses[0]["headers"]
    return {"statuses": [r["status"] for r in responses], "firstSaysClose": first_closes,
            "closedAfter": closed}


if __name__ == "__main__":
    command, port, args = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    handlers = {
        "raw": lambda: cmd_raw(port, args[0], args[1], args[2], args[3]),
        "hold": lambda: cmd_hold(port, int(args[0])),
        "body": lambda: cmd_body(port, int(args[0])),
        "idle": lambda: cmd_idle(port),
        "linger": lambda: cmd_linger(port, args[0]),
        "unreadable": lambda: cmd_unreadable(port, args[0], args[1]),
    }
    print(json.dumps(handlers[command]()), flush=True)
