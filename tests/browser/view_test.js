// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The HTML view in a real browser: folding, jumping, the extent under the
// pointer, the index's links and sorting, and a hostile source kept inert.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { launch, open, tempDir, cli, pageFor } = require("./lib.js");

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
});

const FOLDS = [
  "int f(int x)", //  1
  "{", //             2  block: 3 to 8 fold
  "\tif (x) {", //    3  block: 4
  "\t\ta();", //      4
  "\t} else {", //    5  block: 6
  "\t\tb();", //      6
  "\t}", //           7
  "\treturn 0;", //   8
  "}", //             9
  "#ifdef A", //     10
  "int g(int a) {", // 11  its block ends at the #else: nothing to fold
  "#else", //        12
  "int g(void) {", // 13  block: 14 and 15
  "#endif", //       14
  "\tc();", //       15
  "}", //            16
].join("\n");

// The view of `files` ({name: text}) in a fresh folder; returns the folder.
// The fixtures' folds follow the listing's rules (an #else ends the block
// of its #if's head); C rules are read back against their listing.
function view(name, files, args = ["--view-rules=listing"]) {
  const dir = tempDir(name);
  for (const [file, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, "src", file)), { recursive: true });
    fs.writeFileSync(path.join(dir, "src", file), text);
  }
  const r = cli(["--html=" + path.join(dir, "view"), ...args, "."], { cwd: path.join(dir, "src") });
  assert.equal(r.status, 0, r.stderr);
  return path.join(dir, "view");
}

// The numbers of the lines out of view.
const hidden = (page) =>
  page.evaluate(() => [...document.querySelectorAll("#code p")].filter((p) => p.hidden).map((p) => +p.id));

const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);

test("folding hides exactly a block's lines and unfolding restores them", async () => {
  const dir = view("fold", { "fold.c": FOLDS });
  const { page, problems } = await open(browser, pageFor(dir, "./fold.c"));
  const openers = await page.evaluate(() => [...document.querySelectorAll("#code p.o")].map((p) => +p.id));
  assert.deepEqual(openers, [2, 3, 5, 13]);

  // On the fold mark, just right of the line number.
  const mark = await page.evaluate(() => parseFloat(getComputedStyle(document.getElementById("1"), "::before").width) + 6);
  const toggle = (n) => page.click(`#code p[id="${n}"]`, { position: { x: mark, y: 6 } });
  await toggle(2);
  assert.deepEqual(await hidden(page), range(3, 8));
  assert.match(await page.textContent('#code p[id="2"] .more'), /6 lines/);
  await toggle(2);
  assert.deepEqual(await hidden(page), []);

  // An inner fold stays folded inside an outer one that opens and closes.
  await toggle(3);
  await toggle(2);
  await toggle(2);
  assert.deepEqual(await hidden(page), [4]);
  await toggle(3);
  await toggle(13);
  assert.deepEqual(await hidden(page), [14, 15]);

  await page.click("#fold-all");
  assert.deepEqual(await hidden(page), [...range(3, 8), 14, 15]);
  await page.click("#unfold-all");
  assert.deepEqual(await hidden(page), []);
  await page.fill("#depth", "2");
  await page.click("#fold-depth");
  assert.deepEqual(await hidden(page), [4, 6]);
  await page.keyboard.press("u");
  assert.deepEqual(await hidden(page), []);
  assert.deepEqual(problems, []);
});

test("a marker's numbers lead to the lines that opened their blocks", async () => {
  const body = Array.from({ length: 300 }, (_, i) => `\tstep(${i});`);
  const text = ["int big(void)", "{", "\tif (x) {", ...body, "\t}", "}", FOLDS].join("\n");
  const dir = view("jump", { "jump.c": text });
  const { page, problems } = await open(browser, pageFor(dir, "./jump.c"));

  // A short marker is plain text: a click finds the level from where it
  // falls, on the number of level k.
  const clickLevel = async (n, k) => {
    const { x, y } = await page.evaluate(
      ([n, k]) => {
        const u = document.querySelector(`#code p[id="${n}"] > u`);
        u.scrollIntoView({ block: "center" });
        const t = u.firstChild;
        const at = t.data.split(":").slice(0, k - 1).reduce((a, s) => a + s.length + 1, 0);
        const r = document.createRange();
        r.setStart(t, at);
        r.setEnd(t, at + 1);
        const b = r.getBoundingClientRect();
        return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
      },
      [n, k],
    );
    await page.mouse.click(x, y);
  };
  // Line 250 is in blocks 1 (line 2) and 2 (line 3): 1:2:.
  await page.locator('#code p[id="250"]').scrollIntoViewIfNeeded();
  assert.equal(await page.textContent('#code p[id="250"] > u'), "1:2:");
  await clickLevel(250, 1);
  await page.waitForFunction(() => location.hash === "#L2");
  const inView = async (n) => {
    const box = await page.locator(`#code p[id="${n}"]`).boundingBox();
    return box && box.y >= 0 && box.y + box.height <= 800;
  };
  assert.ok(await inView(2));
  await page.locator('#code p[id="250"]').scrollIntoViewIfNeeded();
  await clickLevel(250, 2);
  await page.waitForFunction(() => location.hash === "#L3");

  // After #ifdef/#else heads the body belongs to the #else head's block.
  const shift = 305;
  await page.locator(`#code p[id="${15 + shift}"]`).scrollIntoViewIfNeeded();
  await clickLevel(15 + shift, 1);
  await page.waitForFunction((n) => location.hash === "#L" + n, 13 + shift);

  // A target inside a folded block is unfolded first.
  await page.click("#fold-all");
  await page.evaluate(() => (location.hash = ""));
  await page.evaluate(() => window.nestmark.reveal(250));
  assert.ok(!(await hidden(page)).includes(250));
  assert.deepEqual(problems, []);
});

test("the extent of the block under the pointer is highlighted", async () => {
  const dir = view("hover", { "fold.c": FOLDS });
  const { page, problems } = await open(browser, pageFor(dir, "./fold.c"));
  await page.hover('#code p[id="4"]', { position: { x: 300, y: 5 } });
  const [hl, first, last] = await page.evaluate(() =>
    ["#hl", '#code p[id="3"]', '#code p[id="5"]'].map((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { top: Math.round(r.top), bottom: Math.round(r.bottom) };
    }),
  );
  assert.ok(Math.abs(hl.top - first.top) <= 1, `${hl.top} ${first.top}`);
  assert.ok(Math.abs(hl.bottom - last.bottom) <= 1, `${hl.bottom} ${last.bottom}`);
  assert.deepEqual(problems, []);
});

test("the index links every source to its own page and sorts", async () => {
  const names = ["dir a/x.c", "dir b/x.c", "h#sh.c", "q?.c", "p%41.c", "p%2541.c", "sp ace.c", "<img src=x onerror=alert(1)>.c"];
  const files = {};
  names.forEach((n, i) => (files[n] = "{\n".repeat(i + 1)));
  const dir = tempDir("index");
  fs.mkdirSync(path.join(dir, "src"));
  for (const [n, t] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, "src", n)), { recursive: true });
    fs.writeFileSync(path.join(dir, "src", n), t);
  }
  // A name that is no UTF-8.
  fs.writeFileSync(Buffer.concat([Buffer.from(path.join(dir, "src") + "/"), Buffer.from([0xff, 0xfe]), Buffer.from(".c")]), "x\n".repeat(20));
  const r = cli(["--html=" + path.join(dir, "view"), "."], { cwd: path.join(dir, "src") });
  assert.equal(r.status, 0, r.stderr);

  const { page, problems } = await open(browser, path.join(dir, "view", "index.html"));
  const rows = await page.evaluate(() =>
    [...document.querySelectorAll("#files .k > .r")].map((r) => ({ href: r.querySelector("a").getAttribute("href"), text: r.children[0].textContent })),
  );
  assert.equal(rows.length, names.length + 1);
  assert.equal(new Set(rows.map((r) => r.href)).size, rows.length);
  assert.ok(rows.some((r) => r.text === "./\\xFF\\xFE.c"));
  for (const row of rows) {
    await page.click(`#files a[href="${row.href}"]`);
    await page.waitForSelector("html[data-ready]", { state: "attached" });
    assert.equal(await page.textContent("h1"), row.text);
    await page.goBack();
    await page.waitForSelector("#files", { state: "attached" });
  }
  // Each x.c holds as many lines as its place in the list, plus one.
  await page.click("#files .h > span:nth-child(2)");
  const lines = () => page.evaluate(() => [...document.querySelectorAll("#files .k > .r")].map((r) => +r.children[1].textContent));
  const up = await lines();
  assert.deepEqual(up, [...up].sort((a, b) => a - b));
  await page.click("#files .h > span:nth-child(2)");
  assert.deepEqual(await lines(), [...up].reverse());
  assert.deepEqual(problems, []);
});

test("nothing in a source runs, loads or turns into markup", async () => {
  const hostile = Buffer.concat([
    Buffer.from(
      [
        "</script><script>window.pwned = 1</script>",
        '<img src=x onerror="window.pwned=2"><svg onload="window.pwned=3"></svg>',
        "<style>body{display:none}</style><!-- &amp; &lt; \"q\" 'single' `tick`",
        '<iframe src="javascript:parent.pwned=4"></iframe><a href="https://example.invalid/">x</a>',
        "<u><b>9</b>:</u>{ fake marker",
        "",
      ].join("\n"),
    ),
    Buffer.from([0xe9, 0xff, 0x20, 0xe2, 0x80, 0xae, 0x61, 0x62, 0x00, 0x3c, 0x62, 0x3e, 0x0a]),
  ]);
  const dir = tempDir("hostile");
  const name = '<img src=x onerror=window.pwned=5>"&amp;.c';
  fs.writeFileSync(path.join(dir, name), hostile);
  const r = cli(["--html=" + path.join(dir, "view"), "-W", name], { cwd: dir });
  assert.equal(r.status, 0, r.stderr);

  // As the index shows it: in text only & and < are markup.
  const escaped = name.replace(/&/g, "&amp;").replace(/</g, "&lt;");
  for (const file of [pageFor(path.join(dir, "view"), escaped), path.join(dir, "view", "index.html")]) {
    const { page, problems } = await open(browser, file);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.deepEqual(problems, []);
    if (file.endsWith("index.html")) continue;
    const tags = await page.evaluate(() => [...new Set([...document.querySelectorAll("#code *")].map((e) => e.localName))].sort());
    for (const t of tags) assert.ok(["b", "del", "div", "em", "i", "p", "q", "u"].includes(t), t);
    // The source text of a line, without markers, slot or findings.
    const text = (n) =>
      page.evaluate((n) => {
        const p = document.getElementById(String(n)).cloneNode(true);
        for (const e of p.querySelectorAll(":scope > u, :scope > q, :scope > em")) e.remove();
        return p.textContent.replace(/\n$/, "");
      }, n);
    assert.equal(await text(1), "</script><script>window.pwned = 1</script>");
    assert.equal(await text(5), "<u><b>9</b>:</u>{ fake marker");
    assert.equal(await page.evaluate(() => document.querySelectorAll('#code p[id="5"] > u').length), 2);
    assert.equal(await text(6), "\\xE9\\xFF U+202EabNUL<b>");
    assert.equal(await page.textContent("h1"), name);
  }
});
