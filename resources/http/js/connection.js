// The page's state and its WebSocket to the program's command server (port 1336 of the host the
// page came from). One set of timers for the page's life: reconnections never add more.
window.Tavlix = {
    state: {
        currentDevice: "",
        sampleRate: 125,
        millimetre: 5.27,
        serviceBase: ((window.TavlixConfig || {}).serviceBase || "").trim()
    }
};

(function (T) {
    var SilenceLimitMs = 3000;
    var WatchPeriodMs = 5000;
    var socket = null;
    var connected = false;
    var lastMessage = 0;
    var handlers = {};
    // Per command: replies still to come on this socket, and how many of them to drop. The
    // program answers one socket's commands in order.
    var awaited = {};
    var dropped = {};

    T.on = function (command, handler) { handlers[command] = handler; };
    T.isConnected = function () { return connected; };

    function commandName(message) {
        var text = typeof message === "string" ? message : String(message.command || "");
        return text.split("?")[0].toLowerCase();
    }

    // Texts go as they are, objects as JSON; nothing is sent while the socket is not open.
    T.send = function (message) {
        if (!socket || socket.readyState !== WebSocket.OPEN)
            return;
        socket.send(typeof message === "string" ? message : JSON.stringify(message));
        var name = commandName(message);
        awaited[name] = (awaited[name] || 0) + 1;
    };

    // The replies to these commands asked so far are dropped when they come: what they report
    // is older than what the page has just changed (a new search empties the list).
    T.dropRepliesOnTheirWay = function (commands) {
        commands.forEach(function (name) { dropped[name] = awaited[name] || 0; });
    };

    function receive(event) {
        lastMessage = Date.now();
        var reply;
        try {
            reply = JSON.parse(event.data);
        } catch (error) {
            return;
        }
        if (!reply || typeof reply.command !== "string")
            return;
        var name = reply.command.toLowerCase();
        if (awaited[name] > 0)
            awaited[name]--;
        if (dropped[name] > 0) {
            dropped[name]--;
            return;
        }
        var handler = handlers[name];
        if (handler)
            handler(reply);
    }

    function greet() {
        connected = true;
        T.send("currentdeviceinfo");
        T.send("listdevices");
        T.send("enabledatagrabmode");
        T.send("controloptions");
        // The JSON form carries the address whole, "&", "=", "?" and "#" included.
        T.send({ command: "setSettings", key: "SynaptiqonServer", value: T.state.serviceBase });
        T.send("version");
    }

    function open() {
        var host = location.hostname || "127.0.0.1";
        if (host.indexOf(":") >= 0 && host.charAt(0) !== "[")
            host = "[" + host + "]";
        lastMessage = Date.now();
        awaited = {};
        dropped = {};
        try {
            socket = new WebSocket("ws://" + host + ":1336/");
        } catch (error) {
            socket = null;
            return;
        }
        socket.onopen = greet;
        socket.onmessage = receive;
        socket.onclose = function () { connected = false; };
    }

    function reconnectWhenSilent() {
        if (Date.now() - lastMessage <= SilenceLimitMs)
            return;
        connected = false;
        if (socket) {
            socket.onopen = socket.onmessage = socket.onclose = null;
            socket.close();
        }
        open();
    }

    T.connect = function () {
        open();
        setInterval(reconnectWhenSilent, WatchPeriodMs);
        setInterval(function () { T.send("currentdeviceinfo"); }, 1000);
        setInterval(function () {
            if (!T.state.currentDevice)
                return;
            if (T.signal.visible())
                T.send("grabfiltereddata");
            T.send("bci");
        }, 100);
    };
})(window.Tavlix);
