#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
"""How well -W finds faults planted into correct real sources.

Usage: planted_faults.py NESTMARK_CLI TREE [FOLDER ...]

Takes the C and C++ files under the FOLDERs of TREE (default: the whole
tree) that -W passes, plants one fault into each (a '}' or '{' removed, an
#endif removed or moved past a brace line, a '{' or '}' added after an
#else, an unterminated string) at a place chosen from its path, and
counts the files in which -W then finds something; then inserts harmless
lines (braces in literals and comments, a directive with "if" in its name, a
whole #if chain) before a top-level declaration and counts the files that
gain a finding. For a removed '}', it also counts the files whose finding
names the '{' that lost it (from the original's JSON blocks). The
environment's NESTMARK_BLAME_MISSES and NESTMARK_PLANT_MISSES name files to
list the files missed in, to be judged by hand. Prints a table; exits 1
when a fault is found in fewer than 97% of the files or a harmless line adds
a finding anywhere.
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

EXTENSIONS = {".c", ".h", ".cc", ".cpp", ".hpp", ".hh", ".cxx"}

CLOSE = re.compile(rb"^\s*\}\s*;?\s*$")
OPEN = re.compile(rb"^.*\S.*\{\s*$")
BRACE_LINE = re.compile(rb"^[^#]*[{}]\s*$")
ENDIF = re.compile(rb"^\s*#\s*endif\b")
ELSE = re.compile(rb"^\s*#\s*else\b")
DECL = re.compile(rb"^(static|int|void|struct|unsigned|const|extern) ")

HARMLESS = {
    "a brace in a string": b'static const char nm_s[] = "} { /* ";',
    "a brace in a character literal": b"static const char nm_c = '}';",
    "a brace in a block comment": b"/* { */",
    "a brace in a line comment": b"// } {",
    '"if" in a directive\'s name': b"#define NM_VERIFY(x) x",
    "an #if chain": b"#if NM_A\n#elif NM_B\n#else\n#endif",
}


def pick(path, lines, pattern):
    """A line matching pattern, the same for the same path every run."""
    hits = [i for i, l in enumerate(lines) if pattern.match(l)]
    if not hits:
        return None
    h = int(hashlib.sha1(path.encode()).hexdigest(), 16)
    return hits[h % len(hits)]


def remove_close(lines, i):
    lines[i] = re.sub(rb"\}", b"", lines[i], count=1)


def remove_open(lines, i):
    lines[i] = lines[i][::-1].replace(b"{", b"", 1)[::-1]


def move_endif(lines, i):
    """The #endif at i moved down past the next line that ends in a brace."""
    for j in range(i + 1, min(i + 40, len(lines))):
        if lines[j].lstrip().startswith(b"#"):
            return False
        if BRACE_LINE.match(lines[j]):
            lines.insert(j, lines.pop(i))
            return True
    return False


def findings(cli, root):
    """Each flagged file's findings, as (line, column, message)."""
    r = subprocess.run([cli, "-W", "--diagnostics-plain-output", "-o",
                        os.devnull, root],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    out = {}
    for line in r.stderr.splitlines():
        m = re.match(rb"^(.*?):(\d+)(?::(\d+))?: warning: (.*)$", line)
        if m:
            f = os.path.relpath(m.group(1).decode("utf-8", "replace"), root)
            out.setdefault(f, []).append(
                (int(m.group(2)), int(m.group(3) or 0),
                 m.group(4).decode("utf-8", "replace")))
    return out


def flagged(cli, root):
    return set(findings(cli, root))


def openers(cli, root):
    """For each file, where every block closed at (line, column) opened."""
    with tempfile.NamedTemporaryFile(suffix=".json") as j:
        subprocess.run([cli, "--json=" + j.name, "-o", os.devnull, root],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = {}
        for line in open(j.name, "rb"):
            o = json.loads(line)
            f = os.path.relpath(o["path"], root)
            out[f] = {(b["close"]["line"], b["close"]["column"]):
                      (b["open"]["line"], b["open"]["column"])
                      for b in o.get("blocks", []) if b.get("close")}
        return out


def sources(tree, folders):
    for folder in folders or ["."]:
        for base, _, names in os.walk(os.path.join(tree, folder)):
            for n in sorted(names):
                if os.path.splitext(n)[1] in EXTENSIONS:
                    p = os.path.join(base, n)
                    if os.path.isfile(p) and not os.path.islink(p):
                        yield os.path.relpath(p, tree)


def blame(cli, orig, good, texts, tmp):
    """How often a removed '}' is told at the '{' of its own block."""
    blocks = openers(cli, orig)
    root = os.path.join(tmp, "blame")
    wanted = {}
    for f in good:
        lines = texts[f].split(b"\n")
        i = pick(f, lines, CLOSE)
        if i is None:
            continue
        at = blocks.get(f, {}).get((i + 1, lines[i].index(b"}") + 1))
        if at is None:  # a '}' the C rules do not take as a brace
            continue
        remove_close(lines, i)
        p = os.path.join(root, f)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as fh:
            fh.write(b"\n".join(lines))
        wanted[f] = at
    got = findings(cli, root) if wanted else {}
    named = [f for f, at in wanted.items()
             if any((l, c) == at for l, c, _ in got.get(f, []))]
    guessed = sum(1 for f in named
                  if any((l, c) == wanted[f] and "probably" in m
                         for l, c, m in got[f]))
    print(f"\n| a '}}' removed | files | found | named at its block's '{{' "
          f"| of those, said as probably |\n|---|---|---|---|---|\n"
          f"| | {len(wanted)} | {len(got)} | {len(named)} "
          f"({100.0 * len(named) / max(len(wanted), 1):.1f}%) | {guessed} |")
    if os.environ.get("NESTMARK_BLAME_MISSES"):
        with open(os.environ["NESTMARK_BLAME_MISSES"], "w") as fh:
            for f in sorted(set(wanted) - set(named)):
                fh.write(f"{f}:{wanted[f][0]}:{wanted[f][1]} "
                         f"{got.get(f, [])}\n")


def main():
    cli, tree, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    files = list(sources(tree, folders))
    with tempfile.TemporaryDirectory() as tmp:
        # The originals, as one tree, to see which pass.
        texts = {}
        orig = os.path.join(tmp, "orig")
        for f in files:
            with open(os.path.join(tree, f), "rb") as fh:
                texts[f] = fh.read()
            os.makedirs(os.path.dirname(os.path.join(orig, f)), exist_ok=True)
            with open(os.path.join(orig, f), "wb") as fh:
                fh.write(texts[f])
        bad = flagged(cli, orig)
        good = [f for f in files if f not in bad]
        print(f"{len(files)} files, {len(bad)} flagged as they are "
              f"({100.0 * len(bad) / max(len(files), 1):.2f}%), "
              f"{len(good)} correct ones to plant into")

        def trial(name, mutate):
            root = os.path.join(tmp, f"{len(os.listdir(tmp))}-" +
                                re.sub(r"\W+", "-", name))
            planted = []
            for f in good:
                lines = texts[f].split(b"\n")
                if not mutate(f, lines):
                    continue
                p = os.path.join(root, f)
                os.makedirs(os.path.dirname(p), exist_ok=True)
                with open(p, "wb") as fh:
                    fh.write(b"\n".join(lines))
                planted.append(f)
            found = flagged(cli, root) if planted else set()
            return planted, found

        ok = True
        print("\n| fault planted | files | found | share |\n|---|---|---|---|")

        def fault(f, lines, pattern, act):
            i = pick(f, lines, pattern)
            if i is None:
                return False
            act(lines, i)
            return True

        faults = {
            "a '}' removed": lambda f, l: fault(f, l, CLOSE, remove_close),
            "an #endif removed": lambda f, l: fault(
                f, l, ENDIF, lambda ls, i: ls.pop(i)),
            "a '{' added after an #else": lambda f, l: fault(
                f, l, ELSE, lambda ls, i: ls.insert(i + 1, b"{")),
            "a '{' removed": lambda f, l: fault(f, l, OPEN, remove_open),
            "a '}' added after an #else": lambda f, l: fault(
                f, l, ELSE, lambda ls, i: ls.insert(i + 1, b"}")),
            "an #endif moved past a brace line": lambda f, l: (
                (i := pick(f, l, ENDIF)) is not None and move_endif(l, i)),
            "an unterminated string": lambda f, l: fault(
                f, l, DECL,
                lambda ls, i: ls.insert(i, b'static const char *nm_u = "x;')),
        }
        for name, mutate in faults.items():
            planted, found = trial(name, mutate)
            share = 100.0 * len(found) / max(len(planted), 1)
            ok &= share >= 97.0
            print(f"| {name} | {len(planted)} | {len(found)} | {share:.1f}% |")
            if os.environ.get("NESTMARK_PLANT_MISSES"):
                # The files a fault went unfound in, to be judged by hand.
                with open(os.environ["NESTMARK_PLANT_MISSES"], "a") as fh:
                    for f in sorted(set(planted) - found):
                        fh.write(f"{name}\t{f}\n")
        blame(cli, orig, good, texts, tmp)

        print("\n| harmless line inserted | files | gaining a finding |\n"
              "|---|---|---|")

        def insert(text):
            def mutate(f, lines):
                i = pick(f, lines, DECL)
                if i is None or (i > 0 and lines[i - 1].endswith(b"\\")):
                    return False
                lines.insert(i, text)
                return True
            return mutate

        for name, text in HARMLESS.items():
            planted, found = trial(name, insert(text))
            ok &= not found
            print(f"| {name} | {len(planted)} | {len(found)} |")
            for f in sorted(found)[:5]:
                print(f"  {f}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
