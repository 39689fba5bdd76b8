// The page on the running program with the signal generator, nothing stubbed: the program serves
// it on 127.0.0.1:4336 and answers on 1336. The test's own view of the program comes from its own
// WebSocket client (a blank page of the same browser) and from HTTP calls.
// Usage: node program_cases.js browse <data folder> <record name>   |   node program_cases.js close
const fs = require("fs");
const { PAGE, SOCKET, check, launch, traceSpans, cursorState } = require("./browser.js");

const [part, dataFolder, recordName] = process.argv.slice(2);
// How long a step that takes a moment on an idle machine may take on a loaded one; every wait ends
// as soon as what it waits for holds.
const LOADED_S = 300;
function rgb(hex) {
  const digits = hex.length === 4 ? hex.slice(1).split("").map((d) => d + d).join("") : hex.slice(1);
  return "rgb(" + [0, 2, 4].map((i) => parseInt(digits.substr(i, 2), 16)).join(", ") + ")";
}

async function api(command) {
  const reply = await fetch(PAGE + command);
  return reply.json();
}

// One question over the test's own WebSocket.
function ask(probe, command) {
  return probe.evaluate(([address, message]) => new Promise((resolve, reject) => {
    const socket = new WebSocket(address);
    const name = message.split("?")[0].toLowerCase();
    socket.onopen = () => socket.send(message);
    socket.onmessage = (event) => {
      const reply = JSON.parse(event.data);
      if (reply.command === name) {
        socket.close();
        resolve(reply);
      }
    };
    socket.onerror = () => reject(new Error("no WebSocket"));
  }), [SOCKET, command]);
}

// Counts the samples of every grabfiltereddata reply the page receives, before the page draws them.
function countSamples() {
  const Native = window.WebSocket;
  window.samplesReceived = 0;
  window.WebSocket = class extends Native {
    constructor(address, protocols) {
      super(address, protocols);
      this.addEventListener("message", (event) => {
        const reply = JSON.parse(event.data);
        if (reply.command === "grabfiltereddata" && Array.isArray(reply.data) && reply.data[0])
          window.samplesReceived += reply.data[0].length;
      });
    }
  };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// From now on the page notes whether the elements `visible` all show while those `hidden` do not,
// at any moment: a state the program may end before the test's next look (a search that ends
// at once, a quick connection) is still seen. `seen` waits for it.
async function watchFor(page, name, visible, hidden) {
  await page.evaluate(([name, visible, hidden]) => {
    const holds = () => visible.every((s) => $(s).is(":visible")) && hidden.every((s) => !$(s).is(":visible"));
    window.seenStates = window.seenStates || {};
    window.seenStates[name] = holds();
    const observer = new MutationObserver(() => {
      if (holds()) {
        window.seenStates[name] = true;
        observer.disconnect();
      }
    });
    observer.observe(document.body, { attributes: true, childList: true, subtree: true });
  }, [name, visible, hidden]);
}

function seen(page, name) {
  return page.waitForFunction((name) => window.seenStates[name] === true, name, { timeout: LOADED_S * 1000 })
    .then(() => true, () => false);
}

async function waitUntil(probe) {
  const end = Date.now() + LOADED_S * 1000;
  while (Date.now() < end) {
    if (await probe())
      return true;
    await sleep(100);
  }
  return false;
}

// A browser context whose pages wait, navigate and click within the limit of a loaded machine.
async function loadedContext(browser) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  context.setDefaultTimeout(LOADED_S * 1000);
  return context;
}

// The cursor's way over a few seconds against the samples the page drew in that time.
async function sweepMatchesRate(page, dpmm, rate) {
  let way = 0;
  let previous = await cursorState(page);
  const first = previous;
  for (let i = 0; i < 4; i++) {
    await sleep(700);
    const now = await cursorState(page);
    way += (now.x - previous.x + now.width) % now.width;
    previous = now;
  }
  const expected = (previous.samples - first.samples) * 20 * dpmm / rate;
  check(expected > 0 && Math.abs(way - expected) <= 0.05 * expected,
        "at " + rate + " Hz the cursor moves 20 mm/s × dpmm per second of data (" + way.toFixed(1) + " px for " + expected.toFixed(1) + ")");
}

async function browse(browser, probe) {
  const screens = (await ask(probe, "screeninfo")).screens;
  const dpmm = screens[0].dpmm;

  console.log("-- the page from the program");
  let context = await loadedContext(browser);
  let page = await context.newPage();
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  page.on("websocket", (socket) => requests.push(socket.url()));
  await page.goto(PAGE);
  await page.waitForSelector("text=Начать поиск");
  await page.waitForFunction(() => document.getElementById("version").textContent !== "");
  check(await page.textContent("#version") === "UI v.1.0.0", "the built-in version.txt reads UI v.1.0.0");
  check(requests.length > 10 && requests.every((url) => /^(http|ws):\/\/127\.0\.0\.1:(4336|1336)\//.test(url)),
        "every request goes to 127.0.0.1 (" + requests.filter((u) => !u.includes("127.0.0.1")) + ")");
  check(requests.includes(SOCKET), "the WebSocket goes to " + SOCKET);
  for (const [answer, label] of [[{ body: "100010001" }, "UI v.1.10.1"], [{ status: 404, body: "" }, ""]]) {
    await page.route(PAGE + "version.txt", (route) => route.fulfill(answer));
    await page.reload();
    await page.waitForSelector("text=Начать поиск");
    const shown = await page.waitForFunction((wanted) => document.getElementById("version").textContent === wanted, label)
      .catch(() => null);
    check(shown !== null, "version.txt " + JSON.stringify(answer) + " shows " + JSON.stringify(label) +
          " (" + JSON.stringify(await page.textContent("#version")) + ")");
    await page.unroute(PAGE + "version.txt");
  }
  await context.close();

  console.log("-- search and start the generator");
  context = await loadedContext(browser);
  await context.addInitScript(countSamples);
  page = await context.newPage();
  await page.goto(PAGE);
  // The page sends nothing before its WebSocket is open: a click before that would search nowhere.
  await page.waitForFunction(() => window.Tavlix.isConnected(), null);
  await watchFor(page, "searching", ["#searchingText"], ["#searchLink"]);
  await page.click("text=Начать поиск");
  check(await seen(page, "searching"), "Начать поиск turns into Ищем устройства");
  const button = page.locator(".deviceButton", { hasText: "GeneratorDevice" });
  await button.waitFor();
  check(await button.locator("img").getAttribute("src") === "images/KorvantisDevices/device.png", "the generator's button has the generic picture");
  await watchFor(page, "connecting", ["#connectOverlay"], []);
  await button.click();
  check(await seen(page, "connecting"), "a click shows ПОДКЛЮЧЕНИЕ К УСТРОЙСТВУ");
  await page.waitForSelector("#signalView", { state: "visible" });
  check(true, "then the signal view");
  await page.waitForSelector("#chips .chip");
  let info = await ask(probe, "currentdeviceinfo");
  const quality = (q) => (q > 90 ? "#8bcb25" : q > 20 ? "#fbc125" : "#fd533d");
  const chipsMatch = async () => {
    const chips = await page.evaluate(() => Array.from(document.querySelectorAll("#chips .chip"),
      (c) => [c.textContent, getComputedStyle(c).backgroundColor]));
    info = await ask(probe, "currentdeviceinfo");
    const expected = info.currentChannelsNames.map((name, i) => [name.split(" ")[0], rgb(quality(info.quality[i]))]);
    return JSON.stringify(chips) === JSON.stringify(expected) ? chips : null;
  };
  // The quality may change between the page's drawing and the question; it settles on the generator.
  let chips = null;
  await waitUntil(async () => (chips = await chipsMatch()) !== null);
  check(chips !== null, "one chip per channel, labelled and coloured as currentdeviceinfo says (" + JSON.stringify(chips) + ")");
  check(info.currentFrequency === 125, "the generator runs at 125 Hz");

  // The last four seconds of the sweep, past the filters' settling after the start. (The main
  // window's page drains the same grab buffer, so this page sees only part of the samples.)
  const recentSpans = async () => {
    const width = 4 * 20 * dpmm;
    await waitUntil(async () => (await cursorState(page)).x > width + 5);
    const cursor = await cursorState(page);
    return (await traceSpans(page, channels, [Math.round(cursor.x - width), Math.round(cursor.x) - 3])).map((s) => s && s[1] - s[0]);
  };
  console.log("-- traces against the generator's sine");
  // Five seconds of data at least, so that the filters have settled.
  await waitUntil(async () => (await cursorState(page)).samples >= 5 * 125);
  const channels = info.currentChannelsNames.length;
  const height = 2 * 100 * dpmm / 10;
  const spans = await recentSpans();
  check(spans.every((s) => s !== null && Math.abs(s - height) <= 2), "each band spans 2 × 100 × dpmm / 10 = " + height.toFixed(1) + " px ± 2 (" + spans + ")");
  await sweepMatchesRate(page, dpmm, 125);

  // A new scale: the traces are cleared and the sweep starts again at the left edge.
  await page.evaluate(() => $("#verticalScale").on("selectmenuchange", () => {
    const traces = document.getElementById("traceLayer");
    window.atChange = { samples: window.samplesReceived,
                        empty: traces.getContext("2d").getImageData(0, 0, traces.width, traces.height).data.every((v) => v === 0) };
  }));
  await page.click("#verticalScale-button");
  await page.click("#verticalScale-menu li:has-text('20 мкВ/мм')");
  const atChange = await page.evaluate(() => window.atChange);
  await sleep(1000);
  const after = await cursorState(page);
  const restarted = (after.samples - atChange.samples) * 20 * dpmm / 125;
  check(atChange.empty && Math.abs(after.x - restarted) <= Math.max(3, 0.05 * restarted),
        "a new vertical scale clears the traces and the sweep restarts at the left edge (" + after.x + " px for " + restarted.toFixed(1) + ")");
  await sleep(2000);
  const halved = await recentSpans();
  check(halved.every((s) => s !== null && Math.abs(s - height / 2) <= 2), "at 20 µV/mm the traces are half as high (" + halved + ")");

  console.log("-- the generator at 250 Hz");
  await api("setsettings?type=VirtualDevices&key=GeneratorSamplingRate&value=250");
  // A search stops the device; the page's list keeps the generator's button.
  await api("startsearch");
  await waitUntil(async () => (await ask(probe, "currentdeviceinfo")).result === false);
  await waitUntil(async () => (await page.locator("#chips .chip").count()) === 0);
  await page.click(".bigButton[data-sub='search']");
  await page.locator(".deviceButton", { hasText: "GeneratorDevice" }).click();
  await page.waitForSelector("#signalView", { state: "visible" });
  check((await ask(probe, "currentdeviceinfo")).currentFrequency === 250, "the generator runs at 250 Hz");
  await sleep(1500);
  await sweepMatchesRate(page, dpmm, 250);

  console.log("-- indicators");
  await page.click(".bigButton[data-sub='rhythms']");
  const controls = (await ask(probe, "controloptions")).controls;
  let rows = [], bci = null;
  // The page draws the table anew at every bci reply (ten a second): wait for a drawing that
  // shows the values of a bci reply around it.
  const rowsMatch = async () => {
    const before = await ask(probe, "bci");
    // In one evaluation: $$eval finds the rows first and reads them later, and a row the page has
    // replaced meanwhile has no computed colour ("").
    rows = await page.evaluate(() => Array.from(document.querySelectorAll("#indicatorTable tr"),
      (r) => [r.cells[0].textContent, r.cells[1].textContent, getComputedStyle(r).color]));
    const later = await ask(probe, "bci");
    const labels = { meditation: "Медитация", concentration: "Концентрация" };
    const shown = (reply) => Object.keys(reply).filter((key) => controls.some((c) => c.name === key))
      .map((key) => [labels[key] || key, Math.floor(Math.min(100, Math.max(-1, reply[key]))) + "%"]);
    bci = later;
    return [before, later].some((reply) => JSON.stringify(rows.map((r) => r.slice(0, 2))) === JSON.stringify(shown(reply)));
  };
  const matched = await waitUntil(rowsMatch);
  const colourOf = (name) => { const c = controls.find((control) => control.name === name); return c && c.color ? rgb(c.color) : null; };
  const row = (label) => rows.find((r) => r[0] === label);
  check(matched && row("Медитация") && row("Концентрация"),
        "Медитация, Концентрация and the other controls with the values of bci (" + JSON.stringify(rows) + " / " + JSON.stringify(bci) + ")");
  check(row("Медитация") && row("Медитация")[2] === colourOf("meditation") && row("Концентрация") && row("Концентрация")[2] === colourOf("concentration"),
        "in the controls' colours (" + JSON.stringify(controls) + ")");
  await context.close();

  console.log("-- a record and page changes");
  const started = await api("startrecord?path=" + encodeURIComponent(recordName));
  check(started.result === true, "a record starts over the API (" + JSON.stringify(started) + ")");
  context = await loadedContext(browser);
  page = await context.newPage();
  await page.goto(PAGE);
  await page.waitForSelector("#signalView", { state: "visible" });
  await sleep(1500);
  check((await ask(probe, "currentdeviceinfo")).isRecording === true, "the automatic switch to the signal view leaves it running");
  await page.click(".bigButton[data-sub='rhythms']");
  const stopped = await waitUntil(async () => (await ask(probe, "currentdeviceinfo")).isRecording === false);
  check(stopped && fs.existsSync(dataFolder + "/" + recordName + ".edf"), "a page change stops it and its files appear");
  await context.close();
}

async function close(browser) {
  const page = await (await loadedContext(browser)).newPage();
  await page.goto(PAGE);
  // The page drops what it sends before its socket opens, as a user's early click would be lost.
  await page.waitForFunction(() => window.Tavlix.isConnected(), null);
  await page.click("#menuButton");
  await page.click("text=Закрыть");
  // Closing the browser at once could drop the message still on its way; the program's exit ends the socket.
  const ended = await waitUntil(async () => !(await page.evaluate(() => window.Tavlix.isConnected())));
  check(ended, "Закрыть clicked and the program closes the page's connection");
}

(async () => {
  const browser = await launch();
  try {
    if (part === "close") {
      await close(browser);
    } else {
      const probe = await (await loadedContext(browser)).newPage();
      await probe.goto(PAGE + "version.txt");
      await browse(browser, probe);
    }
  } catch (error) {
    check(false, String(error.stack || error));
  } finally {
    await browser.close().catch(() => {});
  }
  process.exit(require("./browser.js").failed() ? 1 : 0);
})();
