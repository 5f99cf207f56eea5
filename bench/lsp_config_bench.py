#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Times nestmark-lsp under a configuration on one file: a line after the
# #include lines at its head is turned from "#define SYMBOL 1" into
# "#undef SYMBOL" and back, EDITS times; each edit changes which lines
# the configuration rules out below it. Timed from didChange to the
# semantic tokens' delta (and the diagnostics), or for a client that takes
# inactiveRegions to those. A server that knows no configuration is timed to its
# diagnostics alone, the same edits.
#   lsp_config_bench.py FILE KCONFIG SYMBOL EDITS MODE SERVER [ARG...]
#   MODE: tokens, regions, or plain (diagnostics alone); prints one JSON
#   object
import json
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_bench import Server  # noqa: E402


def main():
    path, kconfig, symbol = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    edits, mode, cmd = int(sys.argv[4]), sys.argv[5], sys.argv[6:]
    lines = open(path, "rb").read().decode("utf-8", errors="replace").split("\n")
    # After the #include lines at the file's head, outside any branch.
    at = next(i for i, l in enumerate(lines) if re.match(r"#\s*include", l))
    while re.match(r"#\s*include|\s*$", lines[at]):
        at += 1
    off = f"#undef {symbol}"
    on = f"#define {symbol} 1"
    lines.insert(at, on)
    text = "\n".join(lines)
    uri = "file://" + path
    s = Server(cmd, os.path.dirname(path))
    regions = {}

    caps = {"textDocument": {"publishDiagnostics": {"versionSupport": True}}}
    if mode == "regions":
        caps["textDocument"]["inactiveRegionsCapabilities"] = {"inactiveRegions": True}
    init = s.request("initialize", {
        "processId": os.getpid(), "rootUri": None, "capabilities": caps,
        "initializationOptions": {"kconfig": kconfig}})
    s.wait(init)
    s.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    opened = Server.frame({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
        "textDocument": {"uri": uri, "languageId": "c", "version": 1, "text": text}}})
    t0 = time.perf_counter()
    s.write(opened)
    result_id = None
    if mode == "tokens":
        r = s.request("textDocument/semanticTokens/full", {"textDocument": {"uri": uri}})
        _, body = s.wait(r)
        result_id = json.loads(body)["result"]["resultId"]
    first = s.wait_diagnostics(uri, 1, 600)[1]
    if mode == "regions":
        first = max(first, s.wait_regions(uri, 1, 600)[0])
    first -= t0
    times, changed = [], []
    version = 1
    for k in range(edits):
        version += 1
        old, new = (on, off) if k % 2 == 0 else (off, on)
        change = {"range": {"start": {"line": at, "character": 0},
                            "end": {"line": at, "character": len(old)}}, "text": new}
        t0 = time.perf_counter()
        s.send({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
        done = t0
        if mode == "tokens":
            r = s.request("textDocument/semanticTokens/full/delta",
                          {"textDocument": {"uri": uri}, "previousResultId": result_id})
            t, body = s.wait(r)
            res = json.loads(body)["result"]
            result_id = res["resultId"]
            edit = res["edits"][0] if res.get("edits") else {"deleteCount": 0, "data": []}
            # One token a line that is not empty.
            changed.append(abs(edit["deleteCount"] - len(edit["data"])) // 5)
            done = t
        d = s.wait_diagnostics(uri, version, 600)
        done = max(done, d[1])
        if mode == "regions":
            t = s.wait_regions(uri, version, 600)
            done = max(done, t[0])
            regions[k % 2] = t[1]
        times.append(done - t0)
    out = {"file": os.path.basename(path), "mode": mode, "edits": edits,
           "open_ms": round(first * 1000, 2),
           "median_ms": round(statistics.median(times) * 1000, 2),
           "max_ms": round(max(times) * 1000, 2)}
    if changed:
        out["tokens_changed"] = max(changed)
    if regions:
        out["lines_changed"] = abs(regions[0] - regions[1])
    sd = s.request("shutdown", None)
    s.wait(sd, 60)
    s.send({"jsonrpc": "2.0", "method": "exit"})
    s.p.wait(30)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
