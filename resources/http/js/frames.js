// Pages of the maker's web service in frames. Without a service base no frame is loaded and no
// frame message counts; otherwise only messages from exactly the service's origin count.
(function (T) {
    var Paths = { profile: "profile.php?tavlix", account: "account.php?tavlix", games: "?tavlix", logout: "?logout" };
    var base = null;

    function serviceBase() {
        if (base === null) {
            try {
                base = T.state.serviceBase ? new URL(T.state.serviceBase) : "";
                if (base && base.protocol !== "http:" && base.protocol !== "https:")
                    base = "";
            } catch (error) {
                base = "";
            }
        }
        return base;
    }

    // Shows the frame once it has loaded; the loading picture stays behind it until then.
    T.loadFrame = function (page, name) {
        var frames = $("#page-" + page + " .frames");
        frames.find("iframe").hide();
        if (!serviceBase()) {
            frames.find(".frameLoading").hide();
            frames.find(".serviceNotice").show();
            return;
        }
        frames.find(".serviceNotice").hide();
        frames.find(".frameLoading").show();
        var frame = frames.find("iframe[data-frame='" + name + "']");
        frame.off("load").on("load", function () {
            frame.show();
            frames.find(".frameLoading").hide();
        });
        frame.attr("src", new URL(Paths[name], serviceBase()).href);
        $("#cabinetMenu .frameButton").removeClass("selected").filter("[data-frame='" + name + "']").addClass("selected");
    };

    function showMenuButton(shown) {
        $("#menuButton").toggle(shown && !T.noBurger);
        T.closeMenu();
    }

    window.addEventListener("message", function (event) {
        if (!serviceBase() || event.origin !== serviceBase().origin || typeof event.data !== "string")
            return;
        var text = event.data;
        if (text.indexOf("USERis") === 0) {
            $("#page-cabinet").toggleClass("patient", text.substring(6) === "patient");
        } else if (text === "USERloggedIN") {
            T.showPage("cabinet");
        } else if (text === "GameStarted") {
            showMenuButton(false);
        } else {
            showMenuButton(true);
        }
    });
})(window.Tavlix);
