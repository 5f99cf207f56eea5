// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-lsp driven by vscode-languageserver-protocol, the protocol
// implementation VS Code uses: the whole lifecycle and every capability,
// on a small file whose answers are known and on real Linux files.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const rpc = require("vscode-jsonrpc/node");
const lsp = require("vscode-languageserver-protocol");

const SAMPLE = process.env.NESTMARK_LINUX_SAMPLE;
const PORT = [
  "#ifdef WIN32",
  "int open_port(HANDLE h) {",
  "#else",
  "int open_port(int fd) {",
  "#endif",
  "  /* the port",
  "     is open */",
  "  if (ready(fd)) {",
  "    return 1;",
  "  }",
  "  return 0;",
  "}",
  "int broken() {",
  "",
].join("\n");

function start(capabilities = {}, initializationOptions = undefined) {
  const child = spawn(process.env.NESTMARK_LSP, [], { stdio: ["pipe", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve(code)));
  const conn = lsp.createProtocolConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin),
  );
  const diagnostics = new Map();
  const waiting = [];
  conn.onNotification(lsp.PublishDiagnosticsNotification.type, (p) => {
    diagnostics.set(p.uri, p.diagnostics);
    for (const w of waiting.splice(0)) w();
  });
  conn.onRequest(lsp.InlayHintRefreshRequest.type, () => null);
  conn.listen();
  const init = conn.sendRequest(lsp.InitializeRequest.type, {
    processId: process.pid,
    rootUri: null,
    capabilities,
    initializationOptions,
  });
  // Resolves once diagnostics for `uri` satisfy `ok`.
  async function published(uri, ok = () => true) {
    while (!(diagnostics.has(uri) && ok(diagnostics.get(uri))))
      await new Promise((r) => waiting.push(r));
    return diagnostics.get(uri);
  }
  return { child, conn, init, exited, published, stderr: () => stderr };
}

function open(conn, uri, text, version = 1) {
  conn.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: "c", version, text },
  });
}
const doc = (uri) => ({ textDocument: { uri } });

test("the whole lifecycle and every capability on a known file", async () => {
  const s = start({
    general: { positionEncodings: ["utf-16"] },
    textDocument: { foldingRange: { lineFoldingOnly: true } },
    workspace: { inlayHint: { refreshSupport: true } },
  });
  const { conn } = s;
  const init = await s.init;
  assert.equal(init.capabilities.positionEncoding, "utf-16");
  assert.equal(init.capabilities.textDocumentSync.change, lsp.TextDocumentSyncKind.Incremental);
  conn.sendNotification(lsp.InitializedNotification.type, {});
  open(conn, "file:///port.c", PORT);

  const diags = await s.published("file:///port.c");
  assert.deepEqual(diags.map((d) => [d.code, d.source, d.range.start.line]), [["unclosed-block", "nestmark", 12]]);

  const folds = await conn.sendRequest(lsp.FoldingRangeRequest.type, doc("file:///port.c"));
  assert.deepEqual(
    folds.map((f) => `${f.startLine}-${f.endLine}:${f.kind}`),
    ["0-1:region", "1-10:region", "2-3:region", "3-10:region", "5-6:comment", "7-8:region", "12-13:region"],
  );
  assert.ok(folds.every((f) => f.startCharacter === undefined));

  const [sel] = await conn.sendRequest(lsp.SelectionRangeRequest.type, {
    ...doc("file:///port.c"),
    positions: [{ line: 8, character: 6 }],
  });
  assert.deepEqual([sel.range.start.line, sel.parent.range.start.line, sel.parent.parent.range.start.line], [7, 1, 0]);

  const hover = await conn.sendRequest(lsp.HoverRequest.type, { ...doc("file:///port.c"), position: { line: 8, character: 6 } });
  assert.match(hover.contents.value, /1:2:return 1;/);

  const hl = await conn.sendRequest(lsp.DocumentHighlightRequest.type, {
    ...doc("file:///port.c"),
    position: { line: 1, character: 24 },
  });
  assert.deepEqual(hl.map((h) => h.range.start.line).sort((a, b) => a - b), [1, 3, 11]);

  const range = { start: { line: 0, character: 0 }, end: { line: 13, character: 0 } };
  assert.deepEqual(await conn.sendRequest(lsp.InlayHintRequest.type, { ...doc("file:///port.c"), range }), []);
  conn.sendNotification(lsp.DidChangeConfigurationNotification.type, { settings: { nestmark: { inlayHints: true } } });
  const hints = await conn.sendRequest(lsp.InlayHintRequest.type, { ...doc("file:///port.c"), range });
  assert.equal(hints.find((h) => h.position.line === 8).label, "1:2:");

  // An edit closes the broken function: its finding goes.
  conn.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: "file:///port.c", version: 2 },
    contentChanges: [{ range: { start: { line: 13, character: 0 }, end: { line: 13, character: 0 } }, text: "}\n" }],
  });
  assert.deepEqual(await s.published("file:///port.c", (d) => d.length === 0), []);

  await assert.rejects(conn.sendRequest("textDocument/nothing", {}), (e) => e.code === lsp.ErrorCodes.MethodNotFound);
  conn.sendNotification(lsp.DidCloseTextDocumentNotification.type, doc("file:///port.c"));
  await conn.sendRequest(lsp.ShutdownRequest.type);
  conn.sendNotification(lsp.ExitNotification.type);
  assert.equal(await s.exited, 0);
});

test("real Linux files: every capability answers, edits match a fresh open", { skip: !SAMPLE }, async () => {
  const s = start({ general: { positionEncodings: ["utf-8", "utf-16"] } }, { inlayHints: true });
  const { conn } = s;
  assert.equal((await s.init).capabilities.positionEncoding, "utf-8");
  conn.sendNotification(lsp.InitializedNotification.type, {});
  const files = fs.readFileSync(path.join(SAMPLE, "files.list"), "utf8").trim().split("\n");
  for (const rel of files.slice(0, 8)) {
    const text = fs.readFileSync(path.join(SAMPLE, "linux-source-6.1", rel), "latin1");
    const uri = `file:///${rel}`;
    open(conn, uri, text);
    const diags = await s.published(uri);
    assert.ok(Array.isArray(diags), rel);
    const folds = await conn.sendRequest(lsp.FoldingRangeRequest.type, doc(uri));
    const lines = text.split("\n");
    // Every #if, #ifdef, #ifndef at a line's start folds its first branch.
    const starts = new Set(folds.map((f) => f.startLine));
    lines.forEach((l, i) => {
      if (/^#\s*if/.test(l) && i + 1 < lines.length && !/^#\s*(else|elif|endif)/.test(lines[i + 1]))
        assert.ok(starts.has(i), `${rel}:${i + 1} ${l}`);
    });
    assert.ok(folds.every((f) => f.endLine > f.startLine && f.endLine < lines.length), rel);
    const mid = { line: Math.floor(lines.length / 2), character: 1 };
    await conn.sendRequest(lsp.HoverRequest.type, { ...doc(uri), position: mid });
    await conn.sendRequest(lsp.SelectionRangeRequest.type, { ...doc(uri), positions: [mid] });
    await conn.sendRequest(lsp.DocumentHighlightRequest.type, { ...doc(uri), position: mid });
    const hints = await conn.sendRequest(lsp.InlayHintRequest.type, {
      ...doc(uri),
      range: { start: { line: 0, character: 0 }, end: { line: lines.length, character: 0 } },
    });
    assert.ok(hints.length > 0, rel);

    // Typing a function in the middle, character by character, then the
    // text opened fresh under another name: the same answers.
    const typed = "static int nm_typed(void)\n{\n#ifdef X\n\treturn 1;\n#else\n\treturn 0;\n#endif\n}\n";
    let line = mid.line, character = 0, version = 1;
    for (const ch of typed) {
      conn.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
        textDocument: { uri, version: ++version },
        contentChanges: [{ range: { start: { line, character }, end: { line, character } }, text: ch }],
      });
      if (ch === "\n") {
        line++;
        character = 0;
      } else {
        character += Buffer.byteLength(ch);
      }
    }
    const edited = lines.slice(0, mid.line).concat([typed + lines.slice(mid.line).join("\n")]).join("\n");
    open(conn, `${uri}.fresh`, edited);
    const again = await conn.sendRequest(lsp.FoldingRangeRequest.type, doc(uri));
    const fresh = await conn.sendRequest(lsp.FoldingRangeRequest.type, doc(`${uri}.fresh`));
    assert.deepEqual(again, fresh, rel);
    assert.deepEqual(await s.published(uri), await s.published(`${uri}.fresh`), rel);
    conn.sendNotification(lsp.DidCloseTextDocumentNotification.type, doc(uri));
    conn.sendNotification(lsp.DidCloseTextDocumentNotification.type, doc(`${uri}.fresh`));
  }
  await conn.sendRequest(lsp.ShutdownRequest.type);
  conn.sendNotification(lsp.ExitNotification.type);
  assert.equal(await s.exited, 0);
});

test("a plain-text client, lone surrogates, highlights within one branch", async () => {
  // As eglot asks without markdown-mode.
  const s = start({ textDocument: { hover: { contentFormat: ["plaintext"] } } });
  const { conn } = s;
  await s.init;
  conn.sendNotification(lsp.InitializedNotification.type, {});
  open(conn, "file:///port.c", PORT);
  const hover = await conn.sendRequest(lsp.HoverRequest.type, { ...doc("file:///port.c"), position: { line: 8, character: 6 } });
  assert.equal(hover.contents.kind, "plaintext");
  assert.match(hover.contents.value, /^1:2:return 1;\n/);
  assert.doesNotMatch(hover.contents.value, /`/);

  // JSON.stringify writes a lone surrogate as its escape: the message is
  // kept, the surrogate read as U+FFFD.
  open(conn, "file:///s.c", "int a\ud800;\nint f() {\n");
  const opened = await s.published("file:///s.c");
  assert.deepEqual(opened.map((d) => [d.code, d.range.start.line]), [["unclosed-block", 1]]);
  conn.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: "file:///s.c", version: 2 },
    contentChanges: [{ range: { start: { line: 1, character: 9 }, end: { line: 1, character: 9 } }, text: "\udc00}" }],
  });
  assert.deepEqual(await s.published("file:///s.c", (d) => d.length === 0), []);
  const folds = await conn.sendRequest(lsp.FoldingRangeRequest.type, doc("file:///s.c"));
  assert.deepEqual(folds, []);
  assert.doesNotMatch(s.stderr(), /no such open document|no JSON/);

  // Two functions in two branches share no body: one lights alone.
  open(conn, "file:///b.c", "#ifdef A\nint f(void) { return 1; }\n#else\nint g(void) { return 2; }\n#endif\n");
  const hl = await conn.sendRequest(lsp.DocumentHighlightRequest.type, { ...doc("file:///b.c"), position: { line: 1, character: 12 } });
  assert.deepEqual(hl.map((h) => [h.range.start.line, h.range.start.character]), [[1, 12], [1, 24]]);

  // Shut down, then the end of input: a clean exit, as the manual says.
  await conn.sendRequest(lsp.ShutdownRequest.type);
  s.child.stdin.end();
  assert.equal(await s.exited, 0);
});

// The lines the semantic tokens cover, from their relative encoding.
function tokenLines(data) {
  const lines = [];
  let line = 0;
  for (let i = 0; i < data.length; i += 5) {
    line += data[i];
    lines.push(line);
  }
  return lines;
}

test("inactive lines as semantic tokens and inactive regions, after an edit of a #define above them", async () => {
  const CONF = [
    "#define LEVEL 1", // 0
    "#if LEVEL > 1 || defined(A)",
    "int deep;",
    "int deeper;",
    "#else",
    "int shallow;", // 5
    "#endif",
    "",
  ].join("\n");
  const s = start(
    { textDocument: { semanticTokens: { requests: { full: { delta: true } } } } },
    { undefines: ["A"] },
  );
  const { conn } = s;
  const init = await s.init;
  const legend = init.capabilities.semanticTokensProvider.legend;
  assert.deepEqual([legend.tokenTypes, legend.tokenModifiers], [["comment"], ["inactive"]]);
  conn.sendNotification(lsp.InitializedNotification.type, {});
  open(conn, "file:///conf.c", CONF);
  const full = await conn.sendRequest(lsp.SemanticTokensRequest.type, doc("file:///conf.c"));
  assert.deepEqual(tokenLines(full.data), [2, 3]);
  const hover = await conn.sendRequest(lsp.HoverRequest.type, { ...doc("file:///conf.c"), position: { line: 1, character: 2 } });
  assert.match(hover.contents.value, /^inactive: LEVEL=1 above in this file; A undefined by -U A\n/);

  // LEVEL 1 becomes 2: the branches swap, and the delta says so.
  conn.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: "file:///conf.c", version: 2 },
    contentChanges: [{ range: { start: { line: 0, character: 14 }, end: { line: 0, character: 15 } }, text: "2" }],
  });
  const delta = await conn.sendRequest(lsp.SemanticTokensDeltaRequest.type, {
    ...doc("file:///conf.c"),
    previousResultId: full.resultId,
  });
  const data = full.data.slice();
  for (const e of delta.edits.slice().reverse()) data.splice(e.start, e.deleteCount, ...(e.data || []));
  assert.deepEqual(tokenLines(data), [5]);
  await conn.sendRequest(lsp.ShutdownRequest.type);
  conn.sendNotification(lsp.ExitNotification.type);
  assert.equal(await s.exited, 0);

  // A client that takes clangd's inactiveRegions gets them instead.
  const r = start({ textDocument: { inactiveRegionsCapabilities: { inactiveRegions: true } } }, { undefines: ["A"] });
  const regions = [];
  r.conn.onNotification("textDocument/inactiveRegions", (p) => regions.push(p));
  await r.init;
  r.conn.sendNotification(lsp.InitializedNotification.type, {});
  open(r.conn, "file:///conf.c", CONF);
  await r.published("file:///conf.c");
  r.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type, {
    textDocument: { uri: "file:///conf.c", version: 2 },
    contentChanges: [{ range: { start: { line: 0, character: 14 }, end: { line: 0, character: 15 } }, text: "2" }],
  });
  // Sent after the answers of the batch the edit came in.
  while (regions.length < 2) await new Promise((resolve) => setTimeout(resolve, 5));
  await r.conn.sendRequest(lsp.ShutdownRequest.type);
  assert.deepEqual(
    regions.map((p) => [p.textDocument.version, p.regions.map((g) => [g.start.line, g.end.line, g.end.character])]),
    [
      [1, [[2, 3, 11]]],
      [2, [[5, 5, 12]]],
    ],
  );
  r.conn.sendNotification(lsp.ExitNotification.type);
  assert.equal(await r.exited, 0);
});

test("exit without shutdown ends with 1; hostile framing gets errors, not a crash", async () => {
  const s = start();
  await s.init;
  s.conn.sendNotification(lsp.ExitNotification.type);
  assert.equal(await s.exited, 1);

  // Raw bytes: a body that is no JSON, one above the limit announced
  // but never sent, then the end.
  const child = spawn(process.env.NESTMARK_LSP, [], { stdio: ["pipe", "pipe", "pipe"] });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  const code = new Promise((r) => child.on("exit", r));
  child.stdin.write("Content-Length: 5\r\n\r\n{oops");
  child.stdin.end("Content-Length: 99999999999\r\n\r\n{");
  assert.equal(await code, 1);
  assert.match(out, /-32700/);
});
