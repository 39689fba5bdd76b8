// The reference page in a browser: "Run" on version shows the reply in the console.
module.exports = async (page, url) => {
  const checks = [];
  await page.goto(url);
  checks.push([(await page.title()).startsWith("KorvantisPro API"), "the page has its title"]);
  const runs = await page.locator("cmd button.run").count();
  checks.push([runs > 5, "every command has a Run button (" + runs + ")"]);
  await page.locator("#version button.run, cmd:has(a#version) button.run").first().click();
  await page.waitForFunction(() => document.getElementById("consoleOutput").textContent.includes('"version"'),
                             null, { timeout: 10000 });
  const shown = await page.locator("#consoleOutput").textContent();
  const reply = JSON.parse(shown);
  checks.push([reply.command === "version" && reply.result === true, "Run on version shows its reply in the console"]);
  checks.push([shown.includes("\t"), "indented with tabs"]);
  const options = await page.locator("#calls option").count();
  checks.push([options === runs, "every call name is offered as a completion"]);
  return checks;
};
