// The page's layout in Chromium against a stand-in of the program's WebSocket server: rows beyond the
// window reached by the wheel, the top bar whole at 1280, 600 and 390 px wide and every width between,
// the channel names and the time labels readable over the traces. Every case keeps screenshots of what it looked at.
// Usage: node layout_cases.js <unpacked archive folder> <maker stand-in address> <screenshot folder>
const fs = require("fs");
const path = require("path");
const { PAGE, check, standIn, runCases } = require("./browser.js");

const [folder, , shots] = process.argv.slice(2);
fs.mkdirSync(shots, { recursive: true });

const EIGHT = ["F3", "F4", "T3", "T4", "C3", "C4", "O1", "O2"];
const SIXTEEN = ["Fp1", "Fp2", "F7", "F3", "Fz", "F4", "F8", "T3", "C3", "Cz", "C4", "T4", "P3", "P4", "O1", "O2"];
const TRACE_COLOURS = [[0x24, 0x70, 0xb6], [0x33, 0x9b, 0xc1], [0x19, 0xa4, 0x7b]];

function deviceInfo(channels, battery) {
  return { searching: false, currentChannels: channels.length, currentFrequency: 250, currentChannelsNames: channels,
           quality: channels.map((_, i) => (i * 37) % 100), device: { name: "Korvantis-8R(1)", battery } };
}

async function keep(page, name) {
  const file = path.join(shots, "web-" + name + ".png");
  await page.screenshot({ path: file });
  console.log("screenshot: " + file);
}

// Turns the wheel over the point until nothing moves any more (at most 40 notches).
async function wheelDown(page, x, y) {
  await page.mouse.move(x, y);
  for (let notch = 0; notch < 40; notch++) {
    const before = await page.evaluate(() => [...document.querySelectorAll(".subPage")].map((p) => p.scrollTop).join());
    await page.mouse.wheel(0, 300);
    await page.waitForTimeout(60);
    if (await page.evaluate(() => [...document.querySelectorAll(".subPage")].map((p) => p.scrollTop).join()) === before)
      return;
  }
}

// Whether the element picked by the selector (the last of them) lies inside the window and is the one
// the pointer meets at its middle: it can be seen and clicked.
function reachable(page, selector) {
  return page.evaluate((s) => {
    const all = document.querySelectorAll(s);
    const element = all[all.length - 1];
    if (!element)
      return { ok: false };
    const r = element.getBoundingClientRect();
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return { ok: r.top >= 80 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth && element.contains(hit),
             box: [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)], window: [innerWidth, innerHeight] };
  }, selector);
}

// The top bar's pieces as boxes [left, top, right, bottom], with what overflows.
function barLayout(page) {
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom].map(Math.round); };
    const bar = document.getElementById("topBar");
    const buttons = [...document.querySelectorAll(".bigButton")];
    return { bar: box(bar), width: innerWidth,
             chips: [...document.querySelectorAll("#chips .chip")].map((c) => ({ text: c.textContent, box: box(c),
                                                                              cut: c.scrollWidth > c.clientWidth })),
             chipArea: box(document.getElementById("chips")),
             buttons: buttons.map((b) => ({ text: b.textContent, box: box(b), cut: b.scrollWidth > b.clientWidth })),
             battery: box(document.getElementById("battery")), menu: box(document.getElementById("menuButton")),
             barOverflow: bar.scrollWidth - bar.clientWidth,
             pageShift: [document.scrollingElement.scrollLeft, document.body.scrollLeft, window.scrollX] };
  });
}

const inside = (inner, outer) => inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];

// What is wrong with the bar's layout, one text per fault (none when the bar is whole).
function barFaults(layout) {
  const bar = [0, 0, layout.width, 80];
  const faults = [];
  // Inside the chips' own box too: a chip beyond it is clipped there (scrolled away, with no bar to see).
  const hidden = layout.chips.filter((c) => !(inside(c.box, bar) && inside(c.box, layout.chipArea) && !c.cut));
  if (layout.chips.length === 0 || hidden.length > 0)
    faults.push("chips not whole inside the bar: " + hidden.map((c) => c.text + " " + c.box).join(", ")
                + " (chips' box " + layout.chipArea + ")");
  if (!layout.buttons.every((b) => inside(b.box, bar) && !b.cut))
    faults.push("buttons not whole inside the bar: " + JSON.stringify(layout.buttons));
  if (!(inside(layout.battery, bar) && inside(layout.menu, bar) && layout.menu[0] === 0))
    faults.push("battery " + layout.battery + " or menu button " + layout.menu + " outside the bar");
  if (!(layout.barOverflow <= 0 && layout.pageShift.every((v) => v === 0)))
    faults.push("the bar overflows (" + layout.barOverflow + " px) or shifts the page (" + layout.pageShift + ")");
  return faults;
}

function checkBar(layout, text) {
  const faults = barFaults(layout);
  check(faults.length === 0, text + ": chips, buttons, battery and menu button whole inside the bar" + (faults.length ? " (" + faults.join("; ") + ")" : ""));
}

// Pixels of the screenshot region: near a trace colour, and dark enough to be text.
async function regionPixels(page, clip) {
  const picture = (await page.screenshot({ clip })).toString("base64");
  return page.evaluate(async ([data, colours]) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const ctx = canvas.getContext("2d");
    ctx.drawImage(image, 0, 0);
    const p = ctx.getImageData(0, 0, image.width, image.height).data;
    let trace = 0, dark = 0;
    for (let i = 0; i < p.length; i += 4) {
      if (colours.some((c) => Math.abs(p[i] - c[0]) < 40 && Math.abs(p[i + 1] - c[1]) < 40 && Math.abs(p[i + 2] - c[2]) < 40))
        trace++;
      else if (p[i] < 140 && p[i + 1] < 160 && p[i + 2] < 170)
        dark++;
    }
    return { trace, dark };
  }, [picture, TRACE_COLOURS]);
}

const cases = [
  ["24 indicator rows in a 657 px window are reached by the wheel", async (page, server) => {
    const controls = Array.from({ length: 24 }, (_, i) => ({ type: "proportional", name: "index" + (i + 1), color: "#5cc6e8" }));
    server.replies.controloptions = { controls };
    server.replies.currentdeviceinfo = deviceInfo(EIGHT, 80);
    server.replies.bci = () => Object.fromEntries(controls.map((c, i) => [c.name, 4 * i]));
    await page.goto(PAGE);
    await page.waitForFunction(() => document.querySelectorAll("#chips .chip").length === 8);
    await page.click(".bigButton[data-sub='rhythms']");
    await page.waitForFunction(() => document.querySelectorAll("#indicatorTable tr").length === 24);
    check(!(await reachable(page, "#indicatorTable tr")).ok, "the table is taller than the window");
    await wheelDown(page, 400, 400);
    const last = await reachable(page, "#indicatorTable tr");
    check(last.ok, "after the wheel the 24th row is inside the window and under the pointer (" + JSON.stringify(last) + ")");
    await keep(page, "1280-indicators-scrolled");
  }, { viewport: { width: 1280, height: 657 } }],

  ["a long device list is reached by the wheel", async (page, server) => {
    server.replies.currentdeviceinfo = { result: false, searching: false, error: "Device is not connected" };
    server.replies.listdevices = { devices: Array.from({ length: 40 }, (_, i) => ({ name: "Korvantis-8R(" + (i + 1) + ")" })) };
    await page.goto(PAGE);
    await page.waitForFunction(() => document.querySelectorAll(".deviceButton").length === 40);
    check(!(await reachable(page, ".deviceButton")).ok, "the list is taller than the window");
    await wheelDown(page, 400, 400);
    const last = await reachable(page, ".deviceButton");
    check(last.ok, "after the wheel the 40th device is inside the window and under the pointer (" + JSON.stringify(last) + ")");
    await keep(page, "1280-device-list-scrolled");
  }, { viewport: { width: 1280, height: 657 } }],
];

// The top bar with eight and with sixteen channels at the three widths (600x500 is the main window's
// smallest size, 390 a phone's).
for (const [width, height, channels] of [[1280, 800, EIGHT], [1280, 800, SIXTEEN], [600, 500, EIGHT], [600, 500, SIXTEEN],
                                         [390, 700, EIGHT], [390, 700, SIXTEEN]]) {
  const name = width + "-" + channels.length + "ch";
  cases.push(["the top bar whole at " + width + "x" + height + " with " + channels.length + " channels", async (page, server) => {
    server.replies.currentdeviceinfo = deviceInfo(channels, 80);
    server.replies.controloptions = { controls: [{ type: "proportional", name: "meditation", color: "#7c2" },
                                                 { type: "proportional", name: "concentration", color: "#c30" }] };
    server.replies.bci = { meditation: 40, concentration: 70 };
    server.replies.grabfiltereddata = () => ({ data: channels.map((_, c) => Array.from({ length: 25 }, (_, k) => 30 * Math.sin(k / 4 + c))) });
    await page.goto(PAGE);
    await page.waitForFunction((n) => document.querySelectorAll("#chips .chip").length === n, channels.length);
    await page.waitForTimeout(500);
    checkBar(await barLayout(page), name + " signals");
    await keep(page, name + "-signals");
    await page.click(".bigButton[data-sub='rhythms']");
    await page.waitForFunction(() => document.querySelectorAll("#indicatorTable tr").length === 2);
    checkBar(await barLayout(page), name + " after a click on \"Показатели\"");
    await keep(page, name + "-indicators");
    await page.click(".bigButton[data-sub='search']");
    checkBar(await barLayout(page), name + " devices");
    await keep(page, name + "-devices");
    await page.click("#menuButton");
    await page.waitForTimeout(300);
    await keep(page, name + "-menu");
  }, { viewport: { width, height } }]);
}

// Every width from a phone's 390 px to 1280 px, in steps of 10 px: the bar stays whole with either belt.
for (const channels of [EIGHT, SIXTEEN]) {
  cases.push(["the top bar whole at every width from 390 to 1280 px with " + channels.length + " channels", async (page, server) => {
    server.replies.currentdeviceinfo = deviceInfo(channels, 80);
    await page.goto(PAGE);
    await page.waitForFunction((n) => document.querySelectorAll("#chips .chip").length === n, channels.length);
    const failing = [];
    for (let width = 390; width <= 1280; width += 10) {
      await page.setViewportSize({ width, height: 600 });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const faults = barFaults(await barLayout(page));
      if (faults.length)
        failing.push(width + " px: " + faults.join("; "));
    }
    check(failing.length === 0, channels.length + " channels: the bar whole at every width (" + failing.join(" | ") + ")");
  }]);
}

// Each scale list, its button and, opened at the bottom of the signal view, its items lie inside the
// window, and a click of the pointer (no scrolling first) at its last item picks that item.
for (const [width, height] of [[1280, 800], [600, 500], [390, 700]]) {
  cases.push(["the scale lists can be clicked at " + width + "x" + height, async (page, server) => {
    server.replies.currentdeviceinfo = deviceInfo(EIGHT, 80);
    await page.goto(PAGE);
    await page.waitForFunction(() => document.querySelectorAll("#chips .chip").length === 8);
    for (const [select, last] of [["verticalScale", "50"], ["horizontalScale", "50"]]) {
      const button = await reachable(page, "#" + select + "-button");
      check(button.ok, width + "x" + height + ": the " + select + " button is whole in the window (" + JSON.stringify(button.box) + ")");
      await page.click("#" + select + "-button");
      await page.waitForFunction((s) => document.getElementById(s + "-menu").offsetParent !== null, select);
      const items = await page.evaluate((s) => document.querySelectorAll("#" + s + "-menu li").length, select);
      const outside = [];
      for (let n = 1; n <= items; n++) {
        const item = await reachable(page, "#" + select + "-menu li:nth-child(-n+" + n + ")");
        if (!item.ok)
          outside.push(n + " " + JSON.stringify(item.box));
      }
      check(outside.length === 0, width + "x" + height + ": every item of the open " + select + " list is in the window (outside: " + outside + ")");
      await keep(page, width + "-" + select + "-open");
      const box = (await reachable(page, "#" + select + "-menu li")).box;
      await page.mouse.click((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
      check(await page.evaluate((s) => document.getElementById(s).value, select) === last,
            width + "x" + height + ": a click on the last item of " + select + " picks " + last);
    }
  }, { viewport: { width, height } }]);
}

cases.push(["the channel names and the time labels are drawn over the traces", async (page, server) => {
  const channels = ["F3", "F4", "O1"];
  server.replies.currentdeviceinfo = deviceInfo(channels, 80);
  // ±1000 µV from sample to sample: each band is scribbled over from top to bottom.
  server.replies.grabfiltereddata = () => ({ data: channels.map(() => Array.from({ length: 25 }, (_, k) => (k % 2 ? 1000 : -1000))) });
  await page.goto(PAGE);
  await page.waitForFunction(() => document.querySelectorAll("#chips .chip").length === 3);
  // The sweep passes the names' columns (the first 100 px) within a second, and the labels of the
  // first two seconds (a second is 20 mm of 5.27 px, 105 px) within two.
  await page.waitForTimeout(2500);
  await keep(page, "1280-names-over-traces");
  const view = await page.evaluate(() => { const r = document.getElementById("signalView").getBoundingClientRect(); return [r.left, r.top, r.height]; });
  for (let i = 0; i < channels.length; i++) {
    const clip = { x: view[0] + 10, y: view[1] + Math.round(i * view[2] / channels.length) + 6, width: 40, height: 10 };
    const pixels = await regionPixels(page, clip);
    check(pixels.trace === 0 && pixels.dark > 10,
          "channel " + (i + 1) + "'s name shows with no trace over it (trace pixels " + pixels.trace + ", text pixels " + pixels.dark + ")");
  }
  // "00:00" and "00:01" at the foot of their second lines.
  for (const second of [0, 1]) {
    const clip = { x: view[0] + Math.round(second * 20 * 5.27) + 4, y: view[1] + view[2] - 13, width: 26, height: 10 };
    const pixels = await regionPixels(page, clip);
    check(pixels.trace === 0 && pixels.dark > 10,
          "the time label of second " + second + " shows with no trace over it (trace pixels " + pixels.trace + ", text pixels " + pixels.dark + ")");
  }
}]);

runCases(cases, (page) => standIn(page), folder);
