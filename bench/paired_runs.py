# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
"""Times shell commands in pairs, A B A B ..., and gives for each pair the
median wall time of both and the median of the ratios A/B taken pair by
pair, with each side's peak memory (the largest process of a run), the
median of its processor time (user and system, children included) and the
median of the processor-time ratios A/B, also pair by pair. Pairing keeps a ratio meaningful on a shared machine whose speed drifts.

    paired_runs.py RUNS OUT.json NAME A_CMD B_NAME B_CMD [NAME A_CMD ...]

Each command runs once more first, uncounted, to warm the caches. A command
that fails ends the whole measurement.
"""
import json
import os
import statistics
import subprocess
import sys
import time


def run(cmd):
    """Wall seconds, peak resident KiB and processor seconds of one run of
    `cmd` under sh."""
    start = time.monotonic()
    proc = subprocess.Popen(["sh", "-c", cmd], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"paired_runs: exit {proc.returncode}: {cmd}")
    return wall, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def main():
    runs = int(sys.argv[1])
    out = sys.argv[2]
    args = sys.argv[3:]
    rows = []
    while args:
        name, a, b_name, b, *args = args
        walls_a, walls_b, ratios, peak_a, peak_b = [], [], [], 0, 0
        cpus_a, cpus_b, cpu_ratios = [], [], []
        run(a)  # warm-up
        run(b)
        for _ in range(runs):
            wa, ma, ca = run(a)
            wb, mb, cb = run(b)
            cpus_a.append(ca)
            cpus_b.append(cb)
            cpu_ratios.append(ca / cb if cb > 0 else 0.0)
            walls_a.append(wa)
            walls_b.append(wb)
            ratios.append(wa / wb)
            peak_a, peak_b = max(peak_a, ma), max(peak_b, mb)
        rows.append({
            "name": name, "base": b_name,
            "wall": statistics.median(walls_a),
            "base_wall": statistics.median(walls_b),
            "ratio": statistics.median(ratios),
            "ratio_min": min(ratios), "ratio_max": max(ratios),
            "peak_kib": peak_a, "base_peak_kib": peak_b,
            "cpu": statistics.median(cpus_a),
            "base_cpu": statistics.median(cpus_b),
            "cpu_ratio": statistics.median(cpu_ratios),
            "cpu_ratio_min": min(cpu_ratios),
            "cpu_ratio_max": max(cpu_ratios),
        })
        print(f"{name}: {rows[-1]['wall']:.2f} s, {rows[-1]['ratio']:.2f} x "
              f"{b_name}", file=sys.stderr)
    with open(out, "w") as f:
        json.dump(rows, f)


if __name__ == "__main__":
    main()
