// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Shared by the browser tests: Debian's Chromium, headless, with every
// console message and page error of a page collected.
"use strict";
const { chromium } = require("playwright-core");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

const CHROMIUM = process.env.NESTMARK_CHROMIUM || "/usr/bin/chromium";

async function launch() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    timeout: 60000,
    // Root cannot use Chromium's sandbox; the pages come from this test.
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--allow-file-access-from-files"],
  });
}

// A page that records what would show on its console.
// A phone: `options` of { isMobile: true, deviceScaleFactor: 3 } and a
// narrow viewport.
async function open(browser, file, viewport = { width: 1200, height: 800 }, options = {}) {
  const page = await browser.newPage({ viewport, ...options });
  page.setDefaultTimeout(30000);
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error" || m.type() === "warning") problems.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("dialog", (d) => {
    problems.push(`dialog: ${d.message()}`);
    d.dismiss();
  });
  page.on("request", (r) => {
    if (!r.url().startsWith("file:")) problems.push(`request: ${r.url()}`);
  });
  await page.goto(pathToFileURL(file).href);
  await page.waitForSelector("html[data-ready]", { state: "attached" });
  return { page, problems };
}

// Folders that go when the test process ends.
const made = [];
process.on("exit", () => {
  for (const dir of made) fs.rmSync(dir, { recursive: true, force: true });
});
function tempDir(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `nestmark-${name}-`));
  made.push(dir);
  return dir;
}

// Runs nestmark-cli; returns its exit status and standard error.
function cli(args, options = {}) {
  try {
    execFileSync(process.env.NESTMARK_CLI, args, { stdio: ["ignore", "pipe", "pipe"], ...options });
    return { status: 0, stderr: "" };
  } catch (e) {
    return { status: e.status, stderr: String(e.stderr) };
  }
}

// The view of `files` (name: text, names relative to a new folder, in
// subfolders too), made by nestmark-cli in that folder; its path.
function viewOf(name, files) {
  const dir = tempDir(name);
  for (const [file, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.writeFileSync(path.join(dir, file), text);
  }
  const r = cli(["--html=" + path.join(dir, "view"), ...Object.keys(files)], { cwd: dir });
  if (r.status !== 0) throw new Error(`nestmark-cli exited with ${r.status}: ${r.stderr}`);
  return path.join(dir, "view");
}

// The page of `source` in `dir`, found through the index's link.
function pageFor(dir, source) {
  const index = fs.readFileSync(path.join(dir, "index.html"), "utf8");
  const rows = [...index.matchAll(/<div class="r" role="row"><span role="cell"><a href="([^"]+)">([^<]*)<\/a>/g)];
  const row = rows.find((r) => r[2] === source);
  if (!row) throw new Error(`no page for ${source} in the index`);
  return path.join(dir, row[1]);
}

// axe-core's script, to be run in a page.
function axeSource() {
  return fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
}

// The contrast ratio of two CSS rgb() colours, as WCAG defines it.
function contrast(a, b) {
  const luminance = (rgb) => {
    const [r, g, b] = rgb.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => {
      const c = +v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

module.exports = { launch, open, tempDir, cli, pageFor, viewOf, axeSource, contrast };
