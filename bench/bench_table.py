#!/usr/bin/env python3
"""The table printed at the end of `make bench`: one row per benchmark that
compares a command with its own SQL (the counters raw_ms and ratio), read from
the benchmark program's JSON output.

    python3 bench/bench_table.py build/bench-results.json

Columns: workload (the benchmark's name without its BM_ prefix, with its label
when it has one), size (the benchmark's named arguments), command (the
command's time per call, ms), best SQL (the same answer's statements run raw,
ms) and ratio (command / SQL). Rows above 1.5 are marked; where the
benchmark also timed the use case called directly (the counter use_case_ms),
the column "use case ms" shows it and "use case ratio" its ratio to the SQL,
so that a marked row says whether the time goes to the reads or to what
every command adds (the hop to a worker and back, the JSON answer).
Benchmarks without those counters and runs that were skipped are left
out."""

import json
import sys

UNIT_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def rows(results):
    for run in results.get("benchmarks", []):
        if run.get("error_occurred") or "ratio" not in run or "raw_ms" not in run:
            continue
        if run.get("run_type") == "aggregate":
            continue
        parts = run["name"].split("/")
        workload = parts[0].removeprefix("BM_")
        if run.get("label"):
            workload += f" ({run['label']})"
        size = " ".join(p.replace(":", " ") for p in parts[1:] if ":" in p)
        command_ms = run["real_time"] * UNIT_TO_MS.get(run.get("time_unit", "ns"), 1e-6)
        yield workload, size, command_ms, run["raw_ms"], run["ratio"], run.get("use_case_ms")


def figure(ms):
    return f"{ms:.3f}" if ms < 10 else f"{ms:.1f}"


def main(path):
    with open(path, encoding="utf-8") as f:
        table = list(rows(json.load(f)))
    if not table:
        print("No benchmark compared a command with its SQL.")
        return 0
    header = ("workload", "size", "command ms", "best SQL ms", "ratio", "use case ms", "use case ratio")
    lines = []
    for w, s, c, r, q, u in table:
        use_case = (figure(u), f"{u / r:.2f}") if u is not None and r > 0 else ("", "")
        lines.append((w, s, figure(c), figure(r), f"{q:.2f}" + (" *" if q > 1.5 else ""), *use_case))
    widths = [max(len(str(row[i])) for row in [header, *lines]) for i in range(len(header))]
    print()
    print("  ".join(h.ljust(widths[i]) if i < 2 else h.rjust(widths[i]) for i, h in enumerate(header)))
    print("  ".join("-" * w for w in widths))
    for line in lines:
        print("  ".join(str(v).ljust(widths[i]) if i < 2 else str(v).rjust(widths[i]) for i, v in enumerate(line)).rstrip())
    print("(* above 1.5 times its SQL; use case: the same call without the dispatcher's hop and the JSON answer)")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: bench_table.py RESULTS.json")
    sys.exit(main(sys.argv[1]))
