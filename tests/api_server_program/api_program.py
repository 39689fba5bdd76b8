#!/usr/bin/env python3
"""The API of the running program as its clients see it: HTTP with http.client and curl,
WebSocket with websocket-client, the settings file read with xml.etree.

Usage: api_program.py <Tavlix executable>   (under xvfb-run, in a network namespace of its own)"""

import http.client
import json
import os
import socket
import subprocess
import sys
import urllib.parse
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "startup"))
from startup_scenarios import Program, check, failures, passes, port_open, wait_for  # noqa: E402

HTTP_PORT = 4336
WS_PORT = 1336
CORS = {"access-control-allow-origin": "*", "access-control-allow-headers": "*",
        "access-control-allow-methods": "POST, GET, OPTIONS, DELETE"}
UNSUPPORTED = "Unsupported command '%s'. Please use 'help' command to see the list of supported commands"


def request(method, path, body=None, headers=None, connection=None):
    own = connection is None
    connection = connection or http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=15)
    connection.request(method, path, body=body, headers=headers or {})
    response = connection.getresponse()
    data = response.read()
    if own:
        connection.close()
    return response, data


def get_json(path, **kwargs):
    response, data = request("GET", path, **kwargs)
    return json.loads(data.decode("utf-8"))


def ws_connect(**options):
    return websocket.create_connection("ws://127.0.0.1:%d/" % WS_PORT, timeout=15, **options)


def ws_call(client, message):
    client.send(message)
    return json.loads(client.recv())


def service_address_set(set_call, expected):
    """The reply of set_call and the SynaptiqonServer setting read after it. The program's own web
    page sets that setting to its service base once, when it connects, which may fall between a
    set and the get after it: the set is then made once more."""
    for attempt in range(2):
        reply = set_call()
        value = get_json("/getsettings?key=SynaptiqonServer").get("value")
        if value == expected:
            break
    return reply, value


def http_road(program):
    print("-- HTTP request road", flush=True)
    response, data = request("GET", "/")
    check(response.status == 200 and response.getheader("Content-Type") == "text/html; charset=UTF-8",
          "GET / serves index.html as text/html; charset=UTF-8")
    with open(os.path.join(program.data, "http", "index.html"), "rb") as f:
        check(data == f.read(), "and its bytes are the web folder's index.html")
    check(all(response.getheader(k) == v for k, v in CORS.items()), "a static file carries the three CORS headers")

    hello = get_json("/hello")
    check(hello.get("hello") == "there" and hello.get("result") is True and hello.get("command") == "hello"
          and hello.get("error") == UNSUPPORTED % "hello", "/hello answers there, with the command step's members")
    for path in ("/api", "/API/anything"):
        response, data = request("GET", path)
        check(response.getheader("Content-Type") == "text/html; charset=UTF-8" and b"<cmd" in data
              and b"KorvantisPro API" in data, "%s serves the reference page" % path)
    _, pretty = request("GET", "/version?pretty")
    _, compact = request("GET", "/version?Pretty")
    check(b'\n    "' in pretty and b"\n" not in compact.strip(), "?pretty indents, ?Pretty does not")
    missing = get_json("/nosuch.txt")
    check(missing == {**missing, "result": False, "command": "nosuch.txt", "error": UNSUPPORTED % "nosuch.txt"},
          "a missing file gets the JSON reply with the unsupported-command error")
    response, data = request("GET", "/Version")
    reply = json.loads(data)
    check(response.getheader("Content-Type") == "text/json; charset=UTF-8" and reply["command"] == "version"
          and all(response.getheader(k) == v for k, v in CORS.items()), "a command reply is text/json with CORS headers")

    # The argument map of the HTTP road, seen through a text setting.
    rows = [("value=1+2", "1+2"), ("value=%41%20b", "A b"), ("value=b=c", "b=c"), ("value=1&value=2", "2"),
            ("value", ""), ("&&value=x&", "x"), ("value=kept%20", "kept ")]
    for query, expected in rows:
        set_reply, value = service_address_set(lambda: get_json("/setsettings?key=SynaptiqonServer&" + query), expected)
        check(set_reply.get("result") is True and value == expected, "query %r gives %r (%r)" % (query, expected, value))
    request("GET", "/setsettings?key=SynaptiqonServer&value=")

    response, data = request("OPTIONS", "/setsettings?key=SynaptiqonServer&value=preflight")
    check(response.status == 200 and data == b"" and all(response.getheader(k) == v for k, v in CORS.items()),
          "OPTIONS answers 200, empty, with the CORS headers")
    check(get_json("/getsettings?key=SynaptiqonServer").get("value") == "", "and runs nothing")

    reply = get_json("/version", headers={"Host": "evil.example:4336"})
    response, _ = request("GET", "/version", headers={"Host": "evil.example:4336"})
    check(response.status == 403 and "evil.example" in reply.get("error", ""), "a foreign Host gets 403 naming it")
    for host in ("localhost:4336", "127.0.0.1", "[::1]:4336"):
        response, _ = request("GET", "/version", headers={"Host": host})
        check(response.status == 200, "Host %s is served" % host)
    duplicate_hosts(exposed=False)
    curl = subprocess.run(["curl", "-s", "--data-binary", "text=fromcurl", "http://127.0.0.1:%d/addlogitem" % HTTP_PORT],
                          capture_output=True, text=True)
    check(json.loads(curl.stdout or "{}").get("command") == "addlogitem", "curl's POST reaches the command")


def raw_request(head):
    """The status and the JSON body of a request written byte for byte on a socket of its own."""
    with socket.create_connection(("127.0.0.1", HTTP_PORT), timeout=15) as connection:
        connection.sendall(head.encode("latin-1"))
        data = b""
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            data += chunk
            headers, _, body = data.partition(b"\r\n\r\n")
            length = [int(line.split(b":")[1]) for line in headers.split(b"\r\n") if line.lower().startswith(b"content-length:")]
            if length and len(body) >= length[0]:
                break
    status = int(data.split(b" ", 2)[1])
    body = data.partition(b"\r\n\r\n")[2]
    return status, json.loads(body) if body.startswith(b"{") else {}


def duplicate_hosts(exposed):
    """Two Host headers: served only when they name the same host, whichever the API's exposure."""
    served = 200
    for hosts, status in [(("127.0.0.1:4336", "evil.example"), 400), (("evil.example", "127.0.0.1:4336"), 400),
                          (("localhost:4336", "[::1]:4336"), 400), (("127.0.0.1:4336", "127.0.0.1:4336"), served),
                          (("localhost:4336", "LOCALHOST:4336"), served)]:
        head = "GET /version HTTP/1.1\r\n" + "".join("Host: %s\r\n" % h for h in hosts) + "Connection: close\r\n\r\n"
        got, reply = raw_request(head)
        told = status == served or ("more than one host" in reply.get("error", "") and reply.get("result") is False)
        check(got == status and told, "Host headers %s get %d%s (%d %s)"
              % (" and ".join(hosts), status, " when the API is open to every interface" if exposed else "",
                 got, reply.get("error", "")))


def websocket_road(program):
    print("-- WebSocket", flush=True)
    client = ws_connect()
    version = ws_call(client, "version")
    check(version.get("port") == HTTP_PORT and version.get("locale") in ("ru_RU", "en_US")
          and version.get("result") is True, "version over WebSocket gives the HTTP port and the language")
    check(get_json("/version").get("port") == HTTP_PORT, "and over HTTP the same port")
    check(ws_call(client, '{"Command":"Version"}').get("command") == "version", '{"Command":"Version"} runs version')
    check(ws_call(client, '{"command":"getsettings","Key":"HPF"}').get("result") is True, "JSON keys are lower-cased")
    check(ws_call(client, "getsettings?Key=HPF").get("result") is False, "text keys keep their case")
    check(ws_call(client, '{"command":"setsettings","key":"HPF","value":3.5}').get("result") is True
          and get_json("/getsettings?key=HPF").get("value") == 3.5, "a JSON number arrives as its text")
    blank = ws_call(client, ' {"command":"version"}')
    check(blank.get("error") == UNSUPPORTED % ' {"command":"version"}', "a blank before the brace is a command name")
    bad = ws_call(client, "a?b?c")
    check(bad.get("error", "").startswith("The message holds more than one '?'") and bad.get("result") is False,
          "a?b?c says its second '?' cannot be read")
    nameless = ws_call(client, "?key=Language")
    check(nameless.get("error") == "Please specify a command (e.g. '{\"command\":\"listDevices\"}')", "?key=Language asks for a command")
    for message, name in (("setSettings?key=SynaptiqonServer&value=a ? b : c", "setsettings"), ("getsettings?key=x?", "getsettings")):
        reply = ws_call(client, message)
        check(reply.get("command") == name and reply.get("result") is False and "'?'" in reply.get("error", "")
              and "JSON" in reply.get("error", ""),
              "%r gets a reply of %s saying the second '?' could not be read (%s)" % (message, name, reply))
    reply, stored = service_address_set(
        lambda: ws_call(client, '{"command":"setsettings","key":"SynaptiqonServer","value":"a ? b : c"}'), "a ? b : c")
    check(reply.get("result") is True and stored == "a ? b : c",
          "the same value sent as JSON is set (%s; %r)" % (reply, stored))
    ws_call(client, "setsettings?key=SynaptiqonServer&value=")
    broken = ws_call(client, '{"command":')
    check("jsonError" in broken and broken.get("result") is False, "broken JSON gives jsonError")

    client.send("version")
    client.send("help")
    first, second = json.loads(client.recv()), json.loads(client.recv())
    check((first["command"], second["command"]) == ("version", "help"), "two messages are answered in order")
    client.send_binary(b"\x00\x01binary")
    opcode, data = client.recv_data()
    check(opcode == websocket.ABNF.OPCODE_BINARY and data == b"\x00\x01binary", "a binary message is echoed")

    other = ws_connect()
    big = ws_connect()
    try:
        # The server may close the socket before the whole message is sent.
        big.send("x" * 60_000_000)
        opcode, data = big.recv_data(control_frame=True)
        code = int.from_bytes(data[:2], "big") if opcode == websocket.ABNF.OPCODE_CLOSE else None
    except Exception:  # the server may drop the connection outright
        code = "dropped"
    check(code in (1009, "dropped"), "a 60 MB message closes its socket (%s)" % code)
    check(ws_call(other, "version").get("result") is True, "while another client keeps its replies")
    check(ws_call(client, "version").get("result") is True, "and so does the first")
    for c in (client, other):
        c.close()

    evil = websocket.WebSocket()
    evil.connect("ws://127.0.0.1:%d/" % WS_PORT, host="evil.example:1336", timeout=10)
    try:
        opcode, data = evil.recv_data(control_frame=True)
        code = int.from_bytes(data[:2], "big") if opcode == websocket.ABNF.OPCODE_CLOSE else opcode
    except Exception as error:
        code = repr(error)
    check(code == 1008, "a handshake naming a foreign host is closed with policy violation (%s)" % code)


class CommandElements(HTMLParser):
    """The cmd elements of the reference page: class name to attributes."""

    def __init__(self):
        super().__init__()
        self.found = {}
        self.current = None

    def handle_starttag(self, tag, attrs):
        if tag == "cmd":
            self.current = dict(attrs)

    def handle_data(self, data):
        if self.current is not None:
            self.found[data.strip()] = self.current
            self.current = None


def help_and_page():
    print("-- help and the reference page", flush=True)
    commands = get_json("/help")["commands"]
    names = [c["command"] for c in commands]
    check(names == sorted(names) and "help" in names and "version" in names, "help lists the commands sorted")
    check(not {"existingfiles", "usermanage", "gamemanage"} & set(names), "no secret command in help")
    _, page = request("GET", "/api")
    page = page.decode("utf-8")
    elements = CommandElements()
    elements.feed(page)
    by_name = {c["command"]: c for c in commands}
    shown = {name.lower() for name in elements.found}
    check(shown == set(by_name), "the page shows exactly the commands help lists")
    mismatches = []
    for class_name, attributes in elements.found.items():
        entry = by_name.get(class_name.lower(), {})
        def joined(key):
            return "|".join("%s - %s" % (a["name"], a["value"].replace('"', "'")) for a in entry.get(key, [])) or None
        expected = {"desc": entry.get("description", "").replace('"', "'") or None, "arg": joined("args"),
                    "returns": joined("returns")}
        if {k: attributes.get(k) for k in expected} != expected:
            mismatches.append(class_name)
    check(not mismatches, "every cmd's desc, arg and returns match help (%s)" % mismatches[:5])
    for name in ("Version", "GetSettings", "SetSettings"):
        check(">%s</cmd>" % name in page, "the page shows %s" % name)
    check("http://127.0.0.1:%d/" % HTTP_PORT in page and "$port" not in page and "$version" not in page,
          "the page names the HTTP base and keeps no placeholder")
    check("listens on 127.0.0.1" in page and "ApiListenOnAllInterfaces" in page and "across you local network" not in page,
          "the page says the API answers this computer only, and which setting opens it")
    browser = subprocess.run(["node", os.path.join(os.path.dirname(HERE), "browser", "run_in_chromium.js"),
                              os.path.join(HERE, "reference_page.js"), "http://127.0.0.1:%d/api" % HTTP_PORT],
                             capture_output=True, text=True, timeout=120)
    print(browser.stdout + browser.stderr[-2000:], end="", flush=True)
    check(browser.returncode == 0, "in Chromium, Run on version shows the reply")


def settings_commands(program):
    print("-- settings and the other miscellaneous commands", flush=True)
    check(get_json("/getsettings?key=hpf").get("result") is False, "getsettings needs the exact name")
    check(get_json("/setsettings?key=hpf&value=3").get("result") is True, "setsettings ignores case")
    check(get_json("/getsettings?key=HPF").get("value") == 3, "and the value reads back")
    saved = wait_for(lambda: ElementTree.parse(os.path.join(program.data, "Settings.xml")).getroot().findtext("HPF") == "3", 30)
    check(bool(saved), "Settings.xml holds HPF 3")
    check(get_json("/setsettings?key=IsEnabled&value=true&type=VirtualDevices").get("result") is True,
          "a virtual-device setting is set")
    virtual = wait_for(lambda: ElementTree.parse(os.path.join(program.data, "VirtualDevices.xml")).getroot()
                       .findtext("IsEnabled") == "true", 5)
    check(bool(virtual), "VirtualDevices.xml holds it")
    check(get_json("/getsettings?key=Hashed").get("result") is False, "the stored accounts are not readable")
    check(get_json("/setsettings?key=hashed&value=x").get("result") is False, "nor writable")
    # Any web page in a browser on this computer reaches these commands: none of them may open the
    # API to the network or replace the program's own files.
    exposure = get_json("/setsettings?key=apilistenonallinterfaces&value=true")
    check(exposure.get("result") is False and exposure.get("error") in (
        "This setting cannot be changed through the API", "Этот параметр нельзя изменить через API"),
        "setsettings refuses ApiListenOnAllInterfaces and says why")
    check(get_json("/getsettings?key=ApiListenOnAllInterfaces").get("value") is False, "which stays off")
    settings_before = open(os.path.join(program.data, "Settings.xml"), "rb").read()
    for target in ("path=Settings&extension=xml", "path=http/index&extension=html"):
        overwrite = get_json("/records?action=set&%s&data=x" % target)
        check(overwrite.get("result") is False
              and overwrite.get("error") == "The program's own files cannot be written through the API",
              "records set refuses the program's own file (%s)" % target)
    check(open(os.path.join(program.data, "Settings.xml"), "rb").read() == settings_before, "Settings.xml is unchanged")
    # Nor may a page have a recording from elsewhere on the disk played to it.
    edf_texts = ("The EDF player's file must lie inside the data folder when it is set through the API",
                 "Файл EDF-плеера, заданный через API, должен лежать в папке данных")
    for outside in ("../outside.edf", os.path.join(os.path.dirname(program.data.rstrip("/")), "outside.edf"), "/etc/hostname"):
        refused = get_json("/setsettings?type=VirtualDevices&key=EDFPath&value=%s" % urllib.parse.quote(outside, safe=""))
        check(refused.get("result") is False and refused.get("error") in edf_texts,
              "setsettings refuses the player's file outside the data folder (%s)" % outside)
    for inside in (os.path.join(program.data, "played.edf"), ""):
        accepted = get_json("/setsettings?type=VirtualDevices&key=EDFPath&value=%s" % urllib.parse.quote(inside, safe=""))
        check(accepted.get("result") is True, "and takes one inside it, or none (%r)" % inside)
    missing = get_json("/setsettings?key=HPF")
    check(missing.get("result") is False and missing.get("error") in ("Provide 'key' and 'value'", "Укажите 'key' и 'value'"),
          "setsettings without a value asks for both")
    logged = get_json("/addlogitem?text=marker")
    check(logged.get("result") is False and logged.get("error") == "No record is being written",
          "addlogitem without a record answers false and says why")
    check(get_json("/addlogitem").get("error") == "Provide 'text' parameter", "addlogitem without text asks for it")
    screens = get_json("/screeninfo").get("screens", [])
    check(len(screens) >= 1 and screens[0]["width"] == 1280 and screens[0]["height"] == 1024, "screeninfo gives the screen")
    everything = get_json("/getallsettings")
    check(any(s.get("name") == "HPF" for s in everything.get("settings", []))
          and isinstance(everything.get("virtualDeviceSettings"), list), "getallsettings gives both capability lists")
    check(isinstance(get_json("/controloptions").get("controls"), list), "controloptions gives the controls")


# What a client sends that the program refuses, and the reason the reply gives (HTTP, then the
# same text over WebSocket).
REFUSALS = [
    ("setsettings?key=DeviceDebug&value=maybe", "DeviceDebug takes true or false, not 'maybe'"),
    ("setsettings?key=LPF&value=abc", "LPF takes a number from 0 to 100, not 'abc'"),
    ("setsettings?key=LPF&value=nan", "LPF takes a number from 0 to 100, not 'nan'"),
    ("setsettings?key=HPFOrder&value=1.5", "HPFOrder takes a whole number from 1 to 8, not '1.5'"),
    ("setsettings?key=Language&value=de_DE", "Language takes one of en_US, ru_RU, not 'de_DE'"),
    ("setsettings?key=NoSuchSetting&value=1", "There is no setting named 'NoSuchSetting'"),
    ("setsettings?key=IsEnabled&value=1", "There is no setting named 'IsEnabled'"),
    ("setsettings?key=Hashed&value=x", "There is no setting named 'Hashed'"),
    ("setsettings?type=VirtualDevices&key=IsEnabled&value=perhaps", "IsEnabled takes true or false, not 'perhaps'"),
    ("getsettings?key=NoSuchSetting", "There is no setting named 'NoSuchSetting'"),
    ("getsettings?key=Hashed", "There is no setting named 'Hashed'"),
    ("getsettings", "Provide 'key'"),
    ("pauserecord", "Device is not connected"),
    ("records?action=get&path=no/such/record", "No file of the record was found"),
    ("records?action=get", "Provide the record's 'path'"),
    ("records?action=rename&path=x", "Unknown action 'rename': use 'files', 'get', 'delete' or 'set'"),
    ("records?action=set&path=x", "Provide the file's 'extension'"),
    ("records?action=delete&path=x&extension=exe", "None of the extensions is a kind of record file: edf, kvd, gamelog, log, kvx"),
]


def refusals_say_why():
    print("-- refusals answer false and say why", flush=True)
    values = {key: get_json("/getsettings?key=%s" % key).get("value") for key in ("DeviceDebug", "LPF", "HPFOrder", "Language")}
    client = ws_connect()
    try:
        for command, reason in REFUSALS:
            for transport, reply in (("HTTP", get_json("/" + command)), ("WebSocket", ws_call(client, command))):
                check(reply.get("result") is False and reply.get("error") == reason,
                      "%s %s: %r (%r)" % (transport, command, reason, reply.get("error")))
    finally:
        client.close()
    check({key: get_json("/getsettings?key=%s" % key).get("value") for key in values} == values,
          "no refused value was stored (%s)" % values)
    # A number beyond a setting's limits is taken at the nearest limit, and the reply says so.
    for command, stored in (("setsettings?key=HPFOrder&value=99999", 8), ("setsettings?key=hpforder&value=-3", 1),
                            ("setsettings?key=LPF&value=250", 100), ("setsettings?key=DeviceDebug&value=TRUE", True),
                            ("setsettings?key=Language&value=en_US", "en_US"), ("setsettings?key=HPFOrder&value=4", 4)):
        reply = get_json("/" + command)
        check(reply.get("result") is True and reply.get("value") == stored, "%s stores %r (%s)" % (command, stored, reply))
    check(get_json("/getsettings?key=HPFOrder").get("value") == 4, "getsettings reads what was stored")
    get_json("/setsettings?key=DeviceDebug&value=false")


def close_with_idle_client(program):
    print("-- close over HTTP", flush=True)
    idle = http.client.HTTPConnection("127.0.0.1", HTTP_PORT, timeout=15)
    request("GET", "/version", connection=idle)  # keeps its connection open
    reply = get_json("/close")
    check(reply.get("result") is True, "close answers")
    # The idle client never closes its connection: a program that waited for it would not end.
    code = program.finish(90)
    check(code == 0, "the program ends with 0 (%s)" % code)
    check(not port_open(HTTP_PORT) and not port_open(WS_PORT), "both ports are free afterwards")
    idle.close()


def all_interfaces(executable):
    print("-- the API opened to every interface", flush=True)
    settings = ("<?xml version=\"1.0\"?>\n<KorvantisSettings><ApiListenOnAllInterfaces>true</ApiListenOnAllInterfaces>"
                "</KorvantisSettings>\n")
    program = Program(executable, settings=settings)
    try:
        check(bool(wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 60)), "both ports listen")
        listening = subprocess.run(["ss", "-ltnH"], capture_output=True, text=True).stdout.split()
        for port in (HTTP_PORT, WS_PORT):
            check(any(w in listening for w in ("0.0.0.0:%d" % port, "*:%d" % port, "[::]:%d" % port)),
                  "port %d listens on every interface" % port)
        response, _ = request("GET", "/version", headers={"Host": "evil.example:4336"})
        check(response.status == 200, "any Host is served")
        evil = websocket.WebSocket()
        evil.connect("ws://127.0.0.1:%d/" % WS_PORT, host="evil.example:1336", timeout=10)
        check(ws_call(evil, "version").get("result") is True, "any handshake host is served")
        evil.close()
        duplicate_hosts(exposed=True)
        _, page = request("GET", "/api")
        check(b"across you local network" in page and b"ApiListenOnAllInterfaces is on" in page,
              "the page says the API is open to the local network")
        check(get_json("/close").get("result") is True and program.finish(90) == 0, "and it closes")
    finally:
        program.cleanup()


def close_over_websocket(executable):
    print("-- close over WebSocket", flush=True)
    program = Program(executable)
    try:
        check(bool(wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 60)), "both ports listen")
        client = ws_connect()
        check(ws_call(client, "version").get("result") is True, "a client is answered")
        client.send("close")
        try:
            reply = json.loads(client.recv())
        except Exception as error:  # the connection ended without the reply
            reply = {"exception": repr(error)}
        check(reply.get("command") == "close" and reply.get("result") is True, "close over WebSocket answers (%s)" % reply)
        check(program.finish(90) == 0, "and the program ends with 0")
        client.close()
    finally:
        program.cleanup()


def main():
    executable = sys.argv[1]
    program = Program(executable)
    try:
        up = wait_for(lambda: port_open(HTTP_PORT) and port_open(WS_PORT), 90)
        check(bool(up), "the program listens on %d and %d" % (HTTP_PORT, WS_PORT))
        if up:
            listening = subprocess.run(["ss", "-ltnH"], capture_output=True, text=True).stdout.split()
            check("127.0.0.1:%d" % HTTP_PORT in listening and "127.0.0.1:%d" % WS_PORT in listening,
                  "by default only on 127.0.0.1")
            wait_for(lambda: os.path.exists(os.path.join(program.data, "http", "index.html")), 30)
            http_road(program)
            websocket_road(program)
            help_and_page()
            settings_commands(program)
            refusals_say_why()
            close_with_idle_client(program)
    finally:
        if failures:
            print(program.output()[-4000:], flush=True)
        program.cleanup()
    all_interfaces(executable)
    close_over_websocket(executable)
    print("checks: %d passed, %d failed" % (len(passes), len(failures)), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
