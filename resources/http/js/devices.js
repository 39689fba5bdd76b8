// Device search and list, the start of a device, the quality chips and the battery. Every name
// comes from outside (advertised over the air, renamed over the API): it goes in as text only.
(function (T) {
    var ConnectTimeoutMs = 60000;
    var PictureFolder = "images/KorvantisDevices/";
    var GenericPicture = "device.png";
    var found = [];
    var connectTimer = null;
    var shownNames = [];  // the channel names the signal view was given

    function holdsAfterFirst(name, code) { return name.indexOf(code, 1) > 0; }

    // Only the five model pictures are named after the device; any other name gets the generic one,
    // so a device name never becomes part of a path.
    T.devicePicture = function (name) {
        var model = null;
        if (holdsAfterFirst(name, "6T") || holdsAfterFirst(name, "6R") || name.indexOf("Tavlix") >= 0
            || name.indexOf("Tav-lix") >= 0)
            model = "Korvantis-6T";
        else if (holdsAfterFirst(name, "8R"))
            model = "Korvantis-8R";
        else if (holdsAfterFirst(name, "8W"))
            model = "Korvantis-8W";
        else if (name.indexOf("Gran") >= 0)
            model = "Grannelbow";
        else if (holdsAfterFirst(name, "4R"))
            model = "Korvantis-4R";
        return PictureFolder + (model ? model + ".png" : GenericPicture);
    };

    function qualityColour(quality) {
        if (quality > 90)
            return "#8bcb25";
        return quality > 20 ? "#fbc125" : "#fd533d";
    }

    function addButton(name) {
        found.push(name);
        var button = $("<button class='deviceButton'></button>");
        button.append($("<span class='deviceName'></span>").text(name));
        button.append($("<img alt=''>").attr("src", T.devicePicture(name)));
        button.toggleClass("current", name === T.state.currentDevice);
        button.on("click", function () { startDevice(name); });
        $("#deviceList").append(button);
    }

    function startDevice(name) {
        if (T.state.currentDevice)
            return;
        $("#connectOverlay").show();
        T.send({ command: "StartDevice", sn: name });
        clearTimeout(connectTimer);
        connectTimer = setTimeout(function () {
            if (T.state.currentDevice)
                return;
            $("#connectOverlay").hide();
            // The devices come back below the error with the next list, so that one can be
            // picked again: the program may go on searching for the one that failed, and then
            // offers no search link.
            found = [];
            $("#deviceList").empty().append(
                "<div class='connectError'>ОШИБКА ПОДКЛЮЧЕНИЯ К УСТРОЙСТВУ<br/>ПОВТОРИТЕ ПОИСК</div>");
        }, ConnectTimeoutMs);
    }

    function showSearching(searching) {
        $("#searchLink").toggle(!searching);
        $("#searchingText").toggle(searching);
    }

    function showChips(names, qualities) {
        var chips = $("#chips").empty();
        names.forEach(function (name, i) {
            var chip = $("<span class='chip'></span>").text(String(name).split(" ")[0]);
            chips.append(chip.css("background-color", qualityColour(Number(qualities[i]))));
        });
    }

    function showBattery(level) {
        var percent = Math.max(0, Math.min(100, Number(level)));
        $("#battery").toggle(percent > 0);
        $("#batteryLevel").css("width", percent + "%");
        $("#batteryText").text(percent + "%");
    }

    function deviceReported(reply) {
        var names = Array.isArray(reply.currentChannelsNames) ? reply.currentChannelsNames.map(String) : [];
        showChips(names, Array.isArray(reply.quality) ? reply.quality : []);
        showBattery(reply.device.battery || 0);
        if (Number(reply.currentFrequency) > 0)
            T.signal.setSampleRate(Number(reply.currentFrequency));
        var first = !T.state.currentDevice;
        var switched = !first && T.state.currentDevice !== String(reply.device.name);
        T.state.currentDevice = String(reply.device.name);
        if (first) {
            clearTimeout(connectTimer);
            $("#connectOverlay").hide();
            T.showPage("device", "data", true);
        }
        // Another device started within a poll, or the channels were renamed: the names follow,
        // so that each stays beside its own trace.
        if (first || switched || names.join("\n") !== shownNames.join("\n")) {
            T.signal.deviceStarted(names);
            shownNames = names;
        }
        if (first || switched) {
            found = [];
            $("#deviceList").empty();
            addButton(T.state.currentDevice);
        }
    }

    T.on("currentdeviceinfo", function (reply) {
        if (reply.result === true && reply.device && typeof reply.device === "object") {
            deviceReported(reply);
        } else {
            $("#chips").empty();
            $("#battery").hide();
            T.clearIndicators();
            T.state.currentDevice = "";
            $("#deviceList .deviceButton").removeClass("current");
        }
        showSearching(reply.searching === true);
        T.send("listdevices");
    });

    // While a device runs the list shows its button alone.
    T.on("listdevices", function (reply) {
        if (T.state.currentDevice || !Array.isArray(reply.devices))
            return;
        reply.devices.forEach(function (device) {
            var name = device && device.name !== undefined ? String(device.name) : "";
            if (name && found.indexOf(name) < 0)
                addButton(name);
        });
    });

    T.startSearch = function () {
        // A list or a state asked for before the search would bring the old devices back.
        T.dropRepliesOnTheirWay(["currentdeviceinfo", "listdevices"]);
        T.state.currentDevice = "";
        found = [];
        $("#deviceList").empty();
        showSearching(true);
        T.send("startsearch");
    };
})(window.Tavlix);
