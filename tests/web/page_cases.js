// The page against a stand-in of the program's WebSocket server (Playwright's WebSocket routing),
// its files served from the unpacked archive on the program's HTTP port, Playwright's clock for the long times, and the
// maker stand-in of tests/stubs for the frames.
// Usage: node page_cases.js <unpacked archive folder> <maker stand-in address>
const { PAGE, check, standIn, runCases, traceSpans, cursorState } = require("./browser.js");

const cursorColumn = async (page) => (await cursorState(page)).x;

const [folder, makerAddress] = process.argv.slice(2);
const MARKUP = '<img src=x onerror="window.hit=1">';
const rgb = (hex) => "rgb(" + [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16)).join(", ") + ")";

function deviceInfo(name, channels, qualities, frequency, battery) {
  return { searching: false, currentChannels: channels.length, currentFrequency: frequency,
           currentChannelsNames: channels, quality: qualities, device: { name, battery } };
}

const notConnected = { result: false, searching: false, error: "Device is not connected" };

// The page on a paused clock, with one found device and no current one.
async function showOneFoundDevice(page, server) {
  server.replies.listdevices = { devices: [{ name: "Korvantis-6T(77)" }] };
  server.replies.currentdeviceinfo = notConnected;
  await page.clock.install();
  await page.goto(PAGE);
  await page.clock.runFor(1000);
  await page.waitForSelector(".deviceButton");
}

// A horizontal mouse drag over the page in ten steps.
async function drag(page, dx) {
  await page.mouse.move(700, 400);
  await page.mouse.down();
  for (let step = 1; step <= 10; step++)
    await page.mouse.move(700 + dx * step / 10, 401);
  await page.mouse.up();
}

function tracesEmpty(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("traceLayer");
    return canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.every((v, i) => i % 4 !== 3 || v === 0);
  });
}

const cases = [
  ["names from outside are text; pictures; chips; trace colours; indicators", async (page, server) => {
    const pictures = [[MARKUP, "device.png"], ["6R-Headset", "device.png"], ["X6R(123)", "Korvantis-6T.png"],
                      ["Tav-lix one", "Korvantis-6T.png"], ["K8R(2)", "Korvantis-8R.png"], ["K8W(3)", "Korvantis-8W.png"],
                      ["Granny", "Grannelbow.png"], ["K4R(5)", "Korvantis-4R.png"], ["8R-first", "device.png"],
                      ["../../6T/x", "Korvantis-6T.png"], ["../../../etc/passwd", "device.png"]];
    server.replies.listdevices = { devices: pictures.map(([name]) => ({ name })) };
    server.replies.currentdeviceinfo = Object.assign({}, notConnected, { searching: true });
    server.replies.controloptions = { controls: [
      { type: "proportional", name: "meditation", color: "#aa1100" },
      { type: "proportional", name: "concentration", color: "#0022bb" },
      { type: "discrete", name: "<i>calm</i>", color: "#118822" }] };
    await page.goto(PAGE);
    await page.waitForFunction((n) => document.querySelectorAll(".deviceButton").length === n, pictures.length);
    const shown = await page.$$eval(".deviceButton", (buttons) => buttons.map((b) =>
      [b.querySelector(".deviceName").textContent, b.querySelector("img").getAttribute("src")]));
    for (const [name, picture] of pictures) {
      const button = shown.find(([text]) => text === name);
      check(button && button[1] === "images/KorvantisDevices/" + picture, JSON.stringify(name) + " shows " + picture + " (" + (button && button[1]) + ")");
    }
    check(await page.isVisible("text=Ищем устройства") && !(await page.isVisible("text=Начать поиск")), "a running search shows its text");

    const channels = ["<b>F3</b> left", "F4", "O1", "O2"];
    server.replies.currentdeviceinfo = deviceInfo(MARKUP, channels, [95, 50, 10, 91], 250, 64);
    await page.waitForFunction(() => document.querySelectorAll("#chips .chip").length === 4);
    const chips = await page.$$eval("#chips .chip", (all) => all.map((c) => [c.textContent, getComputedStyle(c).backgroundColor]));
    check(JSON.stringify(chips.map((c) => c[0])) === JSON.stringify(["<b>F3</b>", "F4", "O1", "O2"]),
          "chips name the channels up to the first blank, as text (" + chips.map((c) => c[0]) + ")");
    check(JSON.stringify(chips.map((c) => c[1])) === JSON.stringify(["#8bcb25", "#fbc125", "#fd533d", "#8bcb25"].map(rgb)),
          "chip colours follow the quality (" + chips.map((c) => c[1]) + ")");
    check(await page.textContent("#batteryText") === "64%" && await page.isVisible("#battery"), "the battery shows 64%");
    check(await page.isVisible("#signalView"), "a device that becomes current switches to the signal view");
    check(server.sent("stoprecord").length === 0, "the automatic switch sends no stopRecord");
    const buttons = await page.$$eval(".deviceButton", (all) => all.map((b) => [b.textContent, b.classList.contains("current")]));
    check(buttons.length === 1 && buttons[0][0] === MARKUP && buttons[0][1], "the list shows the current device's button alone, highlighted");

    // Flat traces at each band's middle show each channel's colour.
    server.replies.grabfiltereddata = { data: channels.map(() => new Array(25).fill(0)) };
    await page.waitForFunction(() => document.getElementById("cursorLayer").getContext("2d").getImageData(0, 0, 200, 200).data.some((v) => v > 0));
    const colours = await page.evaluate(() => {
      const canvas = document.getElementById("traceLayer");
      const ctx = canvas.getContext("2d");
      const band = canvas.height / 4;
      return [0, 1, 2, 3].map((c) => {
        for (let y = Math.floor(band * (c + 0.5)) - 2; y <= band * (c + 0.5) + 2; y++) {
          const p = ctx.getImageData(5, y, 1, 1).data;
          if (p[3] > 60)
            return "#" + [p[0], p[1], p[2]].map((v) => v.toString(16).padStart(2, "0")).join("");
        }
        return null;
      });
    });
    // Anti-aliasing blends a line's edge rows, so the colours are compared loosely.
    const near = (a, b) => a && [1, 3, 5].every((i) => Math.abs(parseInt(a.substr(i, 2), 16) - parseInt(b.substr(i, 2), 16)) <= 10);
    const expected = ["#2470b6", "#339bc1", "#19a47b", "#19a47b"];
    check(colours.every((c, i) => near(c, expected[i])) && colours[2] === colours[3],
          "four channels draw in " + expected + ", the third and fourth alike (" + colours + ")");
    delete server.replies.grabfiltereddata;

    await page.click(".bigButton[data-sub='rhythms']");
    check(server.sent("stoprecord").length === 1, "a page change asked for by the user sends stopRecord");
    await page.click(".bigButton[data-sub='rhythms']");
    check(server.sent("stoprecord").length === 1, "a click on the page already shown sends none");
    server.replies.bci = { meditation: 150, concentration: 42.7, "<i>calm</i>": -5, mental_state: 2, stranger: 7 };
    await page.waitForFunction(() => document.querySelectorAll("#indicatorTable tr").length > 0);
    // The table is drawn anew with every reply: a row read while it is replaced has no style yet.
    const wanted = JSON.stringify([["Медитация", "100%", rgb("#aa1100")], ["Концентрация", "42%", rgb("#0022bb")],
                                   ["<i>calm</i>", "-1%", rgb("#118822")]]);
    let rows = [];
    for (const until = Date.now() + 20000; Date.now() < until; await page.waitForTimeout(50)) {
      rows = await page.$$eval("#indicatorTable tr", (all) => all.map((r) => [r.cells[0].textContent, r.cells[1].textContent, getComputedStyle(r).color]));
      if (JSON.stringify(rows) === wanted)
        break;
    }
    check(JSON.stringify(rows) === wanted,
          "indicators: known controls only, limited to -1..100, rounded down, in their colours (" + JSON.stringify(rows) + ")");
    check(await page.evaluate(() => window.hit) === undefined && await page.locator("#pages img[src='x'], #chips b, #indicatorTable i").count() === 0,
          "no markup from a name became an element, window.hit stays undefined");
  }],

  ["the sweep at the device's rate, scales restart it", async (page, server) => {
    const dpmm = 4;
    server.replies.version = { version: "test" };
    server.replies.screeninfo = { screens: [{ width: 1200, height: 800, dpmm }] };
    server.replies.currentdeviceinfo = deviceInfo("Gen", ["Fp1", "Fp2"], [100, 100], 250, 0);
    let sent = 0;
    const sine = () => {
      const values = [[], []];
      for (let k = 0; k < 25; k++, sent++)
        values.forEach((v) => v.push(100 * Math.sin(2 * Math.PI * 10 * sent / 250)));
      return { data: values };
    };
    server.replies.grabfiltereddata = sine;
    await page.goto(PAGE);
    await page.waitForFunction(() => document.querySelectorAll("#chips .chip").length === 2);
    check(await page.isHidden("#battery"), "a battery of 0 is not shown");
    await page.waitForTimeout(1500);
    const spans = await traceSpans(page, 2);
    const height = 2 * 100 * dpmm / 10;
    check(spans.every((s) => s && Math.abs(s[1] - s[0] - height) <= 2), "each band spans 2 × 100 µV × " + dpmm + " / 10 = " + height + " px (" + JSON.stringify(spans) + ")");
    // One cursor reading per reply: it moves 25 samples × 20 mm/s × 4 px/mm / 250 Hz = 8 px per reply.
    delete server.replies.grabfiltereddata;
    await page.waitForTimeout(300);
    const before = await cursorColumn(page), sentBefore = sent;
    server.replies.grabfiltereddata = sine;
    await page.waitForTimeout(1000);
    delete server.replies.grabfiltereddata;
    await page.waitForTimeout(300);
    const after = await cursorColumn(page);
    const width = await page.evaluate(() => document.getElementById("cursorLayer").width);
    const moved = (after - before + width) % width, expectedMove = (sent - sentBefore) * 20 * dpmm / 250;
    check(Math.abs(moved - expectedMove) <= expectedMove * 0.05, "the cursor moves 20 × 4 px per second of data at 250 Hz (" + moved + " px for " + expectedMove + ")");

    await page.click("#verticalScale-button");
    await page.click("#verticalScale-menu li:has-text('20 мкВ/мм')");
    check(await tracesEmpty(page) && await cursorColumn(page) === null, "a new vertical scale clears the traces");
    server.replies.grabfiltereddata = sine;
    await page.waitForFunction(() => document.getElementById("cursorLayer").getContext("2d").getImageData(0, 0, 100, 100).data.some((v) => v > 0));
    const restart = await cursorColumn(page);
    check(restart !== null && restart <= 8 * 2 + 1, "and the sweep starts again at the left edge (" + restart + ")");
    await page.waitForTimeout(1200);
    const halved = await traceSpans(page, 2);
    check(halved.every((s) => s && Math.abs(s[1] - s[0] - height / 2) <= 2), "at 20 µV/mm the traces are half as high (" + JSON.stringify(halved) + ")");
    delete server.replies.grabfiltereddata;
    await page.waitForTimeout(300);
    await page.click("#horizontalScale-button");
    await page.click("#horizontalScale-menu li:has-text('50 мм/с')");
    check(await tracesEmpty(page) && await cursorColumn(page) === null, "a new horizontal scale clears the traces too");
  }],

  ["canvases in device pixels at pixel ratio 2", async (page, server) => {
    server.replies.version = { version: "test" };
    server.replies.screeninfo = { screens: [{ width: 1200, height: 800, dpmm: 4 }] };
    server.replies.currentdeviceinfo = deviceInfo("Gen", ["Fp1"], [100], 125, 0);
    let sent = 0;
    server.replies.grabfiltereddata = () => {
      const values = [];
      for (let k = 0; k < 13; k++, sent++)
        values.push(100 * Math.sin(2 * Math.PI * 10 * sent / 125 + 0.3));
      return { data: [values] };
    };
    await page.goto(PAGE);
    await page.waitForFunction(() => document.querySelectorAll("#chips .chip").length === 1);
    await page.waitForTimeout(2500);
    const sizes = await page.evaluate(() => ["gridLayer", "traceLayer", "cursorLayer"].map((id) => {
      const canvas = document.getElementById(id);
      return [canvas.width, canvas.height, canvas.clientWidth * 2, canvas.clientHeight * 2];
    }));
    check(sizes.every(([w, h, cw, ch]) => w === cw && h === ch), "the three canvases have twice their page size in pixels (" + JSON.stringify(sizes) + ")");
    const spans = await traceSpans(page, 1);
    check(spans[0] && Math.abs(spans[0][1] - spans[0][0] - 160) <= 3, "the trace spans 2 × 100 × 4 / 10 × 2 = 160 device pixels (" + JSON.stringify(spans) + ")");
  }, { deviceScaleFactor: 2 }],

  ["the channel names follow another device and a rename, each beside its own trace", async (page, server) => {
    const namesShown = (count) => page.waitForFunction((n) => document.querySelectorAll("#gridLabels .channelName").length === n, count)
      .then(() => page.$$eval("#gridLabels .channelName", (all) => all.map((e) => e.textContent)));
    server.replies.currentdeviceinfo = deviceInfo("Gen", ["O1", "O2"], [100, 100], 250, 0);
    await page.goto(PAGE);
    const cases = [
      ["the first device", "Gen", ["O1", "O2"], ["Затылок слева (O1)", "Затылок справа (O2)"]],
      ["another device started within a poll", "Belt", ["Fp1", "Fp2", "T3"], ["Fp1", "Fp2", "Висок слева (T3)"]],
      ["its channels renamed", "Belt", ["F3", "F4", "C3"], ["Лоб слева (F3)", "Лоб справа (F4)", "C3"]],
    ];
    for (const [what, device, channels, expected] of cases) {
      server.replies.currentdeviceinfo = deviceInfo(device, channels, channels.map(() => 100), 250, 0);
      let shown = await namesShown(expected.length);
      for (const until = Date.now() + 5000; JSON.stringify(shown) !== JSON.stringify(expected) && Date.now() < until;) {
        await page.waitForTimeout(100);
        shown = await namesShown(expected.length);
      }
      check(JSON.stringify(shown) === JSON.stringify(expected), what + ": the view names " + expected + " (" + shown + ")");
      const buttons = await page.$$eval(".deviceButton", (all) => all.map((b) => b.textContent));
      check(JSON.stringify(buttons) === JSON.stringify([device]), what + ": the list shows " + device + " alone (" + buttons + ")");
    }
  }],

  ["names renamed or another device started while the indicators show are the signal view's names when it comes back", async (page, server) => {
    const names = () => page.$$eval("#gridLabels .channelName", (all) => all.map((e) => e.textContent));
    server.replies.currentdeviceinfo = deviceInfo("Gen", ["O1", "O2"], [100, 100], 250, 0);
    await page.goto(PAGE);
    await page.waitForFunction(() => document.querySelectorAll("#gridLabels .channelName").length === 2);
    const cases = [
      ["its channels renamed", "Gen", ["F3", "F4"], ["Лоб слева (F3)", "Лоб справа (F4)"]],
      ["another device started within a poll", "Belt", ["Fp1", "Fp2", "T3"], ["Fp1", "Fp2", "Висок слева (T3)"]],
    ];
    for (const [what, device, channels, expected] of cases) {
      await page.click(".bigButton[data-sub='rhythms']");
      server.replies.currentdeviceinfo = deviceInfo(device, channels, channels.map(() => 100), 250, 0);
      // The chips show the new names once the page has taken the reply.
      await page.waitForFunction((first) => document.querySelector("#chips .chip")
                                 && document.querySelector("#chips .chip").textContent === first, channels[0]);
      await page.click(".bigButton[data-sub='data']");
      let shown = await names();
      for (const until = Date.now() + 3000; JSON.stringify(shown) !== JSON.stringify(expected) && Date.now() < until;) {
        await page.waitForTimeout(100);
        shown = await names();
      }
      check(JSON.stringify(shown) === JSON.stringify(expected), what + " behind the indicators: the signal view names " + expected + " (" + shown + ")");
    }
  }],

  ["once no device is current the indicator table holds no values of the device that ran", async (page, server) => {
    server.replies.controloptions = { controls: [{ type: "proportional", name: "meditation", color: "#aa1100" }] };
    server.replies.currentdeviceinfo = deviceInfo("Gen", ["O1", "O2"], [100, 100], 250, 0);
    server.replies.bci = { meditation: 63 };
    await page.goto(PAGE);
    await page.waitForSelector("#signalView:visible");
    await page.click(".bigButton[data-sub='rhythms']");
    await page.waitForFunction(() => document.querySelectorAll("#indicatorTable tr").length === 1);
    // The program came back without a device (restarted, say): no "bci" is asked for any more.
    delete server.replies.bci;
    server.replies.currentdeviceinfo = notConnected;
    await page.waitForFunction(() => document.querySelectorAll("#chips .chip").length === 0);
    await page.waitForTimeout(300);
    const rows = await page.$$eval("#indicatorTable tr", (all) => all.map((r) => r.textContent));
    check(rows.length === 0, "no device: the indicator table is empty (" + JSON.stringify(rows) + ")");
  }],

  ["silence makes the page reconnect every 5 s, with one set of timers", async (page, server) => {
    await page.clock.install();
    await page.goto(PAGE);
    for (let second = 0; second < 16; second++) {
      await page.clock.runFor(1000);
      await page.waitForTimeout(30);
    }
    // The last reconnection may still be on its way on a loaded machine; a fourth would need 4 s more.
    for (const until = Date.now() + 20000; server.connections < 4 && Date.now() < until;)
      await page.waitForTimeout(50);
    check(server.connections === 4, "three reconnections in 16 silent seconds (" + server.connections + " connections)");
    const start = server.sent("currentdeviceinfo").length;
    for (let second = 0; second < 4; second++) {
      await page.clock.runFor(1000);
      await page.waitForTimeout(30);
    }
    const count = server.sent("currentdeviceinfo").length - start;
    check(count >= 3 && count <= 5, "after them still one currentdeviceinfo per second (" + count + " in 4 s)");
    const greeting = server.messages.slice(0, 6).map((m) => m.command);
    check(JSON.stringify(greeting) === JSON.stringify(["currentdeviceinfo", "listdevices", "enabledatagrabmode", "controloptions", "setsettings", "version"]),
          "each connection starts with the greeting (" + greeting + ")");
    const setting = JSON.parse(server.sent("setsettings")[0].text);
    check(setting.key === "SynaptiqonServer" && setting.value === "" && setting.command === "setSettings", "the service base goes as a JSON setSettings");
  }],

  ["a device that never becomes current", async (page, server) => {
    await showOneFoundDevice(page, server);
    await page.click(".deviceButton");
    check(await page.isVisible("text=ПОДКЛЮЧЕНИЕ К УСТРОЙСТВУ"), "a click shows the connection overlay");
    const start = server.sent("startdevice").map((m) => JSON.parse(m.text));
    check(start.length === 1 && start[0].command === "StartDevice" && start[0].sn === "Korvantis-6T(77)", "and sends StartDevice with the name");
    await page.clock.runFor(59000);
    check(await page.isVisible("#connectOverlay"), "the overlay stays for 59 s");
    await page.clock.runFor(1500);
    check(await page.isHidden("#connectOverlay"), "after 60 s it goes");
    const error = page.locator("#deviceList .connectError");
    check(await error.innerText() === "ОШИБКА ПОДКЛЮЧЕНИЯ К УСТРОЙСТВУ\nПОВТОРИТЕ ПОИСК" && await error.evaluate((e) => getComputedStyle(e).color) === rgb("#fd533d"),
          "and the list shows the red connection error");
    // The program may still be searching for the device that failed (no search link then): the
    // devices come back below the error, and one can be picked again.
    await page.clock.runFor(1500);
    await page.waitForSelector("#deviceList .connectError + .deviceButton");
    await page.click(".deviceButton");
    check(server.sent("startdevice").length === 2, "after the error a device of the list can be picked again");
    await page.clock.runFor(61000);
    server.replies.listdevices = { devices: [] };
    // As the program does, the stand-in reports a search once it was asked for one.
    server.replies.currentdeviceinfo = () => Object.assign({}, notConnected, { searching: server.sent("startsearch").length > 0 });
    await page.click("#searchLink");
    for (const until = Date.now() + 20000; server.sent("startsearch").length === 0 && Date.now() < until;)
      await page.waitForTimeout(50);
    check(server.sent("startsearch").length === 1 && await page.locator("#deviceList > *").count() === 0
          && await page.isVisible("text=Ищем устройства"), "the search link empties the list, shows the searching text and sends startsearch");
  }],

  ["answers asked for before a new search do not bring the old list back", async (page, server) => {
    await showOneFoundDevice(page, server);
    // From here the stand-in holds its answers back, as a busy program would.
    delete server.replies.listdevices;
    delete server.replies.currentdeviceinfo;
    const before = { info: server.sent("currentdeviceinfo").length, list: server.sent("listdevices").length };
    await page.clock.runFor(2000);
    await page.click("#searchLink");
    const held = { info: server.sent("currentdeviceinfo").length - before.info, list: server.sent("listdevices").length - before.list };
    // The held answers come after the click, then an answer to nothing asked before it.
    const socket = server.open[0];
    for (let i = 0; i < held.info; i++)
      socket.send(JSON.stringify(Object.assign({ command: "currentdeviceinfo" }, notConnected)));
    for (let i = 0; i < held.list; i++)
      socket.send(JSON.stringify({ command: "listdevices", result: true, devices: [{ name: "Korvantis-6T(77)" }] }));
    socket.send(JSON.stringify({ command: "listdevices", result: true, devices: [{ name: "K8R(2)" }] }));
    await page.waitForSelector(".deviceButton", { timeout: 20000 });
    const names = await page.$$eval("#deviceList .deviceButton", (all) => all.map((b) => b.textContent.trim()));
    check(held.info > 0 && JSON.stringify(names) === JSON.stringify(["K8R(2)"]) && await page.isVisible("text=Ищем устройства"),
          "they are dropped: the list holds only what was found since, and the page still searches (" + held.info + " and " +
          held.list + " held, " + JSON.stringify(names) + ")");
  }],

  ["frames with the maker stand-in as service base", async (page, server) => {
    const base = makerAddress + "/?from=test&x=1#part";
    await page.route(PAGE + "js/config.js", (route) => route.fulfill({ contentType: "application/javascript",
      body: "window.TavlixConfig = { serviceBase: " + JSON.stringify(base) + " };" }));
    await page.goto(PAGE);
    await page.waitForFunction(() => window.Tavlix.isConnected());
    await page.waitForTimeout(300);
    const setting = JSON.parse(server.sent("setsettings")[0].text);
    check(setting.value === base, "the whole service base reaches setSettings (" + setting.value + ")");
    const frameSources = {};
    for (const [page_, frame, path] of [["cabinet", "profile", "/profile.php?tavlix"], ["games", "games", "/?tavlix"], ["logout", "logout", "/?logout"]]) {
      await page.click("#menuButton");
      await page.click(".menuItem[data-page='" + page_ + "']");
      const element = page.locator("iframe[data-frame='" + frame + "']");
      await element.waitFor({ state: "visible" });
      frameSources[page_] = await element.getAttribute("src");
      check(frameSources[page_] === makerAddress + path, page_ + " loads " + path + " (" + frameSources[page_] + ")");
    }
    await page.click("#menuButton");
    await page.click(".menuItem[data-page='cabinet']");
    await page.locator("iframe[data-frame='profile']").waitFor({ state: "visible" });
    check(await page.isVisible("#cabinetMenu"), "the cabinet menu shows");
    await page.evaluate(() => window.postMessage("USERispatient", "*"));
    await page.waitForTimeout(300);
    check(await page.isVisible("#cabinetMenu"), "USERispatient from the page's own origin changes nothing");
    const frame = await (await page.locator("iframe[data-frame='profile']").elementHandle()).contentFrame();
    await frame.evaluate(() => parent.postMessage("USERispatient", "*"));
    await page.waitForFunction(() => !$("#cabinetMenu").is(":visible"));
    check(true, "USERispatient from the service's origin hides the cabinet menu");
    await frame.evaluate(() => parent.postMessage("USERisdoctor", "*"));
    await page.waitForFunction(() => $("#cabinetMenu").is(":visible"));
    check(true, "USERisdoctor shows it again");
    await frame.evaluate(() => parent.postMessage("GameStarted", "*"));
    await page.waitForFunction(() => !$("#menuButton").is(":visible"));
    check(true, "GameStarted hides the menu button");
    await frame.evaluate(() => parent.postMessage("anything", "*"));
    await page.waitForFunction(() => $("#menuButton").is(":visible"));
    check(true, "any other text shows it again");
    await page.click(".bigButton[data-sub='search']");
    await frame.evaluate(() => parent.postMessage("USERloggedIN", "*"));
    await page.waitForFunction(() => $("#page-cabinet").is(":visible"));
    check(true, "USERloggedIN goes to the cabinet");
  }],

  ["frames without a service base", async (page, server) => {
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(PAGE);
    for (const name of ["cabinet", "games", "logout"]) {
      await page.click("#menuButton");
      await page.click(".menuItem[data-page='" + name + "']");
      check(await page.isVisible("#page-" + name + " .serviceNotice"), name + " shows the notice");
    }
    check(await page.locator("iframe[src]").count() === 0, "no frame has an address");
    check(requests.every((url) => url.startsWith("http://127.0.0.1:4336/") || url.startsWith("ws://127.0.0.1:1336/")),
          "every request went to the page's own origin (" + requests.filter((u) => !u.startsWith("http://127.0.0.1:4336/")) + ")");
    await page.evaluate(() => window.postMessage("GameStarted", "*"));
    await page.waitForTimeout(200);
    check(await page.isVisible("#menuButton"), "no frame message counts");
  }],

  ["a closed side menu keeps no keyboard focus", async (page, server) => {
    await page.goto(PAGE);
    await page.waitForFunction(() => window.Tavlix.isConnected());
    await page.click("#menuButton");
    await page.click(".menuItem[data-page='cabinet']");
    await page.waitForTimeout(400); // the menu's slide out
    for (let tab = 1; tab <= 6; tab++) {
      await page.keyboard.press("Tab");
      check(!(await page.evaluate(() => $("#sideMenu").has(document.activeElement).length > 0)),
            "Tab " + tab + " stays out of the closed menu");
    }
    await page.keyboard.press("Enter");
    await page.waitForTimeout(300);
    check(server.sent("close").length === 0, "Enter after the Tabs does not end the program");
    await page.click("#menuButton");
    await page.click("#closeButton");
    await page.waitForTimeout(300);
    check(server.sent("close").length === 1, "the open menu's close button still sends close");
  }],

  ["mode noburger and the swipe", async (page, server) => {
    await page.goto(PAGE + "?mode=noburger");
    check(await page.isHidden("#menuButton") && await page.isVisible("#swipeButton"), "the menu button is hidden, the swipe button shown");
    check(JSON.stringify(await page.evaluate(() => grabMessages())) === "[]", "no message waits at first");
    await drag(page, -250);
    check(JSON.stringify(await page.evaluate(() => grabMessages())) === '["swipeLeft"]', "a 250-pixel drag to the left queues swipeLeft");
    check(JSON.stringify(await page.evaluate(() => grabMessages())) === "[]", "and the next call returns []");
    await drag(page, -150);
    check(JSON.stringify(await page.evaluate(() => grabMessages())) === "[]", "a 150-pixel drag queues nothing");
    await page.click("#swipeButton");
    check(JSON.stringify(await page.evaluate(() => grabMessages())) === '["swipeLeft"]', "the swipe button queues swipeLeft");
  }],
];

runCases(cases, (page) => standIn(page), folder);
