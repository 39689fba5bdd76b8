// Opens a page in Debian's headless Chromium and runs one scenario on it.
// Usage: node run_in_chromium.js <scenario module> <url> [arguments...]; the scenario module exports
// async function (page, url, args) returning a list of [ok, text] checks, printed one per line.
const path = require("path");
const { chromium } = require(path.join(process.env.TAVLIX_BROWSER_MODULES, "playwright-core"));

(async () => {
  const [scenarioPath, url, ...args] = process.argv.slice(2);
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  let failed = 0;
  try {
    const page = await browser.newPage();
    const checks = await require(path.resolve(scenarioPath))(page, url, args);
    for (const [ok, text] of checks) {
      console.log((ok ? "ok   " : "FAIL ") + text);
      if (!ok) failed++;
    }
  } catch (error) {
    console.log("FAIL " + error);
    failed++;
  } finally {
    await browser.close();
  }
  process.exit(failed ? 1 : 0);
})();
