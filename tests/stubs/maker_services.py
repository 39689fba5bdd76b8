#!/usr/bin/env python3
"""Stand-in for the maker's web services, for tests only. Listens on 127.0.0.1.

Serves every path the program calls: the version checks, the web-interface update and its extra
files, the algorithm definitions, the account server and the game repository. Each request is
appended to the log file as one JSON line (method, path, raw query, raw body, headers) before it is
answered, so a client that has its reply can read its request in the log.

Start:   maker_services.py [--port 0] [--log FILE] [--fixtures DIR] [--web-version 2.0.0]
         The first line on stdout is "PORT <number>".
Control: one JSON object per line on stdin, each answered by "OK" (or "ERROR <why>") on stdout:
         {"path": "/repo/version.php", "mode": "never"}          change how one path answers
         {"reset": true}                                          every path back to "fixture"
         {"web_version": "2.1.0"}                                 the web interface on offer
         Modes: "fixture" (the service's own answer), "junk" (random bytes), "empty" (200, no body),
         "body" (the given "body" text), "slow" (the answer in "chunks" pieces, "delay" seconds
         before each), "never" (no answer; the connection is held until the client leaves).
         "status" (an HTTP status) and "content_type" apply to "fixture" and "body".
         End of stdin stops the server, so it never outlives the test that started it.
"""

import argparse
import hashlib
import io
import json
import os
import select
import socket
import sys
import threading
import time
import uuid
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))

VERSION_PATHS = ("/downloads/version.php", "/repo/version.php")
WEB_UPDATE_PATH = "/http-updates/http-updates.php"
WEB_FILES_PATH = "/http-updates/http-localfiles.php"
ALGORITHMS_PATH = "/http-updates/coefs.php"
ACCOUNTS_PATH = "/repo/ajax.php"
GAMES_PATH = "/gamerepo/"
# Pages the web interface shows in frames: the service's root (games, logout) and the cabinet's two.
FRAME_PAGES = {"/": "root.html", "/profile.php": "profile.html", "/account.php": "account.html"}
SERVICE_PATHS = VERSION_PATHS + (WEB_UPDATE_PATH, WEB_FILES_PATH, ALGORITHMS_PATH, ACCOUNTS_PATH, GAMES_PATH)


def version_tuple(text):
    text = str(text).strip()
    if text.isdigit() and len(text) > 6:  # the web interface's number form: 100010001 is 1.10.1
        number = int(text)
        return (number // 100000000, number % 1000000 // 1000, number % 1000)
    parts = []
    for piece in str(text).strip().split("."):
        digits = "".join(c for c in piece if c.isdigit())
        parts.append(int(digits) if digits else 0)
    return tuple(parts)


def md5_hex(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


class State:
    def __init__(self, fixtures, web_version, log_path):
        self.lock = threading.Lock()
        self.fixtures = fixtures
        self.web_version = web_version
        self.modes = {}
        self.log_path = log_path
        self.stopping = threading.Event()
        with open(os.path.join(fixtures, "users.json"), encoding="utf-8") as f:
            self.users = json.load(f)

    def mode(self, path):
        with self.lock:
            return dict(self.modes.get(path, {"mode": "fixture"}))

    def log(self, entry):
        if not self.log_path:
            return
        line = json.dumps(entry, ensure_ascii=False)
        with self.lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(line + "\n")
            f.flush()

    def fixture(self, name):
        with open(os.path.join(self.fixtures, name), "rb") as f:
            return f.read()

    # --- the services' own answers -----------------------------------------------------------

    def version_answer(self, query):
        offered = json.loads(self.fixture("version.json"))
        if version_tuple(query.get("version", "0")) >= version_tuple(offered["version"]):
            return 200, "application/json", json.dumps({"valid": False}).encode()
        return 200, "application/json", json.dumps(offered, ensure_ascii=False).encode("utf-8")

    def web_update_answer(self, query):
        with self.lock:
            latest = self.web_version
        if version_tuple(query.get("version", "0")) >= version_tuple(latest):
            return 200, "text/plain", b"0"
        folder = os.path.join(self.fixtures, "webui")
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
            for root, _, files in os.walk(folder):
                for name in sorted(files):
                    full = os.path.join(root, name)
                    entry = os.path.relpath(full, folder).replace(os.sep, "/")
                    data = latest.encode() if entry == "version.txt" else open(full, "rb").read()
                    archive.writestr(entry, data)
        return 200, "application/zip", buffer.getvalue()

    def local_files(self):
        folder = os.path.join(self.fixtures, "localfiles")
        names = []
        for root, _, files in os.walk(folder):
            for name in files:
                names.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
        return folder, sorted(names)

    def web_files_answer(self, query):
        folder, names = self.local_files()
        if "file" not in query:
            body = json.dumps({"files": [{"file": name} for name in names]}).encode()
            return 200, "application/json", body
        if query["file"] not in names:  # only listed files, so no path leaves the folder
            return 404, "text/plain", b"not found"
        with open(os.path.join(folder, query["file"]), "rb") as f:
            return 200, "application/octet-stream", f.read()

    def accounts_answer(self, query, form):
        action = query.get("action", "")
        if action == "login":
            return self.json_answer(self.login(query.get("user", ""), query.get("token", "")))
        if action == "register":
            return self.json_answer(self.register(query))
        if action == "ping":
            received = {k: v for k, v in query.items() if k != "action"}
            return self.json_answer({"result": True, "action": "ping", "received": received})
        if action == "pong":
            return self.json_answer({"result": True, "action": "pong", "received": form})
        return self.json_answer({"result": False, "error": "Unknown action"})

    def find_user(self, text):
        text = text.lower()
        for user in self.users:
            if text and text in (user["email"].lower(), user["guid"].lower()):
                return user
        return None

    def login(self, user_text, token):
        with self.lock:
            user = self.find_user(user_text)
            if user is None or md5_hex(md5_hex(user["password"])) != token:
                return {"result": False, "error": "Wrong user or password"}
            return {"result": True, "guid": user["guid"], "email": user["email"],
                    "nickname": user["nickname"], "name": user["name"], "error": ""}

    def register(self, query):
        email = query.get("email", "").lower()
        if not email or not query.get("password"):
            return {"result": False, "error": "Email and password are required"}
        with self.lock:
            if self.find_user(email) is not None:
                return {"result": False, "error": "User already exists"}
            user = {"email": email, "guid": str(uuid.uuid4()), "nickname": query.get("nickname", ""),
                    "name": query.get("name", ""), "password": query["password"]}
            self.users.append(user)
        return {"result": True, "guid": user["guid"], "email": email, "nickname": user["nickname"],
                "name": user["name"], "error": ""}

    @staticmethod
    def json_answer(value):
        return 200, "application/json", json.dumps(value, ensure_ascii=False).encode("utf-8")

    def service_answer(self, path, query, form):
        if path in VERSION_PATHS:
            return self.version_answer(query)
        if path == WEB_UPDATE_PATH:
            return self.web_update_answer(query)
        if path == WEB_FILES_PATH:
            return self.web_files_answer(query)
        if path == ALGORITHMS_PATH:
            return 200, "text/plain; charset=utf-8", self.fixture("coefs.txt")
        if path == ACCOUNTS_PATH:
            return self.accounts_answer(query, form)
        if path == GAMES_PATH:
            return 200, "application/json", self.fixture("games.json")
        if path in FRAME_PAGES:
            return 200, "text/html; charset=utf-8", self.fixture(os.path.join("frames", FRAME_PAGES[path]))
        return 404, "text/plain", b"not found"


class Handler(BaseHTTPRequestHandler):
    server_version = "MakerServicesStub/1"

    def log_message(self, format, *args):  # the JSON log is the only log
        pass

    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.handle_request(self.rfile.read(length) if length > 0 else b"")

    def handle_request(self, body):
        state = self.server.state
        target = urlsplit(self.path)
        path = target.path
        query = dict(parse_qsl(target.query, keep_blank_values=True))
        form = {}
        if "application/x-www-form-urlencoded" in (self.headers.get("Content-Type") or ""):
            form = dict(parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
        state.log({"method": self.command, "path": path, "query": target.query, "target": self.path,
                   "body": body.decode("latin-1"), "headers": {k: v for k, v in self.headers.items()},
                   "time": time.time()})

        setting = state.mode(path)
        mode = setting.get("mode", "fixture")
        if mode == "never":
            self.hold_connection()
            return
        if mode == "junk":
            # Random bytes, but never a "{" first: a reply that starts with one is taken as
            # definitions by design, so one run in 256 would not be junk at all.
            junk = os.urandom(64)
            self.answer(200, "application/octet-stream", (b"\0" + junk[1:]) if junk[:1] == b"{" else junk)
            return
        if mode == "empty":
            self.answer(200, "text/plain", b"")
            return
        if mode == "body":
            status, content_type, data = 200, "text/plain; charset=utf-8", setting.get("body", "").encode("utf-8")
        else:
            status, content_type, data = state.service_answer(path, query, form)
        status = int(setting.get("status", status))
        content_type = setting.get("content_type", content_type)
        if mode == "slow":
            self.answer(status, content_type, data, int(setting.get("chunks", 4)), float(setting.get("delay", 0.5)))
        else:
            self.answer(status, content_type, data)

    def answer(self, status, content_type, data, chunks=1, delay=0.0):
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.flush()
            size = max(1, -(-len(data) // max(1, chunks)))
            for start in range(0, max(len(data), 1), size):
                if delay:
                    time.sleep(delay)
                self.wfile.write(data[start:start + size])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def hold_connection(self):
        connection = self.connection
        while not self.server.state.stopping.is_set():
            readable, _, _ = select.select([connection], [], [], 0.2)
            if readable:
                try:
                    if not connection.recv(1, socket.MSG_PEEK):
                        return  # the client gave up
                except OSError:
                    return


def control_loop(server, state):
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
            with state.lock:
                if command.get("reset"):
                    state.modes.clear()
                if "web_version" in command:
                    state.web_version = str(command["web_version"])
                if "path" in command:
                    state.modes[command["path"]] = {k: v for k, v in command.items() if k != "path"}
            print("OK", flush=True)
        except (ValueError, AttributeError) as error:
            print("ERROR " + str(error), flush=True)
    state.stopping.set()
    server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    parser.add_argument("--log", default="", help="file that receives one JSON line per request")
    parser.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    parser.add_argument("--web-version", default="2.0.0", help="version of the web interface on offer")
    arguments = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", arguments.port), Handler)
    server.daemon_threads = True
    server.state = State(arguments.fixtures, arguments.web_version, arguments.log)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=control_loop, args=(server, server.state), daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.state.stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()
