#!/usr/bin/env python3
"""20 HTTP clients calling mentalstatestatus, usermanage list and gamemanage list at once.
Usage: load_clients.py <http port>; prints one JSON summary line."""
import http.client
import json
import sys
import threading

port = int(sys.argv[1])
errors = []
states = set()
counts = {"http": 0}
lock = threading.Lock()
PATHS = ["/mentalstatestatus", "/usermanage?action=list", "/gamemanage?action=list"]


def client():
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    for round_ in range(10):
        for path in PATHS:
            try:
                connection.request("GET", path)
                reply = json.loads(connection.getresponse().read())
                if reply.get("result") is not True:
                    errors.append("%s: %s" % (path, reply))
                with lock:
                    counts["http"] += 1
                    if "recognitionState" in reply:
                        states.add(reply["recognitionState"])
            except Exception as error:  # noqa: BLE001 - every failure is reported
                errors.append("%s: %r" % (path, error))
                return


threads = [threading.Thread(target=client) for _ in range(20)]
for t in threads:
    t.start()
for t in threads:
    t.join(300)
print(json.dumps({"http": counts["http"], "states": sorted(states), "errors": errors[:10]}), flush=True)
