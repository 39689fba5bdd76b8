// The indicator table: one row per control value of a "bci" reply, in the control's colour.
(function (T) {
    var Labels = { meditation: "Медитация", concentration: "Концентрация" };
    var controls = {};

    T.on("controloptions", function (reply) {
        controls = {};
        (Array.isArray(reply.controls) ? reply.controls : []).forEach(function (control) {
            if (control && typeof control.name === "string")
                controls[control.name] = control;
        });
    });

    // Without a current device no "bci" is asked for: the rows of the device that ran (before a
    // restart of the program, say) would stay on screen as if they were its current values.
    T.clearIndicators = function () { $("#indicatorTable tbody").empty(); };

    T.on("bci", function (reply) {
        if (!$("#sub-rhythms").is(":visible"))
            return;
        var body = $("#indicatorTable tbody").empty();
        Object.keys(reply).forEach(function (key) {
            if (!Object.prototype.hasOwnProperty.call(controls, key))
                return;
            var value = Math.floor(Math.min(100, Math.max(-1, Number(reply[key]))));
            var row = $("<tr></tr>").css("color", String(controls[key].color || ""));
            row.append($("<td class='label'></td>").text(Labels[key] || key));
            row.append($("<td class='value'></td>").text((isNaN(value) ? -1 : value) + "%"));
            body.append(row);
        });
    });
})(window.Tavlix);
