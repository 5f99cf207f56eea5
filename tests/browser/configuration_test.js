// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A page under a configuration of known symbols: the lines it leaves out
// dimmed and readable (both schemes, on paper), a header line naming where
// the symbols came from, a toggle that hides those lines and is kept, and
// why each directive's branch is compiled or not, by pointer and keyboard.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { launch, open, tempDir, cli, pageFor, axeSource, contrast } = require("./lib.js");

const AXE = axeSource();

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
});

const SOURCE = [
  "#ifdef CONFIG_SMP", //                  1 compiled
  "int smp;", //                           2
  "#else", //                              3 not compiled
  "int up;", //                            4 left out
  "#endif", //                             5
  "#if IS_ENABLED(CONFIG_PM) && FOO", //   6 not compiled
  "int pm(void) {", //                     7 left out
  "#  if LATER", //                        8 left out
  "\treturn 1;", //                        9 left out
  "#  endif", //                          10 left out
  "}", //                                 11 left out
  "#elif defined(BAR)", //                12 compiled
  "int bar;", //                          13
  "#endif", //                            14
  "#if MAYBE", //                         15 not known: as without one
  "int maybe;", //                        16
  "#endif", //                            17
  "",
].join("\n");
const RULED = [4, 7, 8, 9, 10, 11];

function configuredView(name, args, more = "") {
  const dir = tempDir(name);
  fs.writeFileSync(path.join(dir, "a.c"), SOURCE + more);
  fs.writeFileSync(path.join(dir, ".config"), "CONFIG_SMP=y\n# CONFIG_PM is not set\n");
  const r = cli(["--html=" + path.join(dir, "view"), ...args, "a.c"], { cwd: dir });
  assert.equal(r.status, 0, r.stderr);
  return pageFor(path.join(dir, "view"), "a.c");
}

const shownLines = (page) =>
  page.evaluate(() => [...document.querySelectorAll("#code p")].filter((p) => p.offsetHeight > 0).map((p) => +p.id));

test("the lines a configuration leaves out are dimmed, its directives say why, its sources are named", async () => {
  const { page, problems } = await open(browser, configuredView("dim", ["--kconfig=.config", "-D", "BAR"]));
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("#code p.x")].map((p) => +p.id)), RULED);
  assert.match(await page.textContent("#config"), /^Configuration: \.config, -D BAR /);
  const titles = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll("#code p[title]")].map((p) => [p.id, p.title])));
  assert.deepEqual(titles, {
    1: "compiled: CONFIG_SMP=1 from .config",
    3: "not compiled: an earlier branch is compiled",
    6: "not compiled: CONFIG_PM undefined from .config, CONFIG_PM_MODULE undefined from .config, FOO not known",
    8: "not compiled: inside a branch that is not compiled",
    12: "compiled: BAR=1 from -D BAR",
    15: "not known: MAYBE not known",
  });
  // A branch nothing decides looks as it does without a configuration.
  const look = (n) => page.evaluate((n) => getComputedStyle(document.getElementById(n)).color, String(n));
  assert.equal(await look(16), await look(13));
  assert.notEqual(await look(4), await look(13));
  assert.deepEqual(problems, []);
});

test("dimmed lines read at 4.5:1 in both schemes and on paper, and axe-core finds nothing", async () => {
  const file = configuredView("axe", ["--kconfig=.config"]);
  for (const [media, scheme] of [["screen", "light"], ["screen", "dark"], ["print", "dark"]]) {
    const { page, problems } = await open(browser, file, { width: 1366, height: 768 });
    await page.emulateMedia({ media, colorScheme: scheme });
    if (media === "screen") {
      await page.evaluate(AXE);
      const found = await page.evaluate(async () => (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(" ")}`));
      assert.deepEqual(found, [], scheme);
    }
    const pairs = await page.evaluate(() =>
      [...document.querySelectorAll("#code p.x")].map((p) => {
        let bg = getComputedStyle(p).backgroundColor;
        if (bg === "rgba(0, 0, 0, 0)") bg = getComputedStyle(document.body).backgroundColor;
        if (bg === "rgba(0, 0, 0, 0)") bg = "rgb(255, 255, 255)"; // paper
        return [+p.id, getComputedStyle(p).color, bg];
      }),
    );
    assert.equal(pairs.length, RULED.length);
    for (const [n, fg, bg] of pairs) assert.ok(contrast(fg, bg) >= 4.5, `${media} ${scheme}: line ${n}: ${fg} on ${bg}: ${contrast(fg, bg).toFixed(2)}`);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("the toggle hides the lines left out, is kept across a reload, and gives way to a link", async () => {
  const file = configuredView("toggle", ["--kconfig=.config", "-D", "BAR"]);
  const { page, problems } = await open(browser, file);
  const all = Array.from({ length: 17 }, (_, i) => i + 1);
  assert.deepEqual(await shownLines(page), all);
  await page.check("#inactive");
  const kept = all.filter((n) => !RULED.includes(n));
  assert.deepEqual(await shownLines(page), kept);
  // The keyboard steps over them.
  await page.click('#code p[id="3"]');
  await page.focus("#inactive");
  await page.keyboard.press("Tab");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => document.activeElement.id), "5");
  await page.reload();
  await page.waitForSelector("html[data-ready]", { state: "attached" });
  assert.equal(await page.isChecked("#inactive"), true);
  assert.deepEqual(await shownLines(page), kept);
  // A link to a hidden line shows it.
  await page.evaluate(() => (location.hash = "#L9"));
  await page.waitForFunction(() => !document.getElementById("inactive").checked);
  assert.deepEqual(await shownLines(page), all);
  assert.deepEqual(problems, []);
});

test("a directive's reason shows for the line with the focus", async () => {
  const { page, problems } = await open(browser, configuredView("why", ["--kconfig=.config"]));
  await page.focus("#inactive");
  await page.keyboard.press("Tab");
  assert.equal(await page.textContent("#why"), "compiled: CONFIG_SMP=1 from .config");
  assert.equal(await page.getAttribute("#why", "role"), "status");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.isVisible("#why"), false);
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.textContent("#why"), "not compiled: an earlier branch is compiled");
  assert.deepEqual(problems, []);
  // On a phone, whose page is laid out wider than the screen by a long
  // line, the box stays on the screen.
  const wide = configuredView("why-phone", ["--kconfig=.config"], "int x" + "_long".repeat(80) + ";\n");
  const phone = await open(browser, wide, { width: 390, height: 844 }, { isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await phone.page.focus("#inactive");
  await phone.page.keyboard.press("Tab");
  const box = await phone.page.evaluate(() => {
    const r = document.getElementById("why").getBoundingClientRect();
    const v = visualViewport;
    return { left: r.left - v.offsetLeft, right: r.right - v.offsetLeft, bottom: r.bottom - v.offsetTop, width: v.width, height: v.height };
  });
  assert.ok(box.left >= 0 && box.right <= box.width && box.bottom <= box.height, JSON.stringify(box));
  assert.deepEqual(phone.problems, []);
});

test("without a configuration a page has no header line, toggle or reasons", async () => {
  const { page, problems } = await open(browser, configuredView("none", []));
  assert.equal(await page.$("#config, #inactive, #code p.x, #code p[title]"), null);
  assert.deepEqual(await shownLines(page), Array.from({ length: 17 }, (_, i) => i + 1));
  assert.deepEqual(problems, []);
});
