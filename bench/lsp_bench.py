#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Times a language server on one file over standard input and output: the
# first folding ranges (and diagnostics, when the server publishes them)
# after didOpen, then the median over EDITS edits in the middle of the file
# of the time from didChange to both answers; and tells which blocks the
# folding ranges fold: functions with an #if inside, both heads of an
# #ifdef/#else pair, every conditional branch.
#   lsp_bench.py FILE EDITS SERVER [ARG...]     prints one JSON object
import json
import os
import re
import statistics
import subprocess
import sys
import threading
import time


LIMIT = float(os.environ.get("BENCH_LIMIT", "600"))  # seconds for an answer


class Server:
    def __init__(self, cmd, root):
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, cwd=root)
        self.lock = threading.Condition()
        self.responses = {}
        self.diagnostics = {}  # uri -> (version, time, count)
        self.regions = {}  # uri -> (version, time, lines), of inactiveRegions
        threading.Thread(target=self.reader, daemon=True).start()
        self.next_id = 1

    def reader(self):
        out = self.p.stdout
        while True:
            length = None
            while True:
                line = out.readline()
                if not line:
                    return
                line = line.strip()
                if not line:
                    break
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            body = out.read(length)
            now = time.perf_counter()
            # Only the head is looked at: parsing a large answer in Python
            # would be timed as the server's.
            head = body[:200]
            msg_id = re.search(rb'"id":\s*(\d+)', head)
            with self.lock:
                if b'"method":"textDocument/publishDiagnostics"' in body[:300] or \
                        b'"method": "textDocument/publishDiagnostics"' in body[:300]:
                    m = json.loads(body)
                    p = m["params"]
                    self.diagnostics[p["uri"]] = (p.get("version"), now, len(p["diagnostics"]))
                elif b'"method":"textDocument/inactiveRegions"' in body[:300]:
                    p = json.loads(body)["params"]
                    lines = sum(r["end"]["line"] - r["start"]["line"] + 1 for r in p["regions"])
                    self.regions[p["textDocument"]["uri"]] = (
                        p["textDocument"].get("version"), now, lines)
                elif msg_id and b'"method"' not in head:
                    self.responses[int(msg_id.group(1))] = (now, body)
                elif msg_id:  # a request of the server's: answer it
                    m = json.loads(body)
                    self.send({"jsonrpc": "2.0", "id": m["id"], "result": None})
                self.lock.notify_all()

    def send(self, msg):
        self.write(self.frame(msg))

    @staticmethod
    def frame(msg):
        b = json.dumps(msg).encode()
        return b"Content-Length: %d\r\n\r\n" % len(b) + b

    def write(self, framed):
        self.p.stdin.write(framed)
        self.p.stdin.flush()

    def request(self, method, params):
        i = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": i, "method": method, "params": params})
        return i

    def wait(self, i, timeout=600):
        with self.lock:
            self.lock.wait_for(lambda: i in self.responses, timeout)
            return self.responses.pop(i, (None, b"{}"))

    def wait_diagnostics(self, uri, version, timeout):
        with self.lock:
            self.lock.wait_for(lambda: uri in self.diagnostics and
                               self.diagnostics[uri][0] in (version, None), timeout)
            return self.diagnostics.get(uri)

    def wait_regions(self, uri, version, timeout):
        """(time, lines) of the inactive regions of that version."""
        with self.lock:
            self.lock.wait_for(lambda: uri in self.regions and
                               self.regions[uri][0] == version, timeout)
            return self.regions[uri][1:]


def structure(lines):
    """Lines (0-based) of: the heads of top-level blocks with an #if in the
    body, the pairs of heads under #ifdef/#else, and the conditional
    directives. Braces count along the first branch of every conditional."""
    funcs, pairs, branches = [], [], []
    depth, head, has_if, later = 0, None, False, []
    comment = False
    for i, l in enumerate(lines):
        s = l.strip()
        if comment:
            comment = "*/" not in s
            continue
        if s.startswith("/*") and "*/" not in s:
            comment = True
            continue
        d = re.match(r"#\s*(if|ifdef|ifndef|elif|else|endif)\b", s)
        if d:
            word = d.group(1)
            if word != "endif":
                branches.append(i)
            if depth > 0 and word.startswith("if"):
                has_if = True
            if word.startswith("if"):
                later.append(False)
            elif word in ("elif", "else") and later:
                later[-1] = True
            elif word == "endif" and later:
                later.pop()
            continue
        if any(later) or s.startswith("//"):
            continue
        opens, closes = l.count("{"), l.count("}")
        if depth == 0 and opens > closes:
            head, has_if = (i - 1 if s.startswith("{") and i > 0 else i), False
        depth += opens - closes
        if depth <= 0:
            if head is not None and has_if:
                funcs.append(head)
            depth, head = 0, None
    for i in range(len(lines) - 4):
        if re.match(r"#\s*if", lines[i]) and lines[i + 1].rstrip().endswith("{") and \
                re.match(r"#\s*else", lines[i + 2]) and lines[i + 3].rstrip().endswith("{") and \
                re.match(r"#\s*endif", lines[i + 4]):
            pairs.append((i + 1, i + 3))
    return funcs, pairs, branches


def main():
    path, edits, cmd = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    path = os.path.abspath(path)
    raw = open(path, "rb").read()
    text = raw.decode("utf-8", errors="replace")
    lines = text.split("\n")
    uri = "file://" + path
    s = Server(cmd, os.path.dirname(path))
    init = s.request("initialize", {
        "processId": os.getpid(), "rootUri": "file://" + os.path.dirname(path),
        "capabilities": {"textDocument": {
            "foldingRange": {"lineFoldingOnly": True},
            "publishDiagnostics": {"versionSupport": True}}}})
    s.wait(init)
    s.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    publishes = "nestmark" in os.path.basename(cmd[0])
    # Encoded before the clock starts: the client's JSON is not the server's.
    opened = Server.frame({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
        "textDocument": {"uri": uri, "languageId": "c", "version": 1, "text": text}}})
    t0 = time.perf_counter()
    s.write(opened)
    fr = s.request("textDocument/foldingRange", {"textDocument": {"uri": uri}})
    t_folds, body = s.wait(fr, LIMIT)
    if t_folds is None:  # no answer in time: told as such, and left
        print(json.dumps({"file": os.path.basename(path), "lines": len(lines),
                          "bytes": len(raw), "first_answer_ms": None}))
        s.p.kill()
        return
    first = t_folds - t0
    if publishes:
        d = s.wait_diagnostics(uri, 1, 600)
        first = max(first, d[1] - t0)
    folds = json.loads(body).get("result") or []
    starts = {}
    for f in folds:
        starts.setdefault(f["startLine"], []).append(f["endLine"])
    funcs, pairs, branches = structure(lines)
    folded = lambda l: l in starts or (l + 1) in starts
    result = {
        "file": os.path.basename(path), "lines": len(lines), "bytes": len(raw),
        "first_answer_ms": round(first * 1000, 1), "folds": len(folds),
        "functions_with_if": len(funcs), "functions_with_if_folded": sum(map(folded, funcs)),
        "head_pairs": len(pairs), "head_pairs_both_folded":
            sum(1 for a, b in pairs if a in starts and b in starts),
        "branches": len(branches), "branches_folded": sum(1 for b in branches if b in starts),
    }
    if edits and publishes:
        mid = len(lines) // 2
        times = []
        version = 1
        for k in range(edits):
            version += 1
            change = ({"range": {"start": {"line": mid, "character": 0},
                                 "end": {"line": mid, "character": 0}}, "text": "{"}
                      if k % 2 == 0 else
                      {"range": {"start": {"line": mid, "character": 0},
                                 "end": {"line": mid, "character": 1}}, "text": ""})
            t0 = time.perf_counter()
            s.send({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
            fr = s.request("textDocument/foldingRange", {"textDocument": {"uri": uri}})
            t_folds, _ = s.wait(fr)
            d = s.wait_diagnostics(uri, version, 600)
            times.append(max(t_folds, d[1]) - t0)
        result["edit_median_ms"] = round(statistics.median(times) * 1000, 1)
        result["edit_max_ms"] = round(max(times) * 1000, 1)
    sd = s.request("shutdown", None)
    s.wait(sd, 60)
    s.send({"jsonrpc": "2.0", "method": "exit"})
    try:
        s.p.wait(30)
    except subprocess.TimeoutExpired:
        s.p.kill()
    print(json.dumps(result))


if __name__ == "__main__":
    main()
