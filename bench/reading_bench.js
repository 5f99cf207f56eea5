// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What a reader waits for in Chromium at 1366x768: scrolling a page of
// 100,000 lines beside the same text as a plain <pre> page (frames over
// 50 ms, the same run), the index of a whole tree (55,427 rows: filter and
// sort, each against a plain table of the same rows with a minimal filter
// script), Fold all on 51,000 lines against hiding a plain <pre>, and the
// largest page: scrolled beside its <pre>, and the time until it is ready.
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
  execFileSync(path.resolve(process.env.NESTMARK_CLI), ["--html=" + out, path.basename(source)], { cwd: path.dirname(source) });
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

  // The index of a whole tree: one real index with its rows copied, beside
  // a plain table of the same rows with a minimal filter script.
  const one = path.join(dir, "one");
  run(src, one);
  const index = fs.readFileSync(path.join(one, "index.html"), "utf8");
  const row = index.match(/<div class="r" role="row">.*<\/div>\n/)[0];
  const rows = [];
  const plainRows = [];
  for (let i = 0; i < ROWS; i++) {
    if (i % 256 === 0) rows.push(i ? '</div>\n<div class="k" role="rowgroup">\n' : "");
    const p = `drivers/d${i % 97}/f${i}.c`;
    const n = (i * 7919) % 30011;
    rows.push(row.replace(/lines-100000\.c</, `${p}<`).replace(/<span role="cell">\d+<\/span>/, `<span role="cell">${n}</span>`));
    plainRows.push(`<tr><td><a href="f${i}.html">${p}</a><td>${n}<td>${i % 500}<td>${i % 9}<td>${i % 3}\n`);
  }
  const big = index.replace(/(<div class="k" role="rowgroup">\n)[^]*?(<\/div>\n<\/div>\n)/, (_, a, b) => a + rows.join("") + b);
  fs.writeFileSync(path.join(one, "index.html"), big);
  const plainIndex = path.join(one, "plain-table.html");
  fs.writeFileSync(
    plainIndex,
    `<!DOCTYPE html><html><head><meta charset="utf-8"><title>plain</title></head><body>
<label>Filter <input id="filter" type="search"></label>
<table><thead><tr><th>Source<th>Lines<th>Blocks<th>Deepest<th>Findings</thead><tbody>
${plainRows.join("")}</tbody></table>
<script>
const rows = Array.from(document.querySelectorAll("tbody tr"));
const paths = rows.map((r) => r.cells[0].textContent.toLowerCase());
const box = document.getElementById("filter");
box.addEventListener("input", () => {
  const w = box.value.toLowerCase();
  rows.forEach((r, i) => (r.hidden = !paths[i].includes(w)));
});
document.documentElement.dataset.ready = "1";
</script></body></html>
`,
  );
  // Ready: the script has run and the first frame after it is drawn.
  const readyIn = async (file) => {
    const page = await browser.newPage({ viewport });
    await page.goto(pathToFileURL(file).href, { timeout: 120000, waitUntil: "commit" });
    await page.waitForFunction(() => document.documentElement.dataset.ready, null, { polling: "raf", timeout: 120000 });
    const ms = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(Math.round(performance.now())))));
    return { page, ms };
  };
  const WORDS = ["d4", "d42/f", "f5542", ""];
  const answers = async (page) => {
    const out = [];
    for (const word of WORDS)
      out.push(
        await page.evaluate(async (word) => {
          const box = document.getElementById("filter");
          const t0 = performance.now();
          box.value = word;
          box.dispatchEvent(new Event("input"));
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
          return Math.round(performance.now() - t0);
        }, word),
      );
    return out;
  };
  const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  const tables = {};
  for (let k = 0; k < 3; k++)
    for (const [name, file] of [["index", path.join(one, "index.html")], ["plain table", plainIndex]]) {
      const { page, ms } = await readyIn(file);
      await page.waitForTimeout(2000); // a reader looks before typing
      const t = (tables[name] ||= { ready: [], filter: WORDS.map(() => []) });
      t.ready.push(ms);
      (await answers(page)).forEach((v, i) => t.filter[i].push(v));
      await page.close();
    }
  for (const [name, t] of Object.entries(tables))
    console.log(`${name} of ${ROWS} rows: ready in ${median(t.ready)} ms; filter ${WORDS.map((w, i) => `"${w}" ${median(t.filter[i])} ms`).join(", ")} (medians of 3)`);
  {
    const page = await open(path.join(one, "index.html"));
    await page.waitForTimeout(2000);
    for (const col of [2, 1, 2, 4]) {
      const ms = await page.evaluate(async (col) => {
        const t0 = performance.now();
        document.querySelector(`#files .h > span:nth-child(${col}) button`).click();
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
        return Math.round(performance.now() - t0);
      }, col);
      console.log(`index of ${ROWS} rows: sort by column ${col}: ${ms} ms`);
    }
    await page.close();
  }

  // Fold all and unfold all on 51,000 lines, beside hiding a plain <pre>.
  {
    const src51 = path.join(dir, "lines-51000.c");
    fs.writeFileSync(src51, fs.readFileSync(src, "utf8").split("\n").slice(0, 51000).join("\n") + "\n");
    const page51 = run(src51, path.join(dir, "view51"));
    const esc51 = fs.readFileSync(src51, "utf8").replace(/&/g, "&amp;").replace(/</g, "&lt;");
    const pre51 = path.join(dir, "plain51.html");
    fs.writeFileSync(pre51, `<!DOCTYPE html><html><body><pre>${esc51}</pre></body></html>`);
    const timed = (click) =>
      `(async () => { const t0 = performance.now(); ${click}; await new Promise((r) => requestAnimationFrame(() => setTimeout(r))); return performance.now() - t0; })()`;
    const rowsOf = { "fold all": [], "unfold all": [], "pre hidden": [] };
    for (let k = 0; k < 5; k++) {
      let page = await open(page51);
      await page.waitForTimeout(500);
      rowsOf["fold all"].push(await page.evaluate(timed('document.getElementById("fold-all").click()')));
      rowsOf["unfold all"].push(await page.evaluate(timed('document.getElementById("unfold-all").click()')));
      await page.close();
      page = await open(pre51);
      await page.waitForTimeout(500);
      rowsOf["pre hidden"].push(await page.evaluate(timed('document.querySelector("pre").style.display = "none"')));
      await page.close();
    }
    console.log(`51,000 lines: ${Object.entries(rowsOf).map(([k, v]) => `${k} ${Math.round(median(v))} ms`).join(", ")} (medians of 5)`);
  }

  // The largest page: scrolled beside its plain <pre>, and its time to ready.
  if (process.argv[2]) {
    const largestView = run(path.resolve(process.argv[2]), path.join(dir, "largest-scroll"));
    const escL = fs.readFileSync(process.argv[2], "latin1").replace(/&/g, "&amp;").replace(/</g, "&lt;");
    const preL = path.join(dir, "plain-largest.html");
    fs.writeFileSync(preL, `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><pre>${escL}</pre></body></html>`);
    for (const [lines, frames] of [[100, 500], [25, 1000]])
      for (const [name, file] of [["view", largestView], ["pre", preL]]) {
        const page = await open(file);
        console.log(`scroll ${path.basename(process.argv[2])} ${name}, ${lines} lines a frame: ${await slowFrames(page, lines * 19.5, frames)}`);
        await page.close();
      }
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
