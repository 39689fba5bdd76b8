#!/usr/bin/env python3
"""50 HTTP clients (settings, version, help) and 5 WebSocket clients against the API at once.
Usage: load_clients.py <http port> <ws port>; prints one JSON summary line."""
import http.client
import json
import sys
import threading

import websocket

http_port, ws_port = int(sys.argv[1]), int(sys.argv[2])
errors = []
counts = {"http": 0, "ws": 0}
lock = threading.Lock()


def http_client(index):
    connection = http.client.HTTPConnection("127.0.0.1", http_port, timeout=60)
    paths = ["/version", "/help", "/getsettings?key=HPF", "/setsettings?key=VisualYScale&value=%d" % (10 + index),
             "/getallsettings", "/screeninfo"]
    for round_ in range(4):
        for path in paths:
            try:
                connection.request("GET", path)
                reply = json.loads(connection.getresponse().read())
                if reply.get("result") is not True:
                    errors.append("%s: %s" % (path, reply))
                with lock:
                    counts["http"] += 1
            except Exception as error:  # noqa: BLE001 - every failure is reported
                errors.append("%s: %r" % (path, error))
                return


def ws_client(index):
    try:
        client = websocket.create_connection("ws://127.0.0.1:%d/" % ws_port, timeout=60)
        for n in range(20):
            message = ["version", "help", '{"command":"getsettings","key":"LPF"}', "setsettings?key=VisualXSeconds&value=%d" % (20 + n)][n % 4]
            client.send(message)
            reply = json.loads(client.recv())
            if reply.get("result") is not True:
                errors.append("ws %s: %s" % (message, reply))
            with lock:
                counts["ws"] += 1
        client.close()
    except Exception as error:  # noqa: BLE001
        errors.append("ws: %r" % error)


threads = [threading.Thread(target=http_client, args=(i,)) for i in range(50)]
threads += [threading.Thread(target=ws_client, args=(i,)) for i in range(5)]
for t in threads:
    t.start()
for t in threads:
    t.join(300)
print(json.dumps({"http": counts["http"], "ws": counts["ws"], "errors": errors[:10]}), flush=True)
