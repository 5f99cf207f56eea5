// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The view as a reader uses it, at a laptop's and a phone's width: long
// lines and deep markers, line links, the keyboard, copies, both schemes
// under axe-core, and the index's filter.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { launch, open, tempDir, cli, pageFor, viewOf: view, axeSource, contrast } = require("./lib.js");

const AXE = axeSource();

const WIDE = { width: 1366, height: 768 };
const PHONE = { width: 390, height: 800 };
let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
});

// 60 blocks deep, a line of 700 characters, and lines to scroll through.
const DEEP = "{".repeat(60) + " deep();";
const LONG = "\tcall(" + Array.from({ length: 100 }, (_, i) => "arg" + i).join(", ") + ");";
const SOURCE = ["int f(void)", "{", LONG, "\tif (x) {", "\t\ty();", "\t}", DEEP, "}".repeat(60), ...Array.from({ length: 80 }, (_, i) => `int v${i};`), "}", ""].join("\n");

// For each line: where its text ends, the right edge of what can show it
// (its group, which clips), how far the page scrolls, and where code starts.
const extents = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("#code p")].map((p) => {
      const r = document.createRange();
      r.selectNodeContents(p);
      const rects = [...r.getClientRects()];
      const right = Math.max(...rects.map((x) => x.right)) + scrollX;
      const text = [...p.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.data.trim());
      const t = document.createRange();
      if (text) t.selectNodeContents(text);
      return {
        n: +p.id,
        right,
        group: p.parentElement.getBoundingClientRect().right + scrollX,
        page: document.documentElement.scrollWidth,
        start: text ? p.getBoundingClientRect().left + parseFloat(getComputedStyle(p).paddingLeft) + scrollX : 0,
      };
    }),
  );

test("every line can be read whole, by scrolling or wrapping, and the gutter stays bounded", async () => {
  const dir = view("long", { "long.c": SOURCE });
  for (const viewport of [WIDE, PHONE]) {
    const { page, problems } = await open(browser, pageFor(dir, "long.c"), viewport);
    for (const e of await extents(page)) {
      assert.ok(e.right <= e.group + 1 && e.right <= e.page + 1, `${viewport.width}: line ${e.n} is cut: ${JSON.stringify(e)}`);
      // Code starts within the left part of the window, however deep.
      if (e.start) assert.ok(e.start < viewport.width * 0.6, `${viewport.width}: line ${e.n} starts at ${e.start}`);
    }
    assert.ok((await page.evaluate(() => document.documentElement.scrollWidth)) > viewport.width);
    await page.evaluate(() => scrollTo(2000, 0));
    assert.ok((await page.evaluate(() => scrollX)) > 0);
    // The deep marker shows its outer and inner levels, the whole on hover.
    // The numbers on show, and what follows the second.
    const marker = () =>
      page.evaluate(() => {
        const bs = [...document.querySelectorAll('#code p[id="7"] > u:last-of-type > b')];
        const shown = bs.filter((b) => b.getClientRects().length).map((b) => b.textContent);
        return shown.join(" ") + getComputedStyle(bs[1], "::after").content;
      });
    await page.evaluate(() => scrollTo(0, 0));
    await page.keyboard.press("w");
    for (const e of await extents(page)) assert.ok(e.right <= viewport.width + 1, `${viewport.width}: line ${e.n} wraps past ${e.right}`);
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), viewport.width);
    assert.equal(await marker(), '1 3 60 61 62":\u2026:"');
    await page.hover('#code p[id="7"]', { position: { x: 2, y: 4 } });
    assert.equal(await marker(), [1, ...Array.from({ length: 60 }, (_, i) => i + 3)].join(" ") + '":"');
    // The choice is kept.
    await page.reload();
    await page.waitForSelector("html[data-ready]", { state: "attached" });
    assert.equal(await page.evaluate(() => document.getElementById("code").classList.contains("wrap")), true);
    await page.keyboard.press("w");
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("a line number makes a link, shift-click a range, kept across reload and clear of the header", async () => {
  const dir = view("links", { "links.c": SOURCE });
  for (const viewport of [WIDE, PHONE]) {
    const { page, problems } = await open(browser, pageFor(dir, "links.c"), viewport);
    const number = (n) => page.click(`#code p[id="${n}"]`, { position: { x: 3, y: 5 } });
    await number(30);
    await page.waitForFunction(() => location.hash === "#L30");
    await page.locator('#code p[id="40"]').scrollIntoViewIfNeeded();
    await page.click('#code p[id="40"]', { position: { x: 3, y: 5 }, modifiers: ["Shift"] });
    await page.waitForFunction(() => location.hash === "#L30-L40");
    const marked = () => page.evaluate(() => [...document.querySelectorAll("#code p.s")].map((p) => +p.id));
    assert.deepEqual(await marked(), Array.from({ length: 11 }, (_, i) => 30 + i));

    // A link into a folded block unfolds it, and the line shows below the header.
    await page.evaluate(() => window.nestmark.foldWhere(() => true));
    await page.evaluate(() => (location.hash = "#L5"));
    await page.waitForFunction(() => !document.getElementById("5").hidden);
    const clear = () =>
      page.evaluate(() => {
        const bar = document.getElementById("bar").getBoundingClientRect();
        const p = document.getElementById(location.hash.match(/\d+/)[0]).getBoundingClientRect();
        return p.top >= Math.max(bar.bottom, 0) - 1 && p.bottom <= innerHeight;
      });
    assert.ok(await clear());
    await page.evaluate(() => (location.hash = "#L60-L62"));
    await page.reload();
    await page.waitForSelector("html[data-ready]", { state: "attached" });
    await page.waitForTimeout(100);
    assert.deepEqual(await marked(), [60, 61, 62]);
    assert.ok(await clear());
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("the keyboard reaches every fold and jump, and ? lists the keys", async () => {
  const dir = view("keys", { "keys.c": SOURCE });
  const { page, problems } = await open(browser, pageFor(dir, "keys.c"), WIDE);
  const focused = () => page.evaluate(() => +document.activeElement.id);
  // From the toolbar's last control into the code.
  await page.focus("#keys");
  await page.keyboard.press("Tab");
  assert.equal(await focused(), 1);
  for (const k of ["ArrowDown", "j", "j"]) await page.keyboard.press(k);
  assert.equal(await focused(), 4);
  assert.equal(await page.getAttribute('#code p[id="4"]', "aria-expanded"), "true");
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => !!document.getElementById("5").hidden), true);
  assert.equal(await page.getAttribute('#code p[id="4"]', "aria-expanded"), "false");
  await page.keyboard.press("ArrowDown"); // over the folded lines
  assert.equal(await focused(), 6);
  await page.keyboard.press("k");
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => !!document.getElementById("5").hidden), false);
  await page.keyboard.press("j");
  await page.keyboard.press("o"); // line 5 is in the block line 4 opened
  assert.equal(await focused(), 4);
  await page.waitForFunction(() => location.hash === "#L4");
  await page.keyboard.press("o");
  assert.equal(await focused(), 2);
  await page.keyboard.press("?");
  const keys = await page.textContent("#help");
  for (const k of ["Enter", "o", "\u2193", "?"]) assert.ok(keys.includes(k), k);
  await page.keyboard.press("Escape");
  assert.equal(await page.isVisible("#help"), false);
  assert.deepEqual(problems, []);
});

test("a copy holds the source text of the selected lines, and nothing the page adds", async () => {
  const text = "int f(int a)\n{\n\tif (a) {\tx = \"<b>\" \u202e;\n\t} else { \x01 }\n#if A\n}\n#endif\n";
  const dir = view("copy", { "copy.c": text });
  const { page, problems } = await open(browser, pageFor(dir, "copy.c"), WIDE);
  const copy = (from, fromOffset, to, toOffset) =>
    page.evaluate(
      ([from, fromOffset, to, toOffset]) => {
        const at = (n, offset) => {
          const p = document.getElementById(String(n));
          const nodes = [...p.childNodes].filter((c) => c.nodeType === Node.TEXT_NODE);
          return offset === -1 ? [p, 0] : offset === -2 ? [p, p.childNodes.length] : [nodes[0], offset];
        };
        const r = document.createRange();
        r.setStart(...at(from, fromOffset));
        r.setEnd(...at(to, toOffset));
        getSelection().removeAllRanges();
        getSelection().addRange(r);
        const e = new ClipboardEvent("copy", { clipboardData: new DataTransfer(), bubbles: true, cancelable: true });
        document.dispatchEvent(e);
        return e.clipboardData.getData("text/plain");
      },
      [from, fromOffset, to, toOffset],
    );
  const lines = text.split("\n");
  // Whole lines, a finding on line 7 ("brace balance") and a folded block.
  await page.evaluate(() => window.nestmark.foldWhere(() => true));
  assert.equal(await copy(1, -1, 7, -2), lines.slice(0, 7).join("\n"));
  assert.equal(await copy(3, -1, 5, -1), lines.slice(2, 4).join("\n") + "\n");
  // From inside one line to inside another.
  assert.equal(await copy(1, 4, 2, 0), "f(int a)\n");
  assert.deepEqual(problems, []);
});

test("axe-core finds nothing on a page and the index, light and dark; line numbers read at 4.5:1", async () => {
  const branches = "#ifdef A\n" + Array.from({ length: 12 }, (_, i) => `#if B${i}\nint a${i};\n#else\nint b${i};\n#endif`).join("\n") + "\n#endif\n";
  const dir = view("axe", { "a.c": SOURCE, "b.c": branches + "{\n" });
  for (const scheme of ["light", "dark"]) {
    for (const file of [pageFor(dir, "a.c"), pageFor(dir, "b.c"), path.join(dir, "index.html")]) {
      const { page, problems } = await open(browser, file, WIDE);
      await page.emulateMedia({ colorScheme: scheme });
      await page.evaluate(AXE);
      const found = await page.evaluate(async () => (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`));
      assert.deepEqual(found, [], `${scheme} ${path.basename(file)}`);
      const pairs = await page.evaluate(() =>
        [...document.querySelectorAll("#code p")].map((p) => {
          let bg = getComputedStyle(p).backgroundColor;
          if (bg === "rgba(0, 0, 0, 0)") bg = getComputedStyle(document.body).backgroundColor;
          return [+p.id, getComputedStyle(p, "::before").color, bg];
        }),
      );
      for (const [n, fg, bg] of pairs) assert.ok(contrast(fg, bg) >= 4.5, `${scheme}: line ${n}: ${fg} on ${bg}: ${contrast(fg, bg).toFixed(2)}`);
      assert.deepEqual(problems, []);
      await page.close();
    }
  }
});

test("the index filters by path, sorts by keyboard, and keeps its columns on a phone", async () => {
  const files = {};
  for (const n of ["alpha.c", "beta.c", "gamma.c", "alphabet.c"]) files[n] = "{\n".repeat(n.length);
  const dir = view("filter", files);
  const { page, problems } = await open(browser, path.join(dir, "index.html"), PHONE);
  const names = () => page.evaluate(() => [...document.querySelectorAll("#files .k > .r")].map((r) => r.children[0].textContent));
  await page.fill("#filter", "ALPHA");
  assert.deepEqual(await names(), ["alpha.c", "alphabet.c"]);
  assert.match(await page.textContent("#shown"), /2 of 4/);
  await page.focus("#files .h > span:nth-child(2) button");
  await page.keyboard.press("Enter");
  await page.keyboard.press("Enter");
  assert.deepEqual(await names(), ["alphabet.c", "alpha.c"]);
  await page.fill("#filter", "");
  assert.deepEqual(await names(), ["alphabet.c", "gamma.c", "alpha.c", "beta.c"]);
  // Every column of a row shows, within the window.
  const cells = await page.evaluate(() => [...document.querySelectorAll("#files .k > .r:first-child > span")].filter((c) => getComputedStyle(c).display !== "none").map((c) => [c.getBoundingClientRect().right, c.textContent]));
  assert.equal(cells.length, 5);
  for (const [right, text] of cells) assert.ok(right <= 390 && text, `${text} ends at ${right}`);
  assert.deepEqual(problems, []);
});
