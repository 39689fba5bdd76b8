// Shows the installed interface version.
fetch("version.txt")
    .then(function (reply) { return reply.ok ? reply.text() : ""; })
    .then(function (text) { document.getElementById("version").textContent = text.trim(); })
    .catch(function () {});
