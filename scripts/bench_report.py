#!/usr/bin/env python3
"""The benchmark report: one table of every figure of bench/targets.tsv, read from the
JSON files the bench binaries wrote in one run of scripts/bench.sh.

    bench_report.py [--results DIR] [--targets FILE]

Each row of the targets file (tab-separated; blank lines and lines starting with '#'
are skipped) is

    figure  binary  benchmark  baseline-benchmark  metric  target

- binary: the bench binary; its results are read from DIR/<binary>.json.
- benchmark, baseline-benchmark: a `name` or `run_name` of that file. Several entries
  of one run_name (repetitions) count by their median aggregate when there is one, else
  by the median of their values. The baseline is "-" for an absolute target.
- metric: `time` (real time per iteration; lower is better), `rate` (items per second,
  else bytes per second; higher is better) or `counter:NAME` (that user counter).
- target: `<=X` or `>=X` on the ratio ours / baseline, X a number or a fraction `a/b`;
  with an absolute target the value itself is compared, and X may carry a unit
  (B, KiB, MiB, GiB, KB, MB, GB for counters; ns, us, ms, s for times). `-` for a
  figure shown for reading only (a machine limit beside the figures): met is "-".
  A counter whose name ends in `_Bps` is shown as bytes per second.

Exits 0 whether targets are met or not (the table says "no"); exits 1 when a row names
a benchmark that did not run (missing, or stopped with an error), so that a renamed
benchmark cannot silently drop out, and 2 for a malformed targets file.
"""

import argparse
import json
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
SIZE_UNITS = {"B": 1, "KB": 1e3, "MB": 1e6, "GB": 1e9, "KiB": 1 << 10, "MiB": 1 << 20, "GiB": 1 << 30}


class TargetsError(Exception):
    pass


class Target:
    """`<=X` or `>=X`; `limit` in base units (seconds, bytes, or a plain number)."""

    def __init__(self, text, absolute, metric):
        match = re.fullmatch(r"\s*(<=|>=)\s*([0-9.eE+-]+)(?:\s*/\s*([0-9.eE+-]+))?\s*([A-Za-z]*)\s*", text)
        if not match:
            raise TargetsError(f"target '{text}' is not <=X or >=X")
        self.text = text.strip()
        self.op = match.group(1)
        try:
            value = float(match.group(2))
            if match.group(3) is not None:
                value /= float(match.group(3))
        except (ValueError, ZeroDivisionError):
            raise TargetsError(f"target '{text}' has no usable number")
        unit = match.group(4)
        if unit:
            if not absolute:
                raise TargetsError(f"target '{text}' has a unit but compares a ratio")
            units = TIME_UNITS if metric == "time" else SIZE_UNITS
            if unit not in units:
                raise TargetsError(f"target '{text}': unknown unit '{unit}' for metric {metric}")
            value *= units[unit]
        self.limit = value

    def met(self, value):
        return value <= self.limit if self.op == "<=" else value >= self.limit


class Row:
    def __init__(self, fields, where):
        if len(fields) != 6 or any(not f.strip() for f in fields):
            raise TargetsError(f"{where}: expected 6 tab-separated fields, got {len(fields)}")
        self.figure, self.binary, self.benchmark, self.baseline, self.metric, target = (f.strip() for f in fields)
        if self.metric not in ("time", "rate") and not re.fullmatch(r"counter:\S+", self.metric):
            raise TargetsError(f"{where}: metric '{self.metric}' is not time, rate or counter:NAME")
        self.absolute = self.baseline == "-"
        if target == "-":
            self.target = None
            return
        try:
            self.target = Target(target, self.absolute, self.metric)
        except TargetsError as e:
            raise TargetsError(f"{where}: {e}")


def read_targets(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            rows.append(Row(line.split("\t"), f"{path}:{number}"))
    return rows


def metric_value(entry, metric):
    """The entry's figure in base units, or None when it lacks it."""
    if metric == "time":
        unit = TIME_UNITS.get(entry.get("time_unit", "ns"))
        real = entry.get("real_time")
        return None if unit is None or real is None else real * unit
    if metric == "rate":
        return entry.get("items_per_second", entry.get("bytes_per_second"))
    return entry.get(metric[len("counter:"):])


class Results:
    """The entries of one binary's JSON file."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.entries = json.load(f).get("benchmarks", [])

    def value(self, name, metric):
        """The figure of benchmark `name`; None when it did not run (or has no such metric)."""
        runs = [e for e in self.entries if name in (e.get("name"), e.get("run_name"))]
        if not runs or any(e.get("error_occurred") for e in runs):
            return None
        median = [e for e in runs if e.get("run_type") == "aggregate" and e.get("aggregate_name") == "median"]
        if median:
            return metric_value(median[0], metric)
        values = [metric_value(e, metric) for e in runs if e.get("run_type", "iteration") == "iteration"]
        if not values or any(v is None for v in values):
            return None
        return statistics.median(values)


def show(value, metric):
    if value is None:
        return "not run"
    if metric == "time":
        for unit in ("s", "ms", "us", "ns"):
            if value >= TIME_UNITS[unit] or unit == "ns":
                return f"{value / TIME_UNITS[unit]:.3g} {unit}"
    suffix = "/s" if metric == "rate" else "B/s" if metric.endswith("_Bps") else ""
    for scale, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if abs(value) >= scale:
            return f"{value / scale:.3g} {prefix}{suffix}"
    return f"{value:.3g}{' ' + suffix if suffix else ''}"


def show_ratio(ratio):
    if ratio is None:
        return "-"
    if 0 < ratio < 0.5:
        return f"{ratio:.3g} (1/{1 / ratio:.3g})"
    return f"{ratio:.3g}"


def build_table(rows, results_dir):
    """The table's lines and the list of benchmarks that did not run."""
    cache = {}
    missing = []
    table = [("figure", "value", "baseline", "ratio", "target", "met")]
    for row in rows:
        if row.binary not in cache:
            path = os.path.join(results_dir, row.binary + ".json")
            try:
                cache[row.binary] = Results(path)
            except (OSError, ValueError) as e:
                print(f"bench_report: cannot read {path}: {e}", file=sys.stderr)
                cache[row.binary] = None
        results = cache[row.binary]
        ours = results.value(row.benchmark, row.metric) if results else None
        base = None if row.absolute or not results else results.value(row.baseline, row.metric)
        if ours is None:
            missing.append(f"{row.binary}: {row.benchmark}")
        if not row.absolute and base is None:
            missing.append(f"{row.binary}: {row.baseline}")
        ratio = None
        met = "-"
        if ours is not None and not row.absolute and base:
            ratio = ours / base
        if row.target is not None and ours is not None and row.absolute:
            met = "yes" if row.target.met(ours) else "no"
        elif row.target is not None and ratio is not None:
            met = "yes" if row.target.met(ratio) else "no"
        table.append((row.figure, show(ours, row.metric), "-" if row.absolute else show(base, row.metric),
                      show_ratio(ratio), "-" if row.target is None else row.target.text, met))
    return table, missing


def format_table(table):
    widths = [max(len(line[i]) for line in table) for i in range(len(table[0]))]
    lines = [" | ".join(cell.ljust(w) for cell, w in zip(line, widths)).rstrip() for line in table]
    lines.insert(1, "-+-".join("-" * w for w in widths))
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description="Prints the benchmark figures against their targets.")
    parser.add_argument("--results", default=os.path.join(ROOT, "build", "release", "bench"),
                        help="folder of the <binary>.json files (default: build/release/bench)")
    parser.add_argument("--targets", default=os.path.join(ROOT, "bench", "targets.tsv"),
                        help="the targets file (default: bench/targets.tsv)")
    args = parser.parse_args(argv)
    try:
        rows = read_targets(args.targets)
    except (OSError, TargetsError) as e:
        print(f"bench_report: {e}", file=sys.stderr)
        return 2
    table, missing = build_table(rows, args.results)
    print(format_table(table))
    if missing:
        print("bench_report: benchmarks named in the targets did not run:", file=sys.stderr)
        for name in missing:
            print(f"  {name}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
