// Shared pieces of the web interface's browser tests: Debian's Chromium driven by the pinned
// playwright-core (TAVLIX_BROWSER_MODULES), a check list, the page's files served from a folder,
// and a stand-in of the program's WebSocket command server.
const fs = require("fs");
const path = require("path");
const { chromium } = require(path.join(process.env.TAVLIX_BROWSER_MODULES, "playwright-core"));

const PAGE = "http://127.0.0.1:4336/";
const SOCKET = "ws://127.0.0.1:1336/";
const results = { failed: 0 };

function check(ok, text) {
  console.log((ok ? "ok   " : "FAIL ") + text);
  if (!ok) results.failed++;
  return ok;
}

async function launch() {
  const args = process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [];
  return chromium.launch({ executablePath: "/usr/bin/chromium", args });
}

const TYPES = { ".html": "text/html; charset=UTF-8", ".js": "application/javascript", ".css": "text/css",
                ".png": "image/png", ".woff2": "font/woff2", ".txt": "text/plain" };

// Serves the folder's files on 127.0.0.1:4336, where the program serves the page (a real loopback
// server: Chromium lets a page on a loopback address, and only there, frame another loopback service).
function serveFolder(folder) {
  const http = require("http");
  const server = http.createServer((request, reply) => {
    const relative = decodeURIComponent(new URL(request.url, PAGE).pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(folder, relative);
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      reply.writeHead(404, { "Content-Type": "text/plain" });
      return reply.end("not found");
    }
    reply.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    reply.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(4336, "127.0.0.1", () => resolve(server)));
}

// The command name of a message in either text form of the command server ("name?key=value" or JSON).
function commandOf(message) {
  const text = String(message);
  if (text.startsWith("{")) {
    try { return String(JSON.parse(text).command || "").toLowerCase(); } catch (error) { return ""; }
  }
  return text.split("?")[0].toLowerCase();
}

// A stand-in command server: answers each command with replies[command] (no answer when absent),
// keeps every message received and counts the connections.
async function standIn(page) {
  const server = { replies: {}, messages: [], connections: 0, open: [] };
  await page.routeWebSocket(SOCKET, (socket) => {
    server.connections++;
    server.open.push(socket);
    socket.onMessage((message) => {
      const command = commandOf(message);
      server.messages.push({ at: Date.now(), command, text: String(message) });
      const reply = server.replies[command];
      if (reply)
        socket.send(JSON.stringify(Object.assign({ command, result: true }, typeof reply === "function" ? reply() : reply)));
    });
    socket.onClose(() => { server.open = server.open.filter((s) => s !== socket); });
  });
  server.sent = (command) => server.messages.filter((m) => m.command === command);
  return server;
}

// Rows of the traces canvas that hold a drawn pixel, per channel band: [first, last] or null; only
// in the columns [from, to) when given.
function traceSpans(page, channels, columns) {
  return page.evaluate(([count, range]) => {
    const canvas = document.getElementById("traceLayer");
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const band = canvas.height / count;
    const spans = [];
    for (let c = 0; c < count; c++) {
      let first = null, last = null;
      for (let y = Math.floor(c * band); y < Math.floor((c + 1) * band); y++)
        for (let x = range ? range[0] : 0; x < (range ? range[1] : canvas.width); x++)
          if (pixels[(y * canvas.width + x) * 4 + 3] > 100) {
            if (first === null) first = y;
            last = y;
            break;
          }
      spans.push(first === null ? null : [first, last]);
    }
    return spans;
  }, [channels, columns || null]);
}

// The red cursor's column (null when the cursor canvas is empty), the canvas width and the page's
// count of received samples (when the test counts them).
function cursorState(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("cursorLayer");
    const row = canvas.getContext("2d").getImageData(0, Math.floor(canvas.height / 2), canvas.width, 1).data;
    const columns = [];
    for (let x = 0; x < canvas.width; x++)
      if (row[x * 4 + 3] > 200 && row[x * 4] > 200)
        columns.push(x);
    return { x: columns.length ? (columns[0] + columns[columns.length - 1]) / 2 : null, width: canvas.width,
             samples: window.samplesReceived };
  });
}

// Runs the named cases [name, body, context options], each with a page of its own (the folder, when
// given, served as the page's origin); the process exits 1 when a check failed.
async function runCases(cases, setUp, folder) {
  const files = folder ? await serveFolder(fs.realpathSync(folder)) : null;
  const browser = await launch();
  try {
    for (const [name, body, options] of cases) {
      console.log("-- " + name);
      const context = await browser.newContext(Object.assign({ viewport: { width: 1200, height: 800 }, deviceScaleFactor: 1 },
                                                             options));
      const page = await context.newPage();
      try {
        await body(page, await setUp(page));
      } catch (error) {
        check(false, name + ": " + (error.stack || error));
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
    if (files)
      files.close();
  }
  console.log(results.failed ? results.failed + " check(s) failed" : "all checks passed");
  process.exit(results.failed ? 1 : 0);
}

module.exports = { PAGE, SOCKET, check, launch, serveFolder, standIn, commandOf, runCases, traceSpans, cursorState,
                   failed: () => results.failed };
