#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# A language server's memory over an open/close cycle: DOCS documents of
# about 5.9 kB (pieces of FILE, each under a URI of its own) opened at
# once, then all but one closed; prints one JSON object with the peak
# resident size and the resident size once the closes are answered.
#   lsp_memory.py FILE DOCS SERVER [ARG...]
import json
import subprocess
import sys
import threading
import time


def frame(msg):
    b = json.dumps(msg).encode()
    return b"Content-Length: %d\r\n\r\n" % len(b) + b


def read_message(out):
    length = None
    while True:
        line = out.readline()
        if not line:
            return None
        line = line.strip()
        if not line:
            break
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":")[1])
    return json.loads(out.read(length))


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])  # kB
    return 0


def main():
    path, docs, cmd = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    text = open(path, "rb").read().decode("utf-8", errors="replace")
    size = 5900
    pieces = [text[i:i + size] for i in range(0, len(text) - size, size)]
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)

    def call(i, method, params):
        p.stdin.write(frame({"jsonrpc": "2.0", "id": i, "method": method,
                             "params": params}))
        p.stdin.flush()
        while True:
            m = read_message(p.stdout)
            if m is None or (m.get("id") == i and "method" not in m):
                return m

    def notify(method, params):
        p.stdin.write(frame({"jsonrpc": "2.0", "method": method, "params": params}))

    # The server's messages are read as they come, so that it never waits
    # on a full pipe.
    replies = []
    call(1, "initialize", {"processId": None, "capabilities": {}})
    drain = threading.Thread(target=lambda: [replies.append(m) for m in
                                             iter(lambda: read_message(p.stdout), None)],
                             daemon=True)
    drain.start()
    uri = lambda k: f"file:///doc{k}.c"
    notify("initialized", {})
    t0 = time.perf_counter()
    for k in range(docs):
        notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(k), "languageId": "c", "version": 1,
            "text": pieces[k % len(pieces)]}})
    p.stdin.flush()
    opened = time.perf_counter() - t0
    t1 = time.perf_counter()
    for k in range(1, docs):
        notify("textDocument/didClose", {"textDocument": {"uri": uri(k)}})
    p.stdin.write(frame({"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover",
                         "params": {"textDocument": {"uri": uri(0)},
                                    "position": {"line": 0, "character": 0}}}))
    p.stdin.flush()
    while not any(m.get("id") == 2 and "method" not in m for m in list(replies)):
        time.sleep(0.01)
    closed = time.perf_counter() - t1
    time.sleep(0.5)
    peak = status(p.pid, "VmHWM")
    after = status(p.pid, "VmRSS")
    notify("exit", None)
    p.stdin.flush()
    p.stdin.close()
    p.wait(30)
    print(json.dumps({"documents": docs, "document_bytes": size,
                      "open_s": round(opened, 2), "close_s": round(closed, 2),
                      "peak_mb": round(peak / 1024, 1),
                      "after_closing_mb": round(after / 1024, 1)}))


if __name__ == "__main__":
    main()
