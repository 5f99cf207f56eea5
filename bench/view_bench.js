// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// How fast a page of the HTML view opens and folds in Chromium: first paint,
// ready (script done), fold all and unfold all, each the median of RUNS.
//
//   NODE_PATH=build/browser-driver/node_modules NESTMARK_CLI=build/cli/nestmark-cli \
//     node bench/view_bench.js [SOURCE]...
//
// Without SOURCE it measures a generated file of 50,000 lines.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { chromium } = require("playwright-core");
const { pathToFileURL } = require("node:url");

const RUNS = +(process.env.RUNS || 5);

// 50,000 lines of C: functions with nested blocks and #ifdef'd heads.
function generated(dir) {
  const unit = (i) =>
    [
      `#ifdef CONFIG_${i}`,
      `static int f${i}(struct dev *d, int flags) {`,
      `#else`,
      `static int f${i}(struct dev *d) {`,
      `#endif`,
      `\tint r = 0;`,
      `\tfor (int k = 0; k < d->n; k++) {`,
      `\t\tif (d->v[k] & flags) {`,
      `\t\t\tr += d->v[k]; /* { counted? no } */`,
      `\t\t} else {`,
      `\t\t\tswitch (k) {`,
      `\t\t\tcase 1: r--; break;`,
      `\t\t\tdefault: { r++; }`,
      `\t\t\t}`,
      `\t\t}`,
      `\t}`,
      `#if defined(DEBUG)`,
      `\tprintk("f${i}: %d\\n", r);`,
      `#endif`,
      `\treturn r;`,
      `}`,
      ``,
      `struct s${i} { int a; struct { int b; } in; };`,
      `/* ${i} */`,
      ``,
    ].join("\n");
  const text = Array.from({ length: 2000 }, (_, i) => unit(i)).join("\n") + "\n";
  const file = path.join(dir, "generated-50000.c");
  fs.writeFileSync(file, text);
  return file;
}

const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

async function measure(browser, page_file) {
  const rows = { paint: [], ready: [], foldAll: [], unfoldAll: [] };
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    await page.goto(pathToFileURL(page_file).href, { waitUntil: "load", timeout: 120000 });
    await page.waitForSelector("html[data-ready]", { state: "attached", timeout: 120000 });
    const t = await page.evaluate(async () => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const paint = performance.getEntriesByName("first-contentful-paint")[0];
      const nav = performance.getEntriesByType("navigation")[0];
      let t0 = performance.now();
      document.getElementById("fold-all").click();
      await frame();
      const foldAll = performance.now() - t0;
      t0 = performance.now();
      document.getElementById("unfold-all").click();
      await frame();
      const unfoldAll = performance.now() - t0;
      return { paint: paint ? paint.startTime : NaN, ready: nav.loadEventEnd, foldAll, unfoldAll };
    });
    for (const k of Object.keys(rows)) rows[k].push(t[k]);
    await page.close();
  }
  return Object.fromEntries(Object.entries(rows).map(([k, v]) => [k, Math.round(median(v))]));
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "nestmark-view-bench-"));
  const sources = process.argv.slice(2);
  if (sources.length === 0) sources.push(generated(dir));
  const browser = await chromium.launch({
    executablePath: process.env.NESTMARK_CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  console.log("| source | lines | page MB | first paint ms | ready ms | fold all ms | unfold all ms |");
  console.log("| --- | ---: | ---: | ---: | ---: | ---: | ---: |");
  for (const source of sources) {
    const out = path.join(dir, "view");
    execFileSync(process.env.NESTMARK_CLI, ["--html=" + out, source]);
    const index = fs.readFileSync(path.join(out, "index.html"), "utf8");
    const href = index.match(/<div class="r" role="row"><span role="cell"><a href="([^"]+)"/)[1];
    const page = path.join(out, href);
    const lines = fs.readFileSync(source, "latin1").split("\n").length;
    const t = await measure(browser, page);
    const mb = (fs.statSync(page).size / 1e6).toFixed(1);
    console.log(`| ${path.basename(source)} | ${lines} | ${mb} | ${t.paint} | ${t.ready} | ${t.foldAll} | ${t.unfoldAll} |`);
  }
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
})();
