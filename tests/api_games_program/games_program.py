#!/usr/bin/env python3
"""gamemanage of the running program: local games, the maker's game repository (the stand-in,
also when it never answers), and games installed from Base64 zip archives with curl, checked
byte for byte on disk and through the HTTP server; bad archives and names change nothing.

Usage: games_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import base64
import io
import json
import os
import shutil
import stat
import subprocess
import sys
import threading
import time
import zipfile

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import Program, Scratch, ServicesStandIn, api_listening, check, failures, members, wait_for  # noqa: E402

HTTP = "http://127.0.0.1:4336"
WS = "ws://127.0.0.1:1336/"
MAKE_ZIP = os.path.join(os.path.dirname(HERE), "reference", "make_zip.py")
GAMES_FIXTURE = os.path.join(os.path.dirname(HERE), "stubs", "fixtures", "games.json")


def curl(path, *options):
    done = subprocess.run(["curl", "-s", "--max-time", "90", *options, HTTP + path], capture_output=True)
    try:
        return json.loads(done.stdout.decode("utf-8"))
    except ValueError:
        return {"curl": done.stdout[:200].decode("latin-1")}


def curl_bytes(path):
    return subprocess.run(["curl", "-s", "--max-time", "30", HTTP + path], capture_output=True).stdout


def make_zip(folder, name, entries):
    path = os.path.join(folder, name)
    subprocess.run([sys.executable, MAKE_ZIP, path] + ["%s=%s" % e for e in entries], check=True)
    with open(path, "rb") as f:
        return f.read()


def link_zip():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("index.html", "fine")
        info = zipfile.ZipInfo("escape")
        info.create_system = 3
        info.external_attr = (stat.S_IFLNK | 0o777) << 16
        archive.writestr(info, "/etc")
    return buffer.getvalue()


def empty_zip():
    buffer = io.BytesIO()
    zipfile.ZipFile(buffer, "w").close()
    return buffer.getvalue()


def install(scratch, game, body, action="install"):
    path = os.path.join(scratch, "body")
    with open(path, "wb") as f:
        f.write(body)
    query = "/gamemanage?action=%s&game=%s" % (action, game)
    return curl(query, "-H", "Content-Type: application/octet-stream", "--data-binary", "@" + path)


def snapshot(folder, skip=None):
    found = {}
    for root, dirs, files in os.walk(folder):
        if skip and os.path.abspath(root).startswith(skip):
            continue
        for name in dirs + files:
            path = os.path.join(root, name)
            if skip and os.path.abspath(path).startswith(skip):
                continue
            found[path] = open(path, "rb").read() if os.path.isfile(path) and not os.path.islink(path) else "other"
    return found


def local_games(program):
    print("-- local games", flush=True)
    games = os.path.join(program.data, "http", "games")
    shutil.rmtree(games, ignore_errors=True)
    listed = curl("/gamemanage?action=list")
    check(members(listed) == {"action": "list", "games": [], "result": True} and os.path.isdir(games),
          "list without a games folder creates it and lists nothing: %s" % listed)
    os.makedirs(os.path.join(games, "maze", "resources"))
    os.makedirs(os.path.join(games, "puzzle"))
    os.makedirs(os.path.join(games, ".hidden"))
    with open(os.path.join(games, "maze", "version.txt"), "w") as f:
        f.write("1.2")
    with open(os.path.join(games, "maze", "resources", "version.txt"), "w") as f:
        f.write("7")
    rows = [
        ("/gamemanage?action=list", {"action": "list", "result": True, "games": [
            {"name": "maze", "version": "1.2", "resversion": "7"},
            {"name": "puzzle", "version": "", "resversion": ""}]}),
        ("/gamemanage?action=%20Update", {"action": "update", "result": True}),
        ("/gamemanage?action=dance", {"action": "dance", "result": False}),
        ("/gamemanage", {"result": False}),
    ]
    for path, expected in rows:
        reply = curl(path)
        check(members(reply) == expected, "%s: %s" % (path, reply))
    ws = websocket.create_connection(WS, timeout=30)
    ws.send(json.dumps({"command": "gamemanage", "action": "LIST"}))
    check(members(json.loads(ws.recv())) == rows[0][1], "list over WebSocket")
    ws.close()
    shutil.rmtree(os.path.join(games, "puzzle"))
    shutil.rmtree(os.path.join(games, "maze"))
    shutil.rmtree(os.path.join(games, ".hidden"))


def server_list(stand_in):
    print("-- the game repository", flush=True)
    with open(GAMES_FIXTURE, encoding="utf-8") as f:
        offered = json.load(f)["games"]
    reply = curl("/gamemanage?action=serverlist")
    check(reply.get("result") is True and reply.get("games") == offered, "serverlist passes games unchanged: %s" % reply)
    query = stand_in.requests("/gamerepo/")[-1]["query"]
    platforms = ("windows", "android", "macos", "ios", "tvos", "watchos", "linux", "unix")
    check(query.startswith("platform=") and query[len("platform="):] in platforms,
          "the repository is asked with the platform word: %s" % query)

    stand_in.send({"path": "/gamerepo/", "mode": "never"})
    waiting = websocket.create_connection(WS, timeout=90)
    other = websocket.create_connection(WS, timeout=10)
    started = time.monotonic()
    waiting.send(json.dumps({"command": "gamemanage", "action": "serverlist"}))
    waiting.send(json.dumps({"command": "version"}))
    slowest = 0.0
    answered = 0
    holder = {}

    def wait_reply():
        holder["first"] = json.loads(waiting.recv())
        holder["second"] = json.loads(waiting.recv())
        holder["seconds"] = time.monotonic() - started

    thread = threading.Thread(target=wait_reply)
    thread.start()
    while thread.is_alive() and time.monotonic() - started < 80:
        sent = time.monotonic()
        other.send(json.dumps({"command": "version"}))
        json.loads(other.recv())
        slowest = max(slowest, time.monotonic() - sent)
        answered += thread.is_alive()
        time.sleep(0.2)
    thread.join(5)
    # Held behind the waiting client, a reply would come only after the repository's time-out (30 s).
    check(answered >= 5 and slowest < 10, "another client's version replies keep coming meanwhile (%d, slowest %.3f s)"
          % (answered, slowest))
    first = holder.get("first", {})
    check(members(first) == {"action": "serverlist", "result": True} and holder.get("seconds", 99) > 25,
          "a repository that never answers: reply after the time-out, without games (%.1f s) %s"
          % (holder.get("seconds", -1), first))
    check(holder.get("second", {}).get("command") == "version", "and the waiting client's next reply follows it")
    waiting.close()
    other.close()
    stand_in.send({"reset": True})


def installs(program, scratch):
    print("-- installs", flush=True)
    data = program.data
    maze = os.path.join(data, "http", "games", "maze")
    first = [("index.html", "<html>maze one</html>"), ("js/game.js", "var level = 1;"), ("version.txt", "1.0")]
    archive = make_zip(scratch, "maze1.zip", first)
    reply = install(scratch, "Maze", base64.b64encode(archive))
    check(members(reply) == {"action": "install", "result": True}, "install of Maze: %s" % reply)
    for name, content in first:
        with open(os.path.join(maze, name), "rb") as f:
            check(f.read() == content.encode(), "%s landed in http/games/maze byte for byte" % name)
    check(curl_bytes("/games/maze/index.html") == first[0][1].encode(), "the HTTP server serves /games/maze/index.html")

    second = [("index.html", "<html>maze two</html>"), ("version.txt", "2.0"), ("img/a.bin", "@" + MAKE_ZIP)]
    archive = make_zip(scratch, "maze2.zip", second)
    wrapped = base64.encodebytes(archive)  # line breaks every 76 characters
    check(install(scratch, "maze", wrapped, action="update").get("result") is True, "a second install (wrapped Base64)")
    with open(os.path.join(maze, "index.html"), "rb") as f:
        check(f.read() == b"<html>maze two</html>", "replaced index.html")
    with open(os.path.join(maze, "img", "a.bin"), "rb") as f, open(MAKE_ZIP, "rb") as source:
        check(f.read() == source.read(), "added img/a.bin")
    check(curl("/gamemanage?action=list").get("games") == [{"name": "maze", "version": "2.0", "resversion": ""}],
          "list shows maze 2.0")
    check(os.listdir(os.path.join(data, "http", "games")) == ["maze"], "no staging or backup folder is left")

    canary = os.path.join(data, "canary.txt")
    with open(canary, "w") as f:
        f.write("canary")
    games = os.path.join(data, "http", "games")
    outside_before = snapshot(program.home, skip=os.path.abspath(games))
    games_before = snapshot(games)
    bad_bodies = [
        ("not Base64", b"this is *not* base64!"),
        ("not a zip", base64.b64encode(b"just some bytes, no archive")),
        ("an entry ../evil", base64.b64encode(make_zip(scratch, "evil.zip", [("ok.txt", "x"), ("../evil", "bad")]))),
        ("an entry /abs", base64.b64encode(make_zip(scratch, "abs.zip", [("ok.txt", "x"), (canary, "bad")]))),
        ("a link entry", base64.b64encode(link_zip())),
        ("an empty archive", base64.b64encode(empty_zip())),
    ]
    for what, body in bad_bodies:
        reply = install(scratch, "maze", body)
        check(reply.get("result") is False and reply.get("error"), "%s: refused with an error: %s" % (what, reply))
    for what, game in [("../x", "..%2Fx"), ("a/b", "a%2Fb"), (".hidden", ".hidden"), ("empty", ""), ("a\\b", "a%5Cb")]:
        reply = install(scratch, game, base64.b64encode(make_zip(scratch, "ok.zip", [("index.html", "x")])))
        check(members(reply) == {"action": "install", "error": "Game name not allowed", "result": False},
              "game name %s refused: %s" % (what, reply))
    with open(canary) as f:
        check(f.read() == "canary", "the canary outside is unchanged")
    check(snapshot(program.home, skip=os.path.abspath(games)) == outside_before, "nothing new or changed outside the games folder")
    check(snapshot(games) == games_before, "the games folder and the earlier maze are intact")


def main():
    folder = Scratch("tavlix-games-")
    scratch = folder.path
    stand_in = ServicesStandIn(os.path.join(scratch, "requests.jsonl"))
    program = Program(sys.argv[1], environment={"TAVLIX_REPOSITORY_HOST": "http://127.0.0.1:%d" % stand_in.port})
    stopped = False
    try:
        check(wait_for(api_listening, 60) is not None, "the API listens")
        local_games(program)
        server_list(stand_in)
        installs(program, scratch)
        stand_in.stop()
        stopped = True
        down = curl("/gamemanage?action=serverlist")
        check(members(down) == {"action": "serverlist", "result": True}, "a repository that is down: no games: %s" % down)
    finally:
        program.cleanup()
        if not stopped:
            stand_in.stop()
        folder.remove()
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
