// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What a reader waits for in Chromium at 1366x768: scrolling a page of
// 100,000 lines beside the same text as a plain <pre> page (frames over
// 50 ms, the same run), the index of a whole tree (55,427 rows: filter and
// sort), and the time until the largest page is ready.
//
//   NODE_PATH=build/browser-driver/node_modules NESTMARK_CLI=build/cli/nestmark-cli \
//     node bench/reading_bench.js [LARGEST-SOURCE]
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { chromium } = require("playwright-core");
const { pathToFileURL } = require("node:url");

const ROWS = 55427;
const viewport = { width: 1366, height: 768 };
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "nestmark-reading-bench-"));

function run(source, out) {
  execFileSync(process.env.NESTMARK_CLI, ["--html=" + out, path.basename(source)], { cwd: path.dirname(source) });
  const index = fs.readFileSync(path.join(out, "index.html"), "utf8");
  return path.join(out, index.match(/role="row"><span role="cell"><a href="([^"]+)"/)[1]);
}

// 100,000 lines of C with blocks, branches and long lines.
function source100k() {
  const unit = (i) =>
    [
      `#ifdef CONFIG_${i}`,
      `static int f${i}(struct dev *d, int flags) {`,
      `#else`,
      `static int f${i}(struct dev *d) {`,
      `#endif`,
      `\tfor (int k = 0; k < d->n; k++) {`,
      `\t\tif (d->v[k] & flags) { r += d->v[k]; } else { r -= helper_with_a_long_name(d, k, flags, ${i}, "a string that runs on and on past the window's edge"); }`,
      `\t}`,
      `\treturn r;`,
      `}`,
    ].join("\n");
  const file = path.join(dir, "lines-100000.c");
  fs.writeFileSync(file, Array.from({ length: 10000 }, (_, i) => unit(i)).join("\n") + "\n");
  return file;
}

// Frames over 50 ms while scrolling `step` pixels a frame, with the style
// recalculations and layouts the browser did meanwhile, what they cost.
async function slowFrames(page, step, frames) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  const before = await metrics();
  const slow = await page.evaluate(
    async ([step, frames]) => {
      const frame = () => new Promise((r) => requestAnimationFrame(r));
      await frame();
      let last = performance.now();
      let slow = 0;
      let longest = 0;
      for (let i = 0; i < frames; i++) {
        scrollBy(0, step);
        await frame();
        const now = performance.now();
        if (now - last > 50) slow++;
        longest = Math.max(longest, now - last);
        last = now;
      }
      return `${slow} of ${frames} frames over 50 ms, longest ${Math.round(longest)} ms`;
    },
    [step, frames],
  );
  const after = await metrics();
  const d = (k) => after[k] - before[k];
  return `${slow}; ${d("RecalcStyleCount")} style recalculations (${Math.round(d("RecalcStyleDuration") * 1000)} ms), ${d("LayoutCount")} layouts (${Math.round(d("LayoutDuration") * 1000)} ms)`;
}

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.NESTMARK_CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  const open = async (file) => {
    const page = await browser.newPage({ viewport });
    await page.goto(pathToFileURL(file).href, { timeout: 120000 });
    await page.waitForSelector("html[data-ready], pre", { state: "attached", timeout: 120000 });
    return page;
  };

  // Scrolling, side by side.
  const src = source100k();
  const pagePath = run(src, path.join(dir, "view"));
  const esc = fs.readFileSync(src, "utf8").replace(/&/g, "&amp;").replace(/</g, "&lt;");
  const pre = path.join(dir, "plain.html");
  fs.writeFileSync(pre, `<!DOCTYPE html><html><body><pre>${esc}</pre></body></html>`);
  // 100 and 25 lines a frame (19.5 px a line).
  for (const [lines, frames] of [[100, 500], [25, 1000]])
    for (const [name, file] of [["view", pagePath], ["pre", pre]]) {
      const page = await open(file);
      console.log(`scroll ${name}, ${lines} lines a frame: ${await slowFrames(page, lines * 19.5, frames)}`);
      await page.close();
    }

  // The index of a whole tree: one real index with its rows copied.
  const one = path.join(dir, "one");
  run(src, one);
  const index = fs.readFileSync(path.join(one, "index.html"), "utf8");
  const row = index.match(/<div class="r" role="row">.*<\/div>\n/)[0];
  const rows = [];
  for (let i = 0; i < ROWS; i++) {
    if (i % 256 === 0) rows.push(i ? '</div>\n<div class="k" role="rowgroup">\n' : "");
    rows.push(row.replace(/lines-100000\.c</, `drivers/d${i % 97}/f${i}.c<`).replace(/<span role="cell">\d+<\/span>/, `<span role="cell">${(i * 7919) % 30011}</span>`));
  }
  const big = index.replace(/(<div class="k" role="rowgroup">\n)[^]*?(<\/div>\n<\/div>\n)/, (_, a, b) => a + rows.join("") + b);
  fs.writeFileSync(path.join(one, "index.html"), big);
  const page = await open(path.join(one, "index.html"));
  await page.waitForTimeout(2000); // a reader looks before sorting
  const time = (fn, arg) => page.evaluate(fn, arg);
  for (const col of [2, 1, 2, 4]) {
    const ms = await time(async (col) => {
      const t0 = performance.now();
      document.querySelector(`#files .h > span:nth-child(${col}) button`).click();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
      return Math.round(performance.now() - t0);
    }, col);
    console.log(`index of ${ROWS} rows: sort by column ${col}: ${ms} ms`);
  }
  for (const word of ["d4", "d42/f", "f5542", ""]) {
    const ms = await time(async (word) => {
      const box = document.getElementById("filter");
      const t0 = performance.now();
      box.value = word;
      box.dispatchEvent(new Event("input"));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
      return Math.round(performance.now() - t0);
    }, word);
    console.log(`index of ${ROWS} rows: filter "${word}": ${ms} ms`);
  }
  await page.close();

  // The largest page.
  if (process.argv[2]) {
    const largest = run(path.resolve(process.argv[2]), path.join(dir, "largest"));
    const p = await browser.newPage({ viewport });
    const t0 = Date.now();
    await p.goto(pathToFileURL(largest).href, { timeout: 120000 });
    await p.waitForSelector("html[data-ready]", { state: "attached", timeout: 120000 });
    console.log(`${path.basename(process.argv[2])}: ready in ${Date.now() - t0} ms`);
  }
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
})();
