#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
"""Whether the lines a configuration rules out are the lines unifdef removes.

Usage: unifdef_agreement.py NESTMARK_CLI DOT_CONFIG FOLDER ...

Makes a defines header of DOT_CONFIG (CONFIG_X=y: #define CONFIG_X 1, =m:
#define CONFIG_X_MODULE 1, not set: #undef both), lists the FOLDERs with
--json and --defines-from that header, and compares each file's
inactive_lines, on lines that are neither blank nor a directive's (its
continued lines too), with the lines `unifdef -k -b -f HEADER` blanks. Files that #define or #undef a name
they test are left out (unifdef knows no in-file lines), and so are files
unifdef cannot keep line for line. Prints the counts and each difference.
"""
import json
import os
import re
import subprocess
import sys
import tempfile


def header_of(config_path):
    out = []
    with open(config_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            m = re.match(r"(CONFIG_\w+)=(.*)", line)
            if m:
                name, value = m.groups()
                if value == "y":
                    out += [f"#define {name} 1", f"#undef {name}_MODULE"]
                elif value == "m":
                    out += [f"#undef {name}", f"#define {name}_MODULE 1"]
                else:
                    out += [f"#define {name} {value}"]
            m = re.match(r"# (CONFIG_\w+) is not set", line)
            if m:
                out += [f"#undef {m.group(1)}", f"#undef {m.group(1)}_MODULE"]
    return "\n".join(out) + "\n"


def directives_of(src):
    """The directives with their continued lines joined, and the numbers of
    every line that belongs to one."""
    joined, lines = [], set()
    i = 0
    while i < len(src):
        if not src[i].lstrip().startswith("#"):
            i += 1
            continue
        text = ""
        while True:
            lines.add(i + 1)
            line = src[i].rstrip(" \t")
            if line.endswith("\\") and i + 1 < len(src):
                text += line[:-1]
                i += 1
                continue
            text += src[i]
            break
        joined.append(text)
        i += 1
    return joined, lines


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    cli, config, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory() as tmp:
        header = os.path.join(tmp, "defs.h")
        with open(header, "w") as f:
            f.write(header_of(config))
        out = os.path.join(tmp, "out.json")
        subprocess.run([cli, "--json=" + out, "--defines-from=" + header,
                        "-o", "/dev/null"] + folders, check=False)
        compared = agreed = left_out = ours_total = theirs_total = 0
        with open(out) as f:
            for line in f:
                o = json.loads(line)
                path = o["path"]
                with open(path, encoding="utf-8", errors="replace") as s:
                    src = s.read().split("\n")
                # A directive continued by backslash-newline is read whole,
                # and its lines are all directive lines.
                joined, of_directive = directives_of(src)
                directives = [l for l in joined
                              if re.match(r"\s*#\s*(if|elif)", l)]
                tested = set(re.findall(r"\w+", " ".join(directives)))
                defined = set(re.findall(r"^\s*#\s*(?:define|undef)\s+(\w+)",
                                         "\n".join(src), re.M))
                r = subprocess.run(["unifdef", "-k", "-b", "-f", header, path],
                                   capture_output=True, text=True,
                                   errors="replace")
                kept = r.stdout.split("\n")
                if defined & tested or len(kept) != len(src):
                    left_out += 1
                    continue

                def counted(n):
                    s = src[n - 1] if n - 1 < len(src) else ""
                    return s.strip() and n not in of_directive

                theirs = {i + 1 for i, (a, b) in enumerate(zip(src, kept))
                          if counted(i + 1) and b == ""}
                ours = {n for a, b in o.get("inactive_lines", [])
                        for n in range(a, b + 1) if counted(n)}
                compared += 1
                ours_total += len(ours)
                theirs_total += len(theirs)
                if ours == theirs:
                    agreed += 1
                else:
                    print(path, "unifdef only:", sorted(theirs - ours)[:10],
                          "here only:", sorted(ours - theirs)[:10])
        print(f"files compared {compared}, agreeing {agreed}, left out "
              f"{left_out}; lines ruled out: unifdef {theirs_total}, here "
              f"{ours_total}")


if __name__ == "__main__":
    main()
