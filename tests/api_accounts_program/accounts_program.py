#!/usr/bin/env python3
"""usermanage of the running program against the maker's stand-in, over HTTP (http.client) and
WebSocket (websocket-client): the account requests it sends, its actions and guards, the login and
register throttles, and that no reply, log or output holds a typed password or its login token.

Usage: accounts_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import hashlib
import http.client
import json
import os
import sys
import threading
import time
from urllib.parse import parse_qsl, quote

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import Program, Scratch, ServicesStandIn, api_listening, check, failures, members, wait_for  # noqa: E402

HTTP_PORT = 4336
WS = "ws://127.0.0.1:1336/"
ACCOUNTS = "/repo/ajax.php"
ANNA = {"email": "anna@example.org", "password": "correct horse", "guid": "6f1c2a4e-0b7d-4c55-9a31-2d9e8f7a1b01"}
BOB = {"email": "bob@example.org", "password": "s3cret&pass=1", "name": "Bob B", "nick": "bobby"}
replies = []


def token(password):
    return hashlib.md5(hashlib.md5(password.encode("utf-8")).hexdigest().encode()).hexdigest()


def http_call(**args):
    query = "&".join("%s=%s" % (quote(k, safe=""), quote(v, safe="")) for k, v in args.items())
    connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=60)
    connection.request("GET", "/usermanage" + ("?" + query if query else ""))
    text = connection.getresponse().read().decode("utf-8")
    connection.close()
    replies.append(text)
    return json.loads(text)


class WsClient:
    def __init__(self):
        self.socket = websocket.create_connection(WS, timeout=60)

    def __call__(self, **args):
        self.socket.send(json.dumps(dict(command="usermanage", **args)))
        text = self.socket.recv()
        replies.append(text)
        return json.loads(text)


def edge_cases(call, transport):
    print("-- actions and guards over " + transport, flush=True)
    rows = [
        ({"action": " LIST "}, lambda r: r.get("action") == "list" and r.get("result") is True
         and isinstance(r.get("users"), list) and isinstance(r.get("currentUser"), dict), "' LIST ' runs list"),
        ({}, lambda r: members(r) == {"result": False} and set(r) == {"command", "result", "time"},
         "no action: only command, result false and time"),
        ({"action": "dance"}, lambda r: members(r) == {"action": "dance", "result": False}, "unknown action"),
        ({"action": "login", "email": ANNA["email"]}, lambda r: members(r) == {"action": "login", "result": False},
         "login without password"),
        ({"action": "register", "password": "x"}, lambda r: members(r) == {"action": "register", "result": False},
         "register without e-mail"),
        ({"action": "autologin"}, lambda r: members(r) == {"action": "autologin", "result": False},
         "autologin without e-mail or guid"),
        ({"action": "remove"}, lambda r: members(r) == {"action": "remove", "result": False},
         "remove without e-mail or guid"),
        ({"action": "allow", "dev": "abc;def"}, lambda r: members(r) == {"action": "allow", "result": False},
         "allow answers false"),
        ({"action": "Current"}, lambda r: r.get("result") is True and "currentUser" in r, "current"),
    ]
    for args, accepted, what in rows:
        reply = call(**args)
        check(accepted(reply), "%s: %s" % (what, reply))


def queries(stand_in, action):
    return [parse_qsl(entry["query"], keep_blank_values=True) for entry in stand_in.requests(ACCOUNTS)
            if dict(parse_qsl(entry["query"])).get("action") == action]


def sign_in_flow(stand_in, ws):
    print("-- sign-in, registration, throttles", flush=True)
    # The waits count from the moment a reply came back: the program took its time before that,
    # however slow the machine.
    login = http_call(action="login", email=ANNA["email"], password=ANNA["password"])
    first = time.monotonic()
    check(login.get("result") is True and login.get("action") == "login", "login over HTTP: %s" % login)
    check(queries(stand_in, "login") == [[("action", "login"), ("user", ANNA["email"]), ("token", token(ANNA["password"]))]],
          "the account server got action=login, user and the token: %s" % queries(stand_in, "login"))
    current = http_call(action="current")["currentUser"]
    check(current == {"email": ANNA["email"], "guid": ANNA["guid"], "nickname": "anna", "name": "Anna Petrova"},
          "the current user is anna, without password: %s" % current)

    again = ws(action="login", email=ANNA["email"], password=ANNA["password"])
    check(members(again) == {"action": "login", "error": "ERROR_TOO_FAST", "result": False},
          "a login right after over WebSocket is too fast: %s" % again)
    check(len(queries(stand_in, "login")) == 1, "and reaches no server")

    register = ws(action="register", email=BOB["email"], password=BOB["password"], name=BOB["name"], nick=BOB["nick"])
    check(register.get("result") is True and "error" not in register,
          "a register right after a login is not throttled: %s" % register)
    check(queries(stand_in, "register") == [[("action", "register"), ("email", BOB["email"]), ("password", BOB["password"]),
                                             ("nickname", BOB["nick"]), ("name", BOB["name"])]],
          "the account server got the registration's fields: %s" % queries(stand_in, "register"))
    twice = http_call(action="register", email="carl@example.org", password="pw")
    check(twice.get("error") == "ERROR_TOO_FAST", "a second register at once is too fast")

    time.sleep(max(0.0, first + 2.1 - time.monotonic()))
    third = ws(action="login", email=ANNA["email"], password=ANNA["password"])
    check(third.get("result") is True, "a third login 2 s after the first is accepted: %s" % third)
    check(len(queries(stand_in, "login")) == 2, "and asks the server")
    wrong = http_call(action="login", email=ANNA["email"], password="wrong")
    check(wrong.get("error") == "ERROR_TOO_FAST", "the throttle counts accepted calls, failed or not")
    return time.monotonic()


def relays(stand_in, ws):
    print("-- ping and pong", flush=True)
    ping = http_call(action="ping", x="1")
    check(stand_in.requests(ACCOUNTS)[-1]["query"] == "action=ping&action=ping&x=1",
          "ping asks ?action=ping, then the pairs action and x: %s" % stand_in.requests(ACCOUNTS)[-1]["query"])
    check(ping.get("result") is True and ping.get("response", {}).get("received") == {"x": "1"},
          "the account server's object comes under response: %s" % ping)
    pong = ws(action="pong", b="2 3", a="&")
    entry = stand_in.requests(ACCOUNTS)[-1]
    check(entry["method"] == "POST" and parse_qsl(entry["query"]) == [("action", "pong")]
          and parse_qsl(entry["body"]) == [("a", "&"), ("action", "pong"), ("b", "2 3")],
          "pong posts the pairs as a form: %s %s" % (entry["query"], entry["body"]))
    check(pong.get("response", {}).get("received") == {"a": "&", "action": "pong", "b": "2 3"}, "pong's response")
    stand_in.send({"path": ACCOUNTS, "mode": "body", "body": "[1, 2]"})
    check(members(ws(action="ping")) == {"action": "ping", "response": {}, "result": True},
          "a reply that is no JSON object gives an empty response")
    stand_in.send({"reset": True})


def stored_users(ws):
    print("-- list, remove, logout, autologin, clear", flush=True)
    listed = http_call(action="list")
    emails = [u.get("email") for u in listed.get("users", [])]
    check(sorted(emails) == [ANNA["email"], BOB["email"]], "list holds anna and bob: %s" % emails)
    check(all("password" not in u for u in listed["users"] + [listed["currentUser"]]), "no user object holds a password")
    removed = ws(action="remove", email=BOB["email"], guid=ANNA["guid"])
    check(removed.get("result") is True, "remove with e-mail and guid")
    emails = [u.get("email") for u in http_call(action="list")["users"]]
    check(emails == [ANNA["email"]], "removed the user of the e-mail: %s" % emails)
    check(ws(action="remove", email="nobody@example.org").get("result") is False, "removing an unknown user is false")
    check(ws(action="logout").get("result") is True, "logout")
    check(http_call(action="current")["currentUser"] == {"email": "", "guid": "", "nickname": "", "name": ""},
          "no current user after logout")
    auto = ws(action="autologin", guid=ANNA["guid"])
    check(auto.get("result") is True and http_call(action="current")["currentUser"]["email"] == ANNA["email"],
          "autologin by guid signs anna in with her stored token: %s" % auto)
    check(ws(action="autologin", email="nobody@example.org").get("result") is False, "autologin of an unknown user fails")
    check(http_call(action="clear").get("result") is True, "clear")
    after = http_call(action="list")
    check(after["users"] == [] and after["currentUser"]["email"] == ANNA["email"],
          "clear forgets the users, the current one stays: %s" % after)


def simultaneous_logins(stand_in, last_login):
    print("-- 20 logins at the same moment", flush=True)
    time.sleep(max(0.0, last_login + 2.2 - time.monotonic()))
    before = len(queries(stand_in, "login"))
    barrier = threading.Barrier(20)
    answers = [None] * 20

    def one(i):
        connection = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=60)
        connection.connect()
        barrier.wait()
        connection.request("GET", "/usermanage?action=login&email=%s&password=%s"
                           % (quote(ANNA["email"]), quote(ANNA["password"])))
        answers[i] = json.loads(connection.getresponse().read().decode("utf-8"))
        connection.close()

    threads = [threading.Thread(target=one, args=(i,)) for i in range(20)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(90)
    replies.extend(json.dumps(a) for a in answers)
    check(len(queries(stand_in, "login")) - before == 1, "the stand-in got exactly one login")
    passed = [a for a in answers if a and a.get("error") != "ERROR_TOO_FAST"]
    check(len(passed) == 1 and passed[0].get("result") is True, "exactly one reply is not ERROR_TOO_FAST")


def no_secrets(program):
    print("-- no password or token anywhere", flush=True)
    secrets = [ANNA["password"], token(ANNA["password"]), BOB["password"], token(BOB["password"]), quote(BOB["password"], safe="")]
    check(not any(s in text for s in secrets for text in replies), "no reply holds a password or a token")
    texts = [program.output()]
    for root, _, files in os.walk(program.home):
        for name in files:
            if name.endswith((".log", ".txt")):
                with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                    texts.append(f.read())
    check(len(texts) > 1, "log files were written (%d)" % (len(texts) - 1))
    leaks = [s for s in secrets for text in texts if s in text]
    check(not leaks, "no log line or console output holds a password or a token")


def main():
    scratch = Scratch("tavlix-accounts-")
    stand_in = ServicesStandIn(os.path.join(scratch.path, "requests.jsonl"))
    program = Program(sys.argv[1], environment={"TAVLIX_REPOSITORY_HOST": "http://127.0.0.1:%d" % stand_in.port,
                                                 "QT_LOGGING_RULES": "*.debug=true"})
    try:
        check(wait_for(api_listening, 60) is not None, "the API listens")
        ws = WsClient()
        edge_cases(http_call, "HTTP")
        edge_cases(ws, "WebSocket")
        last_login = sign_in_flow(stand_in, ws)
        relays(stand_in, ws)
        stored_users(ws)
        simultaneous_logins(stand_in, last_login)
        ws.socket.close()
        no_secrets(program)
    finally:
        program.cleanup()
        stand_in.stop()
        scratch.remove()
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
