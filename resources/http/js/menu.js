// Pages, the side menu, the version label and the messages for the main window.
(function (T) {
    var DefaultFrames = { cabinet: "profile", games: "games", logout: "logout" };
    var SwipeLengthPx = 200;
    var hostMessages = [];

    T.noBurger = new URLSearchParams(location.search).get("mode") === "noburger";

    // A closed menu keeps no keyboard focus.
    T.closeMenu = function () {
        var menu = $("#sideMenu");
        if (menu.has(document.activeElement).length)
            document.activeElement.blur();
        menu.removeClass("open");
    };

    var shown = { page: "", sub: "" };

    // A page change the user asks for stops a running record; the automatic switch to the signal
    // view when a device starts does not, and neither does a click on the page already shown.
    T.showPage = function (page, sub, automatic) {
        if (page === "device" && !sub)
            sub = T.state.currentDevice ? "rhythms" : "search";
        var change = page !== shown.page || (sub || "") !== shown.sub;
        shown = { page: page, sub: sub || "" };
        if (T.isConnected() && !automatic && change)
            T.send("stopRecord");
        $(".page").hide();
        $("#page-" + page).show();
        if (sub && page === "device") {
            $("#page-device .subPage").hide();
            $("#sub-" + sub).show();
        }
        $(".bigButton").removeClass("selected");
        if (page === "device")
            $(".bigButton[data-sub='" + sub + "']").addClass("selected");
        $(".menuItem").removeClass("selected").filter("[data-page='" + page + "']").addClass("selected");
        if (DefaultFrames[page])
            T.loadFrame(page, sub || DefaultFrames[page]);
        if (sub === "data")
            T.signal.resize();
        T.closeMenu();
    };

    T.queueHostMessage = function (text) { hostMessages.push(text); };

    function versionText(text) {
        var v = Number(String(text).trim());
        if (!/^\d+$/.test(String(text).trim()) || !isFinite(v))
            return "";
        return "UI v." + Math.floor(v / 1000000) / 100 + "." + Math.floor((v % 1000000) / 1000) + "." + v % 1000;
    }

    T.showVersion = function () {
        fetch("version.txt")
            .then(function (reply) { return reply.ok ? reply.text() : ""; })
            .then(function (text) { $("#version").text(versionText(text)); })
            .catch(function () {});
    };

    T.initMenu = function () {
        $("body").toggleClass("noBurger", T.noBurger);
        $("#menuButton").on("click", function () { $("#sideMenu").toggleClass("open"); });
        $("#swipeButton").on("click", function () { T.queueHostMessage("swipeLeft"); });
        $(".bigButton").on("click", function () { T.showPage("device", $(this).data("sub")); });
        $(".menuItem[data-page]").on("click", function () { T.showPage($(this).data("page")); });
        $(".frameButton").on("click", function () { T.showPage("cabinet", $(this).data("frame")); });
        $("#closeButton").on("click", function () { T.send("close"); });
        $("#searchLink").on("click", function (event) {
            event.preventDefault();
            T.startSearch();
        });
        var swipe = new Hammer(document.body);
        swipe.get("pan").set({ direction: Hammer.DIRECTION_HORIZONTAL });
        swipe.on("panend", function (event) {
            if (event.deltaX < -SwipeLengthPx && Math.abs(event.deltaX) > Math.abs(event.deltaY))
                T.queueHostMessage("swipeLeft");
        });
    };

    // Called by the main window: the waiting messages, and the list starts again empty.
    window.grabMessages = function () {
        var messages = hostMessages;
        hostMessages = [];
        return messages;
    };
})(window.Tavlix);
