// The search page of a site measured in chromium (for bench/site.sh): the
// time to load the whole index, then for each query the time from its
// input to the results on the page (the median of several runs).
//   node search_timing.mjs SITE_DIR QUERY...
// Prints "load_ms search_ms" (search_ms: the slowest query's median).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const [siteDir, ...queries] = process.argv.slice(2);
const chromium = (process.env.PATH || "").split(path.delimiter)
  .map((dir) => path.join(dir, "chromium")).find((p) => fs.existsSync(p));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "mebra-timing-"));
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update",
              "--disable-sync", "--disable-dev-shm-usage"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({
  executablePath: chromium, headless: false, args, userDataDir: profile,
  protocolTimeout: 600000,
});
try {
  const page = await browser.newPage();
  const started = Date.now();
  await page.goto(pathToFileURL(path.join(siteDir, "search.html")).href);
  await page.waitForSelector("body[data-search-state=done]", { timeout: 600000 });
  const load = Date.now() - started;
  let slowest = 0;
  for (const query of queries) {
    const times = await page.evaluate((q) => {
      const input = document.getElementById("q");
      const out = [];
      for (let k = 0; k < 5; ++k) {
        input.value = "";
        input.dispatchEvent(new Event("input"));
        const t = performance.now();
        input.value = q;
        input.dispatchEvent(new Event("input"));
        document.body.offsetHeight;  // the results laid out
        out.push(performance.now() - t);
      }
      return out.sort((a, b) => a - b);
    }, query);
    console.error(`${query}: ${times[2].toFixed(1)} ms`);
    slowest = Math.max(slowest, times[2]);
  }
  console.log(`${load} ${slowest.toFixed(1)}`);
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
