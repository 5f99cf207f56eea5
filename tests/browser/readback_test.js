// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Reads every page's lines back out of the browser, markers and text, and
// rebuilds the listing from them: it must equal, byte for byte, the listing
// that the same run wrote.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { launch, open, tempDir, cli, pageFor } = require("./lib.js");

const SAMPLE = process.env.NESTMARK_LINUX_SAMPLE;
let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
});

// In the page: each line as [marker, text] pieces, as byte strings (one
// char per byte). Badges turn back into the bytes they stand for; what the
// listing leaves out (after a NUL) and what the page adds (slot, findings,
// fold counts) is dropped.
function readLines() {
  const enc = new TextEncoder();
  const bytes = (s) => String.fromCharCode(...enc.encode(s));
  const CONTROLS = "NUL SOH STX ETX EOT ENQ ACK BEL BS HT LF VT FF CR SO SI DLE DC1 DC2 DC3 DC4 NAK SYN ETB CAN EM SUB ESC FS GS RS US DEL".split(" ");
  const badge = (s) => {
    if (s.startsWith("\\x")) return String.fromCharCode(parseInt(s.slice(2), 16));
    if (s.startsWith("U+")) return bytes(String.fromCodePoint(parseInt(s.slice(2), 16)));
    const c = CONTROLS.indexOf(s);
    if (c < 0) throw new Error("unknown badge " + s);
    return String.fromCharCode(c === 32 ? 0x7f : c);
  };
  const decode = (node) => {
    let out = "";
    for (const n of node.childNodes) {
      if (n.nodeType === Node.TEXT_NODE) out += bytes(n.data);
      else if (n.localName === "i") out += badge(n.textContent);
      else if (n.localName === "b") out += decode(n);
      else throw new Error("unexpected " + n.localName);
    }
    return out;
  };
  const lines = [];
  for (const p of document.querySelectorAll("#code p")) {
    // A line with no marker before its text has no <u> for it.
    const first = [...p.childNodes].find((n) => n.localName !== "q");
    const pieces = first && first.localName === "u" ? [] : [["", ""]];
    for (const n of p.childNodes) {
      if (n.localName === "u") pieces.push([decode(n), ""]);
      else if (n.nodeType === Node.TEXT_NODE) pieces[pieces.length - 1][1] += bytes(n.data);
      else if (n.localName === "i") pieces[pieces.length - 1][1] += badge(n.textContent);
      else if (["q", "em", "del", "span"].includes(n.localName)) continue;
      else throw new Error("unexpected " + n.localName);
    }
    // The newline that ends every line's text.
    const last = pieces[pieces.length - 1];
    if (last[1].endsWith("\n")) last[1] = last[1].slice(0, -1);
    lines.push(pieces);
  }
  return lines;
}

// The body of `source`'s listing within a whole run's listing.
function body(listing, source) {
  const head = "###########BEGIN OF FILE  " + source + "\r\n###########\r\n\r\n";
  const from = listing.indexOf(head);
  assert.ok(from >= 0, "no listing of " + source);
  const end = listing.indexOf("###########END OF FILE  " + source + "\r\n", from);
  return listing.slice(from + head.length, listing.lastIndexOf("\r\n\r\n###########\r\n", end));
}

const leading = /^[\t\n\v\f\r ]*/;

async function check(cwd, sources, args, keep) {
  const dir = tempDir("readback");
  const result = path.join(dir, "listing.txt");
  const r = cli(["--html=" + path.join(dir, "view"), "-o", result, ...args, ...sources], { cwd });
  assert.equal(r.status, 0, r.stderr);
  const listing = fs.readFileSync(result, "latin1");
  for (const source of sources) {
    const { page, problems } = await open(browser, pageFor(path.join(dir, "view"), source));
    const lines = await page.evaluate(readLines);
    let rebuilt = "";
    for (const pieces of lines)
      pieces.forEach(([marker, text], i) => {
        rebuilt += marker.replace(/\n/g, "\r\n") + (i === 0 && !keep ? text.replace(leading, "") : text) + "\r\n";
      });
    let want = body(listing, source);
    // The empty line that the listing shows after a final newline holds no
    // source byte, and the page shows no line for it.
    // The text ends at a Ctrl-Z, as the listing's does.
    const bytes = fs.readFileSync(path.join(cwd, source));
    const end = bytes.includes(0x1a) ? bytes.indexOf(0x1a) : bytes.length;
    if (end > 0 && bytes[end - 1] === 0x0a && want.startsWith(rebuilt)) {
      // What is left is one marker of the settings used, and its line end.
      const rest = want.slice(rebuilt.length);
      assert.match(rest, /^[\d\s:<\xb1]*\r\n$/, source);
      want = rebuilt;
    }
    if (rebuilt !== want) {
      const a = rebuilt.split("\r\n"), b = want.split("\r\n");
      let k = a.findIndex((l, i) => l !== b[i]);
      if (k < 0) k = a.length;
      assert.fail(`${source}: listing line ${k + 1} of the body differs:\n page:    ${JSON.stringify(a[k])}\n listing: ${JSON.stringify(b[k])}`);
    }
    assert.deepEqual(problems, [], source);
    await page.close();
  }
}

test("the pages of a Linux sample show the listing's markers and text", async () => {
  assert.ok(SAMPLE, "NESTMARK_LINUX_SAMPLE is not set");
  const files = fs.readFileSync(path.join(SAMPLE, "files.list"), "utf8").trim().split("\n");
  await check(path.join(SAMPLE, "linux-source-6.1"), files, ["-j", "4", "--view-rules=listing"], false);
  // Under C rules for both.
  await check(path.join(SAMPLE, "linux-source-6.1"), files, ["-j", "4", "--rules=c"], false);
});

test("other settings and awkward bytes read back the same", async () => {
  const dir = tempDir("awkward");
  const files = {
    "bytes.c": Buffer.from("a {\t\x00 { hidden }\nb\r\r\n\xe9\xff{ '}' \xe2\x80\xae }\x1b\x7f\n  {{{ } }\n\x1a{", "latin1"),
    "comment.c": "/* open { \n",
    "after.c": "{ */ {\n#if X\n}\n#else\n}\n#endif\n",
  };
  for (const [n, t] of Object.entries(files)) fs.writeFileSync(path.join(dir, n), t);
  const names = Object.keys(files);
  // The view's rules as the listing's, the listing's own and C's.
  const listing = ["--view-rules=listing"];
  await check(dir, names, listing, false);
  await check(dir, names, ["--rules=c"], false);
  await check(dir, names, [...listing, "-m", "<", "-s", "2", "-k"], true);
  await check(dir, names, [...listing, "--marker-code=10", "-j", "2"], false);
  await check(dir, names, ["--rules=c", "--marker-code=177"], false);
  if (SAMPLE) await check(path.join(SAMPLE, "linux-source-6.1"), ["kernel/fork.c"], [...listing, "-m", "7", "-s", "1"], false);
});
