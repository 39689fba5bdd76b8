// Start of the page: menus and views, the connection, the device page and the version label.
(function (T) {
    T.on("version", function (reply) {
        if (reply.version !== undefined) {
            T.send("screeninfo");
            T.send("getAllSettings");
        }
    });

    $(function () {
        T.initMenu();
        T.signal.init();
        T.connect();
        T.showPage("device", undefined, true);
        T.showVersion();
    });
})(window.Tavlix);
