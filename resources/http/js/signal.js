// The signal view: three stacked canvases (grid, traces, cursor) sized in device pixels, drawn in
// page pixels through the pixel-ratio transform. Traces sweep from left to right at the device's
// sample rate and wrap round at the right edge.
(function (T) {
    var TraceColours = ["#2470b6", "#339bc1", "#19a47b", "#19a47b"];
    var CursorColour = "#ff001c";
    var DisplayNames = { F3: "Лоб слева (F3)", F4: "Лоб справа (F4)", T3: "Висок слева (T3)",
                         T4: "Висок справа (T4)", O1: "Затылок слева (O1)", O2: "Затылок справа (O2)" };
    var layers = {};
    var size = { width: 0, height: 0 };
    var verticalScale = 10;    // microvolts per millimetre
    var horizontalScale = 20;  // millimetres per second
    var channelNames = [];
    var sweepX = 0;
    var lastY = [];
    // The names (or the device) changed while the view was hidden, where nothing can be drawn: the
    // next resize redraws the grid and the names even at an unchanged size.
    var namesPending = false;

    function context(name) { return layers[name].getContext("2d"); }

    function clearLayer(name) {
        context(name).clearRect(0, 0, size.width, size.height);
    }

    function restartSweep() {
        sweepX = 0;
        lastY = [];
        clearLayer("traces");
        clearLayer("cursor");
    }

    function twoDigits(n) { return (n < 10 ? "0" : "") + n; }

    function timeText(second) {
        var text = twoDigits(Math.floor(second / 60) % 60) + ":" + twoDigits(second % 60);
        return second >= 3600 ? twoDigits(Math.floor(second / 3600)) + ":" + text : text;
    }

    function line(ctx, x1, y1, x2, y2) {
        ctx.beginPath();
        ctx.moveTo(x1, y1);
        ctx.lineTo(x2, y2);
        ctx.stroke();
    }

    function paintGrid() {
        var ctx = context("grid");
        var mm = T.state.millimetre;
        var w = size.width, h = size.height;
        ctx.fillStyle = "#ffffff";
        ctx.fillRect(0, 0, w, h);
        ctx.lineWidth = 1;
        ctx.strokeStyle = "#dfe6ec";
        for (var step = 0; step * 5 * mm <= Math.max(w, h); step++) {
            ctx.setLineDash(step % 2 ? [3, 3] : []);
            var at = Math.round(step * 5 * mm) + 0.5;
            line(ctx, at, 0, at, h);
            line(ctx, 0, at, w, at);
        }
        ctx.setLineDash([]);
        ctx.strokeStyle = "#9fb3c4";
        var second = horizontalScale * mm;
        for (var s = 0; s * second < w; s++) {
            var x = Math.round(s * second) + 0.5;
            line(ctx, x, 0, x, h);
        }
        placeLabels(second);
    }

    // The channel names and the seconds' times sit above every layer, on light plates, so no trace
    // covers them.
    function placeLabels(second) {
        var box = $("#gridLabels").empty();
        var band = size.height / Math.max(1, channelNames.length);
        channelNames.forEach(function (name, i) {
            box.append($("<span class='channelName'></span>").text(name).css("top", Math.round(i * band + 4) + "px"));
        });
        for (var s = 0; s * second < size.width; s++)
            box.append($("<span class='timeLabel'></span>").text(timeText(s)).css("left", Math.round(s * second) + 3 + "px"));
    }

    // Without force only a changed size, pixel ratio or millimetre redraws (and restarts the sweep).
    function resize(force) {
        var box = document.getElementById("signalView");
        var width = box.clientWidth, height = box.clientHeight;
        var ratio = window.devicePixelRatio || 1;
        var unchanged = width === size.width && height === size.height && ratio === size.ratio
            && T.state.millimetre === size.millimetre;
        if (!width || !height || (force !== true && unchanged && !namesPending))
            return;
        namesPending = false;
        size = { width: width, height: height, ratio: ratio, millimetre: T.state.millimetre };
        Object.keys(layers).forEach(function (name) {
            var canvas = layers[name];
            canvas.width = Math.round(width * ratio);
            canvas.height = Math.round(height * ratio);
            canvas.style.width = width + "px";
            canvas.style.height = height + "px";
            context(name).setTransform(ratio, 0, 0, ratio, 0, 0);
        });
        restartSweep();
        paintGrid();
    }

    // Clears the strip the next samples go to (and a small gap ahead), wrapping at the right edge.
    function clearAhead(from, length) {
        var ctx = context("traces");
        var end = from + length + 2 * T.state.millimetre;
        ctx.clearRect(from + 1, 0, end - from, size.height);
        if (end > size.width)
            ctx.clearRect(0, 0, end - size.width, size.height);
    }

    function drawCursor() {
        var ctx = context("cursor");
        ctx.clearRect(0, 0, size.width, size.height);
        ctx.strokeStyle = CursorColour;
        ctx.lineWidth = 2;
        line(ctx, sweepX, 0, sweepX, size.height);
    }

    function drawSamples(data) {
        var channels = data.length;
        var samples = Math.max.apply(null, data.map(function (c) { return Array.isArray(c) ? c.length : 0; }));
        if (!samples || !size.width)
            return;
        var mm = T.state.millimetre;
        var step = horizontalScale * mm / T.state.sampleRate;
        var band = size.height / channels;
        var ctx = context("traces");
        clearAhead(sweepX, samples * step);
        ctx.lineWidth = 1;
        ctx.lineJoin = "round";  // mitred corners of steep peaks would overshoot the samples
        var endX = sweepX;
        for (var c = 0; c < channels; c++) {
            var values = Array.isArray(data[c]) ? data[c] : [];
            var middle = band * (c + 0.5);
            var x = sweepX;
            var y = lastY[c];
            ctx.strokeStyle = TraceColours[c % TraceColours.length];
            ctx.beginPath();
            if (y !== undefined)
                ctx.moveTo(x, y);
            for (var k = 0; k < values.length; k++) {
                var next = x + step;
                if (next > size.width) {
                    x -= size.width;
                    next -= size.width;
                    if (y !== undefined)
                        ctx.moveTo(x, y);
                }
                y = middle - Number(values[k]) * mm / verticalScale;
                if (lastY[c] === undefined && k === 0)
                    ctx.moveTo(next, y);
                else
                    ctx.lineTo(next, y);
                x = next;
            }
            ctx.stroke();
            lastY[c] = y;
            if (c === 0 || values.length === samples)
                endX = x;
        }
        sweepX = endX;
        drawCursor();
    }

    T.signal = {
        visible: function () { return $("#sub-data").is(":visible"); },
        setSampleRate: function (rate) { T.state.sampleRate = rate; },
        resize: resize,
        deviceStarted: function (names) {
            channelNames = names.map(function (name) { return DisplayNames[name] || name; });
            namesPending = true;
            resize(true);
        },
        setMillimetre: function (mm) {
            T.state.millimetre = mm;
            resize();
        },
        setVerticalScale: function (scale) {
            verticalScale = scale;
            restartSweep();
        },
        setHorizontalScale: function (scale) {
            horizontalScale = scale;
            restartSweep();
            paintGrid();
        },
        init: function () {
            layers = { grid: document.getElementById("gridLayer"), traces: document.getElementById("traceLayer"),
                       cursor: document.getElementById("cursorLayer") };
            // The selectors sit at the bottom of the page, which never scrolls: their lists open
            // upwards, and downwards only where there is no room above.
            var opensUpwards = { position: { my: "left bottom", at: "left top", collision: "flip" } };
            $("#verticalScale").selectmenu(opensUpwards).on("selectmenuchange", function () {
                T.signal.setVerticalScale(Number(this.value));
            });
            $("#horizontalScale").selectmenu(opensUpwards).on("selectmenuchange", function () {
                T.signal.setHorizontalScale(Number(this.value));
            });
            $(window).on("resize", resize);
        }
    };

    T.on("grabfiltereddata", function (reply) {
        if (Array.isArray(reply.data) && reply.data.length > 0 && T.signal.visible())
            drawSamples(reply.data);
    });

    T.on("screeninfo", function (reply) {
        var screen = Array.isArray(reply.screens) ? reply.screens[0] : null;
        if (screen && Number(screen.dpmm) > 0)
            T.signal.setMillimetre(Number(screen.dpmm));
    });
})(window.Tavlix);
