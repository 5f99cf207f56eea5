// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The view on a phone and on a laptop: the index's width and columns, the
// scale a page opens at, where links land after folds, labels that fit,
// and what reading, keys, copies and printing give.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { launch, open, tempDir, cli, pageFor, viewOf: view } = require("./lib.js");

const WIDE = { width: 1366, height: 768 };
const PHONE = { width: 390, height: 844 };
const MOBILE = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const SCREENS = [
  ["desktop", WIDE, {}],
  ["phone", PHONE, MOBILE],
];
let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
});

// Functions in blocks, with long lines, branches and a finding: 3,000 lines.
function longSource() {
  const out = [];
  for (let f = 0; f < 120; f++) {
    out.push(`int f${f}(int a)`, "{");
    out.push(`\tif (a > ${f}) {`, "\t\treturn g(" + "a, ".repeat(40) + "a);", "\t}");
    for (let k = 0; k < 18; k++) out.push(`\tx${k} = a * ${k};`);
    out.push("}", "");
  }
  out.push("#ifdef A", "int p;", "#elif B", "int q;", "#else", "int r;", "#endif", "}");
  return out.join("\n") + "\n";
}

test("the index is as wide as the window, and its heading and columns line up on a phone", async () => {
  // Enough rows for groups that are not laid out, with long paths.
  const files = {};
  for (let i = 0; i < 600; i++) files[`drivers/some/rather/long/directory/name/file_${i}.c`] = "{\n}\n".repeat(i % 7);
  const dir = view("index", files);
  for (const [name, viewport, options] of SCREENS) {
    const { page, problems } = await open(browser, path.join(dir, "index.html"), viewport, options);
    assert.equal(await page.evaluate(() => visualViewport.scale), 1, name);
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), viewport.width, name);
    // Each shown heading over its column, none running into the next.
    const columns = await page.evaluate(() => {
      const shown = (r) => [...r.children].filter((c) => getComputedStyle(c).display !== "none");
      const box = (c) => {
        const r = c.getBoundingClientRect();
        const inner = c.firstElementChild ? c.firstElementChild.getBoundingClientRect() : r;
        return { left: r.left, right: r.right, top: r.top, contentRight: inner.right, text: c.textContent };
      };
      return {
        head: shown(document.querySelector("#files .h")).map(box),
        row: shown(document.querySelector("#files .k > .r")).map(box),
      };
    });
    assert.equal(columns.head.length, columns.row.length, `${name}: ${JSON.stringify(columns)}`);
    columns.head.forEach((h, i) => {
      const c = columns.row[i];
      assert.ok(Math.abs(h.left - c.left) < 1 && Math.abs(h.right - c.right) < 1, `${name}: ${h.text} over ${JSON.stringify(c)}`);
      assert.ok(h.contentRight <= h.right + 0.5 && h.right <= viewport.width, `${name}: ${h.text} runs over: ${JSON.stringify(h)}`);
      assert.equal(h.top, columns.head[0].top, `${name}: ${h.text} on a row of its own`);
    });
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("a page opens at its own scale on a phone, and its slot labels fit", async () => {
  const branches = "#ifdef A\nint a;\n#else\nint b;\n#endif\n" + longSource();
  const dir = view("scale", { "b.c": branches });
  for (const [name, viewport, options] of SCREENS) {
    const { page, problems } = await open(browser, pageFor(dir, "b.c"), viewport, options);
    assert.equal(await page.evaluate(() => visualViewport.scale), 1, name);
    const cut = await page.evaluate(() =>
      [...document.querySelectorAll("#code q")].filter((q) => q.scrollWidth > q.clientWidth + 1).map((q) => q.parentElement.id),
    );
    assert.deepEqual(cut, [], `${name}: slot labels cut`);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("links land on their line after folds, also on reload; off-screen lines keep their true height", async () => {
  const dir = view("land", { "long.c": longSource() });
  for (const [name, viewport, options] of SCREENS) {
    const { page, problems } = await open(browser, pageFor(dir, "long.c"), viewport, options);
    const height = () => page.evaluate(() => document.documentElement.scrollHeight);
    // The page's height with every group laid out, against what it claims.
    const trueHeight = () =>
      page.evaluate(async () => {
        const top = scrollY;
        for (let y = 0; y < document.documentElement.scrollHeight; y += innerHeight / 2) {
          scrollTo(0, y);
          await new Promise(requestAnimationFrame);
        }
        scrollTo(0, top);
        await new Promise(requestAnimationFrame);
        return document.documentElement.scrollHeight;
      });
    const landed = () =>
      page.evaluate(() => {
        const n = location.hash.match(/\d+/)[0];
        const r = document.getElementById(n).getBoundingClientRect();
        const bar = document.getElementById("bar").getBoundingClientRect();
        return r.top >= Math.max(bar.bottom, 0) - 1 && r.bottom <= innerHeight ? "" : `line ${n} at ${r.top}`;
      });
    await page.evaluate(() => window.nestmark.foldWhere(() => true));
    const folded = await height();
    assert.ok(Math.abs(folded - (await trueHeight())) < 40, `${name}: folded page ${folded}`);
    await page.evaluate(() => (location.hash = "#L2900"));
    await page.waitForTimeout(100);
    assert.equal(await landed(), "", name);
    // A range link reloaded after folding: the fold is gone, the line shows.
    await page.evaluate(() => window.nestmark.foldWhere(() => true));
    await page.evaluate(() => (location.hash = "#L2600-L2602"));
    await page.waitForTimeout(100);
    await page.reload();
    await page.waitForSelector("html[data-ready]", { state: "attached" });
    await page.waitForTimeout(200);
    assert.equal(await landed(), "", `${name}: after reload`);
    // Unfolded and wrapped, the page is as long as its lines.
    await page.evaluate(() => window.nestmark.foldWhere(() => true));
    await page.evaluate(() => window.nestmark.foldWhere(() => false));
    const open_ = await height();
    assert.ok(Math.abs(open_ - (await trueHeight())) < 40, `${name}: unfolded page ${open_}`);
    await page.keyboard.press("w");
    const wrapped = await height();
    const real = await trueHeight();
    assert.ok(Math.abs(wrapped - real) < real * 0.1, `${name}: wrapped page ${wrapped}, ${real} laid out`);
    await page.keyboard.press("w");
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("a group seen before a fold and off screen after it takes its new height", async () => {
  const dir = view("seen", { "long.c": longSource() });
  const { page, problems } = await open(browser, pageFor(dir, "long.c"), WIDE);
  // Every group laid out once, unfolded; then folded from the top.
  const sweep = () =>
    page.evaluate(async () => {
      for (let y = 0; y < document.documentElement.scrollHeight; y += innerHeight / 2) {
        scrollTo(0, y);
        await new Promise(requestAnimationFrame);
      }
      scrollTo(0, 0);
      await new Promise(requestAnimationFrame);
      return document.documentElement.scrollHeight;
    });
  await sweep();
  await page.evaluate(() => window.nestmark.foldWhere(() => true));
  const claimed = await page.evaluate(() => document.documentElement.scrollHeight);
  assert.ok(Math.abs(claimed - (await sweep())) < 40, `folded page ${claimed}`);
  assert.deepEqual(problems, []);
});

test("Shift+L extends the link; a copy of all holds the code alone; controls show as named badges", async () => {
  const text = "int f(void)\n{\n\tx = 1;\x1b\n\ty = 2;\x08\x07\r;\n}\n";
  const dir = view("keys", { "k.c": text });
  const { page, problems } = await open(browser, pageFor(dir, "k.c"), WIDE);
  await page.click('#code p[id="2"]', { position: { x: 3, y: 5 } });
  await page.waitForFunction(() => location.hash === "#L2");
  await page.focus('#code p[id="2"]');
  await page.keyboard.press("j");
  await page.keyboard.press("j");
  await page.keyboard.press("Shift+L");
  await page.waitForFunction(() => location.hash === "#L2-L4", null, { timeout: 2000 });
  const copied = await page.evaluate(() => {
    getSelection().selectAllChildren(document.body);
    const e = new ClipboardEvent("copy", { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
    document.dispatchEvent(e);
    return e.clipboardData.getData("text/plain");
  });
  assert.equal(copied, text.replace(/\n$/, ""));
  const badges = await page.evaluate(() => [...document.querySelectorAll("#code i")].map((i) => i.textContent));
  assert.deepEqual(badges, ["ESC", "BS", "BEL", "CR"]);
  assert.deepEqual(problems, []);
});

test("printing gives dark text on paper in either scheme and marks folded lines", async () => {
  const dir = view("print", { "p.c": longSource() });
  for (const scheme of ["light", "dark"]) {
    const { page, problems } = await open(browser, pageFor(dir, "p.c"), WIDE);
    await page.evaluate(() => window.nestmark.foldWhere(() => true));
    await page.emulateMedia({ media: "print", colorScheme: scheme });
    const seen = await page.evaluate(() => {
      const p = document.getElementById("3");
      const more = document.querySelector("#code .more");
      return { color: getComputedStyle(p).color, body: getComputedStyle(document.body).backgroundColor, more: more ? more.getClientRects().length > 0 && more.textContent : "" };
    });
    const dark = seen.color.match(/\d+/g).slice(0, 3).every((v) => +v < 100);
    assert.ok(dark, `${scheme}: text ${seen.color} on ${seen.body}`);
    assert.match(String(seen.more), /\d+ lines/, scheme);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("pages work from the disk with the shared files, and a standalone page on its own", async () => {
  const dir = tempDir("assets");
  fs.writeFileSync(path.join(dir, "a.c"), "int f(void)\n{\n\treturn 0;\n}\n");
  for (const [args, folder] of [[[], "shared"], [["--html-standalone"], "alone"]]) {
    const r = cli(["--html=" + path.join(dir, folder), ...args, "a.c"], { cwd: dir });
    assert.equal(r.status, 0, r.stderr);
  }
  // The standalone page moved away from its folder, as a mail's attachment.
  const moved = path.join(tempDir("moved"), "a.html");
  fs.copyFileSync(pageFor(path.join(dir, "alone"), "a.c"), moved);
  for (const file of [pageFor(path.join(dir, "shared"), "a.c"), path.join(dir, "shared", "index.html"), moved]) {
    const { page, problems } = await open(browser, file, WIDE);
    const works = await page.evaluate(() => (document.getElementById("fold-all") ? document.querySelectorAll("#code p.o").length : document.querySelectorAll("#files .h button").length));
    assert.ok(works > 0, file);
    assert.notEqual(await page.evaluate(() => getComputedStyle(document.body).margin), "8px", `${file}: no style`);
    assert.deepEqual(problems, []);
    await page.close();
  }
});
