// The catalogue site (mebra /H=) in a real browser: Debian's chromium,
// headless, driven by puppeteer-core, every page opened from file://.
//   MEBRA_BINARY       the built mebra
//   MEBRA_SOURCE_DIR   the source tree (the logs of tests/e2e/fixtures)
//   MEBRA_SCREENSHOTS  where the screenshots go (the build tree)
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const mebra = process.env.MEBRA_BINARY;
const source = process.env.MEBRA_SOURCE_DIR;
const shots = process.env.MEBRA_SCREENSHOTS;
const fixtures = path.join(source, "tests", "e2e", "fixtures");

function onPath(name) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

let work, browser, site, hostileSite;
const problems = [];  // console errors, page errors, failed loads, dialogs

function run(args, cwd) {
  return execFileSync(mebra, args, {
    cwd,
    env: { ...process.env, LC_ALL: "C.UTF-8" },
    encoding: "utf8",
  });
}

function sqlite(db, sql) {
  const out = execFileSync("sqlite3", ["-json", db, sql], { encoding: "utf8" });
  return out.trim() === "" ? [] : JSON.parse(out);
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), "mebra-browser-"));
  const logs = ["session1.log", "session2.log", "session3.log"];
  for (const log of logs) {
    fs.copyFileSync(path.join(fixtures, "sessions", log), path.join(work, log));
  }
  fs.copyFileSync(path.join(fixtures, "site", "hostile.log"),
                  path.join(work, "hostile.log"));
  run([...logs, "/S=c.db", "/H=site"], work);
  run(["hostile.log", "/S=h.db", "/H=hsite"], work);
  site = path.join(work, "site");
  hostileSite = path.join(work, "hsite");
  const executablePath = onPath("chromium");
  assert.ok(executablePath, "chromium is on the PATH");
  // No network, no first-run work, no profile but a new empty one; shared
  // memory in /tmp, for trees without a /dev/shm of their own (a chroot).
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-dev-shm-usage"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({
    executablePath,
    headless: false,  // the flag is in args: chromium's own headless mode
    args,
    userDataDir: fs.mkdtempSync(path.join(work, "profile-")),
  });
});

after(async () => {
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

async function openPage(file) {
  const page = await browser.newPage();
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`${file}: console: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`${file}: error: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`${file}: failed: ${r.url()}`));
  page.on("dialog", async (d) => {
    problems.push(`${file}: dialog: ${d.message()}`);
    await d.dismiss();
  });
  await page.goto(pathToFileURL(file).href, { waitUntil: "load" });
  return page;
}

function assertNoProblems() {
  assert.deepEqual(problems.splice(0), []);
}

async function tableColumn(page, column) {
  return page.$$eval("table.entries tbody tr", (rows, c) =>
    rows.map((row) => row.cells[c].getAttribute("data-v")), column);
}

function boardsOf(db) {
  return sqlite(db, "SELECT id, sig, board_number, sub_path, path FROM boards ORDER BY id");
}

test("index, SIG and board pages lead to the database's entries", async () => {
  const db = path.join(work, "c.db");
  const page = await openPage(path.join(site, "index.html"));
  assert.equal(await page.$eval("html", (h) => h.lang), "ja");
  const sigs = await page.$$eval("table.sigs tbody th a", (as) => as.map((a) => a.textContent));
  assert.deepEqual(sigs, sqlite(db, "SELECT DISTINCT sig FROM boards ORDER BY sig").map((r) => r.sig));
  // Every board, reached by clicks from the index.
  for (const board of boardsOf(db)) {
    await page.goto(pathToFileURL(path.join(site, "index.html")).href);
    await Promise.all([page.waitForNavigation(),
                       page.evaluate((sig) => {
                         [...document.querySelectorAll("table.sigs a")]
                           .find((a) => a.textContent === sig).click();
                       }, board.sig)]);
    await Promise.all([page.waitForNavigation(),
                       page.click(`a[href="board-${board.id}.html"]`)]);
    assert.ok(page.url().endsWith(`/board-${board.id}.html`));
    const rows = await page.$$eval("table.entries tbody tr", (trs) => trs.map((tr) => ({
      id: tr.id,
      entry: Number(tr.cells[0].textContent),
      description: tr.cells[1].textContent,
      files: [...tr.cells[2].querySelectorAll(".name")].map((s) => s.textContent).join(","),
      uploader: tr.cells[3].textContent,
      date: tr.cells[4].textContent,
      size: tr.cells[5].getAttribute("data-v"),
    })));
    const want = sqlite(db, `SELECT entry, description, uploader, date, size,
        (SELECT group_concat(name, ',') FROM (SELECT name FROM files f
          WHERE f.sig = e.sig AND f.board_number = e.board_number
            AND f.sub_path = e.sub_path AND f.entry = e.entry ORDER BY seq)) AS files
        FROM entries e WHERE sig = '${board.sig.replace(/'/g, "''")}'
        AND board_number = ${board.board_number}
        AND sub_path = '${board.sub_path.replace(/'/g, "''")}' ORDER BY entry`);
    assert.deepEqual(rows, want.map((e) => ({
      id: `e${e.entry}`, entry: e.entry, description: e.description ?? "",
      files: e.files ?? "", uploader: e.uploader ?? "", date: e.date ?? "",
      size: e.size === null ? "" : String(e.size),
    })), `board ${board.id}`);
  }
  await page.close();
  assertNoProblems();
});

test("headers sort by size and by date, and back", async () => {
  const db = path.join(work, "c.db");
  const biggest = sqlite(db, `SELECT b.id FROM boards b JOIN entries e USING (sig, board_number, sub_path)
      GROUP BY b.id ORDER BY count(*) DESC, b.id LIMIT 1`)[0].id;
  const page = await openPage(path.join(site, `board-${biggest}.html`));
  const entryOrder = await tableColumn(page, 0);
  const sorted = (values, numeric, down) => [...values].sort((a, b) => {
    const x = numeric ? (a === "" ? -Infinity : Number(a)) : a;
    const y = numeric ? (b === "" ? -Infinity : Number(b)) : b;
    return (x < y ? -1 : x > y ? 1 : 0) * (down ? -1 : 1);
  });
  for (const [column, numeric] of [[5, true], [4, false]]) {
    const button = `table.entries thead th:nth-child(${column + 1}) button`;
    await page.click(button);
    const up = await tableColumn(page, column);
    assert.deepEqual(up, sorted(up, numeric, false));
    assert.equal(await page.$eval(`table.entries thead th:nth-child(${column + 1})`,
                                  (th) => th.getAttribute("aria-sort")), "ascending");
    await page.click(button);
    const down = await tableColumn(page, column);
    assert.deepEqual(down, sorted(down, numeric, true));
  }
  // Without the script the rows stand in entry order.
  assert.deepEqual(entryOrder, sorted(entryOrder, true, false));
  const plain = await browser.newPage();
  await plain.setJavaScriptEnabled(false);
  await plain.goto(pathToFileURL(path.join(site, `board-${biggest}.html`)).href);
  assert.deepEqual(await tableColumn(plain, 0), entryOrder);
  await plain.close();
  await page.close();
  assertNoProblems();
});

test("the breadcrumb's links lead back up", async () => {
  const db = path.join(work, "c.db");
  const deep = sqlite(db, "SELECT id, sig, path FROM boards ORDER BY length(path) - length(replace(path, '>', '')) DESC, id LIMIT 1")[0];
  const steps = deep.path.split(" > ");
  assert.ok(steps.length >= 3);
  const page = await openPage(path.join(site, `board-${deep.id}.html`));
  const crumbs = await page.$$eval("nav.crumbs li", (lis) => lis.map((li) => li.textContent));
  assert.deepEqual(crumbs, ["カタログ", deep.sig, ...steps]);
  for (let k = 1; k < crumbs.length - 1; ++k) {
    await page.goto(pathToFileURL(path.join(site, `board-${deep.id}.html`)).href);
    const href = await page.$eval(`nav.crumbs li:nth-child(${k + 1}) a`, (a) => a.href);
    await Promise.all([page.waitForNavigation(),
                       page.click(`nav.crumbs li:nth-child(${k + 1}) a`)]);
    assert.equal(page.url(), href);
    assert.match(page.url(), /\/sig-\d+\.html(#m\d+)?$/);
    if (k === 1) {
      assert.equal(await page.$eval("h1", (h) => h.textContent), deep.sig);
    } else {
      // The menu the step names, in the SIG's tree.
      const label = await page.evaluate(() => {
        const node = document.getElementById(location.hash.slice(1));
        return node.firstElementChild.textContent;
      });
      assert.equal(label, steps[k - 2]);
    }
  }
  await page.goto(pathToFileURL(path.join(site, `board-${deep.id}.html`)).href);
  await Promise.all([page.waitForNavigation(), page.click("nav.crumbs li:first-child a")]);
  assert.ok(page.url().endsWith("/index.html"));
  await page.close();
  assertNoProblems();
});

// What /F= finds, as the search page's data-entry texts.
function searchedByProgram(query) {
  const db = path.join(work, "c.db");
  const keys = new Map(boardsOf(db).map((b) => [`${b.sig} [${b.path}]`,
                                                `${b.sig}|${b.board_number}|${b.sub_path}`]));
  const out = run(["/S=c.db", `/F=${query}`], work);
  const found = [];
  for (const line of out.split("\n")) {
    const m = /^(\S+ \[.*?\]) (\d+) /.exec(line);
    if (m && keys.has(m[1])) found.push(`${keys.get(m[1])}|${m[2]}`);
  }
  const count = /\n(\d+) 件見つかりました/.exec(out);
  assert.ok(count, out);
  assert.equal(found.length, Number(count[1]), out);
  return found;
}

async function searchedBySite(page) {
  await page.waitForSelector("body[data-search-state=done]");
  return page.$$eval("#search-results li", (lis) => lis.map((li) => li.dataset.entry));
}

test("the search finds what /F= finds", async () => {
  const queries = [
    "lzh", "QED", "qed.lzh", "ＱＥＤ", "ｖｅｒ", "Ver2", "ﾃﾞｨｽｸ", "ﾀﾞﾝｼﾞｮﾝ",
    "だんじょん", "ぱずる", "パズル", "ﾊﾟｽﾞﾙ", "版", "作品", "画像", "ｔｅｒｍ",
    "の", "）", "> ２", "存在しない題名", "𠮷", "a", "〜", "～",
  ];
  const page = await openPage(path.join(site, "search.html"));
  for (const query of queries) {
    const want = searchedByProgram(query);
    await page.goto(pathToFileURL(path.join(site, "search.html")).href +
                    "?q=" + encodeURIComponent(query));
    const got = await searchedBySite(page);
    assert.deepEqual(got, want, `query ${query}`);
    const count = await page.$eval("#search-count", (p) => p.textContent);
    assert.equal(count, `${want.length} 件`, `query ${query}`);
  }
  // Typed: the query goes into the address, the results follow each key.
  await page.goto(pathToFileURL(path.join(site, "search.html")).href);
  await searchedBySite(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), "q");
  await page.keyboard.type("ﾃﾞｨｽｸ");
  assert.deepEqual(await searchedBySite(page), searchedByProgram("ﾃﾞｨｽｸ"));
  assert.equal(new URL(page.url()).searchParams.get("q"), "ﾃﾞｨｽｸ");
  // Each result leads to its row.
  const first = await page.$eval("#search-results li a", (a) => a.getAttribute("href"));
  await Promise.all([page.waitForNavigation(), page.click("#search-results li a")]);
  assert.ok(page.url().endsWith(first));
  assert.equal(await page.evaluate(() => document.querySelector(":target").tagName), "TR");
  await page.close();
  assertNoProblems();
});

// Every character of code page 932, alone and before each half-width
// voiced mark, with its fold by Python's unicodedata, from the script that
// makes the program's fold table.
function foldReference() {
  const script = `
import json, sys
sys.path.insert(0, sys.argv[1])
import make_search_fold_table as t
texts = [text for code, raw, text in t.characters() if code != 0]
marks = [bytes([m]).decode("cp932") for m in t.HALF_WIDTH_MARKS]
cases = [[x, t.fold(x)] for x in texts]
cases += [[x + m, t.fold(x + m)] for x in texts for m in marks]
json.dump(cases, sys.stdout)
`;
  return JSON.parse(execFileSync("python3", ["-c", script, path.join(source, "src", "sjis")],
                                 { encoding: "utf8", maxBuffer: 1 << 26 }));
}

test("the search page folds every character as the program does", async () => {
  const cases = foldReference();
  assert.ok(cases.length > 20000);
  const page = await openPage(path.join(site, "search.html"));
  const wrong = await page.evaluate((all) => all.filter(([text, want]) =>
    window.MEBRA_FOLD(text) !== want), cases);
  assert.deepEqual(wrong, []);
  // Text that no log can hold finds nothing, as with /F=.
  assert.deepEqual(await page.evaluate(() => ["𠮷", "\u00a0", "", "a\u0301"]
    .map((t) => window.MEBRA_FOLD(t))), [null, null, null, null]);
  await page.close();
  assertNoProblems();
});

test("texts of a hostile log are shown as text and run nothing", async () => {
  const db = path.join(work, "h.db");
  const entries = sqlite(db, "SELECT description, uploader FROM entries ORDER BY entry");
  const boards = boardsOf(db);
  const pages = fs.readdirSync(hostileSite).filter((f) => f.endsWith(".html"));
  for (const file of pages) {
    const page = await openPage(path.join(hostileSite, file));
    const found = await page.evaluate(() => ({
      images: document.images.length,
      scripts: [...document.scripts].map((s) => s.getAttribute("src")),
      text: document.body.innerText,
      cells: [...document.querySelectorAll("table.entries td")].map((td) => td.textContent),
      crumbs: [...document.querySelectorAll("nav.crumbs li")].map((li) => li.textContent),
    }));
    assert.equal(found.images, 0, file);
    for (const src of found.scripts) {
      assert.ok(src === "site.js" || /^search-(index|\d+)\.js$/.test(src), `${file}: ${src}`);
    }
    if (file.startsWith("board-")) {
      for (const e of entries) {
        assert.ok(found.cells.includes(e.description), `${file}: ${e.description}`);
        assert.ok(found.cells.includes(e.uploader), `${file}: ${e.uploader}`);
      }
      assert.deepEqual(found.crumbs, ["カタログ", boards[0].sig, ...boards[0].path.split(" > ")]);
    }
    if (file === "index.html") assert.ok(found.text.includes(boards[0].sig));
    await page.close();
  }
  const page = await openPage(path.join(hostileSite, "search.html"));
  await page.goto(pathToFileURL(path.join(hostileSite, "search.html")).href + "?q=" +
                  encodeURIComponent("<script>"));
  await searchedBySite(page);
  const titles = await page.$$eval("#search-results .title", (s) => s.map((x) => x.textContent));
  assert.deepEqual(titles, [entries[0].description]);
  assert.equal(await page.evaluate(() => document.images.length), 0);
  await page.close();
  assertNoProblems();
});

test("every link and asset of every page resolves", async () => {
  for (const root of [site, hostileSite]) {
    const pages = fs.readdirSync(root).filter((f) => f.endsWith(".html"));
    const ids = new Map();
    const links = [];
    for (const file of pages) {
      const page = await openPage(path.join(root, file));
      const found = await page.evaluate(() => ({
        ids: [...document.querySelectorAll("[id]")].map((e) => e.id),
        refs: [...document.querySelectorAll("a[href], link[href], script[src], form[action]")]
          .map((e) => e.href || e.src || e.action),
      }));
      ids.set(file, new Set(found.ids));
      links.push(...found.refs.map((ref) => [file, ref]));
      await page.close();
    }
    // The pieces of the search index, which the script loads itself.
    const index = fs.readFileSync(path.join(root, "search-index.js"), "utf8");
    const chunks = Number(/chunks: (\d+)/.exec(index)[1]);
    for (let n = 0; n < chunks; ++n) {
      links.push(["search.html", pathToFileURL(path.join(root, `search-${n}.js`)).href]);
    }
    assert.ok(links.length > pages.length);
    for (const [from, ref] of links) {
      if (ref.startsWith("data:")) continue;
      const url = new URL(ref);
      assert.equal(url.protocol, "file:", `${from}: ${ref}`);
      const target = decodeURIComponent(url.pathname);
      assert.equal(path.dirname(target), root, `${from}: ${ref}`);
      assert.ok(fs.existsSync(target), `${from}: ${ref}`);
      if (url.hash) {
        assert.ok(ids.get(path.basename(target))?.has(url.hash.slice(1)), `${from}: ${ref}`);
      }
    }
  }
  assertNoProblems();
});

test("served by a static web server, the pages work as from file://", async () => {
  const types = { ".html": "text/html; charset=utf-8", ".css": "text/css",
                  ".js": "text/javascript; charset=utf-8" };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).slice(1);
    const file = path.join(site, name);
    if (path.dirname(file) !== site || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}/`;
  try {
    const page = await openPage(path.join(site, "index.html"));
    for (const file of fs.readdirSync(site).filter((f) => f.endsWith(".html"))) {
      await page.goto(base + file, { waitUntil: "load" });
    }
    await page.goto(base + "search.html?q=" + encodeURIComponent("ぱずる"));
    assert.deepEqual(await searchedBySite(page), searchedByProgram("ぱずる"));
    await page.close();
  } finally {
    server.close();
  }
  assertNoProblems();
});

test("screenshots of the index, a board and a search", async () => {
  fs.mkdirSync(shots, { recursive: true });
  const db = path.join(work, "c.db");
  const board = sqlite(db, "SELECT id FROM boards WHERE path LIKE '%ユーティリティ%' ORDER BY id LIMIT 1")[0].id;
  const views = [
    ["index.png", "index.html", "light"],
    ["board.png", `board-${board}.html`, "light"],
    ["search.png", "search.html?q=" + encodeURIComponent("ﾃﾞｨｽｸ"), "light"],
    ["board-dark.png", `board-${board}.html`, "dark"],
    ["board-phone.png", `board-${board}.html`, "light", 390],
  ];
  for (const [name, file, scheme, width] of views) {
    const page = await openPage(path.join(site, "index.html"));
    await page.setViewport({ width: width || 1100, height: 700 });
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    await page.goto(pathToFileURL(site).href + "/" + file);
    if (file.startsWith("search")) await searchedBySite(page);
    await page.screenshot({ path: path.join(shots, name), fullPage: true });
    await page.close();
  }
  assertNoProblems();
});
