#!/usr/bin/python3
"""What a shown, idle minute costs: Tapbell beside two Qt programs that do less.

Usage (from anywhere):
    bench/minute.py [--rounds 3] [--binary build/tapbell] [--report bench/minute-report.md]

Tapbell, shown and idle, has to wake once a minute to show the new time. What that wake-up
costs depends on the machine far more than on the program (on a virtual machine a wake-up
from a long sleep is dear), so it is measured beside two builds of bench/floor.cpp, the bare
Qt window, on the same machine at the same time:

- "one wake-up": the bare window woken at each minute boundary, doing nothing then;
- "Qt clock": the bare window with two framed labels set to the time at each minute, the
  least a Qt window that shows the time to the minute does.

Each round starts the three at once, each on its own private Xvfb desktop with icewm (as
bench/compare and the end-to-end tests), so that all three meet the same load. From 10 s after
exec their CPU time and wake-ups are counted for 60 s (the first minute, as bench/compare's idle
phase), then for 180 s more (three minute boundaries, start-up's after-effects over). CPU time
and wake-ups are those of bench/compare: the scheduler's run time of every thread and their
voluntary context switches. The report gives medians and the median of each round's ratio.
"""

import argparse
import datetime
import importlib.machinery
import importlib.util
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import harness  # noqa: E402
import startup  # noqa: E402  (its helper build gives the floor program)


def load_compare():
    """bench/compare's counting of CPU time and wake-ups (a script without a .py name)."""
    loader = importlib.machinery.SourceFileLoader("compare", os.path.join(HERE, "compare"))
    found = importlib.util.spec_from_loader("compare", loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


compare = load_compare()

SETTLE_S = 10.0
FIRST_S = 60.0
STEADY_S = 180.0
TAPBELL_INI = compare.TAPBELL_INI

PROGRAMS = ["tapbell", "clock", "wake"]
LABELS = {"tapbell": "Tapbell", "clock": "Qt clock (two labels set each minute)",
          "wake": "one wake-up a minute, nothing done"}
PHASES = [("first", "the first minute (10 to 70 s after exec)"),
          ("steady", "the next three minutes (70 to 250 s)")]


def one_round(binary, floor):
    desktops = {name: harness.Desktop() for name in PROGRAMS}
    runs = {}
    try:
        for desktop in desktops.values():
            desktop.start()
        runs["tapbell"] = desktops["tapbell"].launch(binary, ini=TAPBELL_INI)
        runs["clock"] = desktops["clock"].launch(floor, args=["--clock"])
        runs["wake"] = desktops["wake"].launch(floor, args=["--wake-each-minute"])
        started = time.monotonic()
        for name, run in runs.items():
            harness.wait_until(lambda: desktops[name].windows(run.pid), what=f"{name}'s window")
        time.sleep(max(0.0, SETTLE_S - (time.monotonic() - started)))
        roots = {name: run.pid for name, run in runs.items()}
        first = compare.count_activity(roots, FIRST_S)
        steady = compare.count_activity(roots, STEADY_S)
        for name, run in runs.items():
            if not run.alive():
                raise harness.HarnessError(f"{name} ended during the count:\n{run.output()}")
        return {"first": first, "steady": steady}
    finally:
        for run in runs.values():
            run.stop()
        for desktop in desktops.values():
            desktop.stop()


def median(values):
    return statistics.median(values) if values else float("nan")


def report(rounds, binary, elapsed_s):
    commit = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    built = datetime.datetime.fromtimestamp(os.path.getmtime(binary), datetime.timezone.utc)
    lines = [
        "# A shown, idle minute: Tapbell beside one wake-up and a bare Qt clock",
        "",
        f"- Command: `bench/minute.py --rounds {len(rounds)}`; run time {elapsed_s / 60:.1f} min.",
        f"- Date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC; Tapbell at commit {commit}, "
        f"binary built {built:%Y-%m-%d %H:%M} UTC.",
        f"- Machine: {os.cpu_count()} CPUs, load average {' '.join(f'{x:.2f}' for x in os.getloadavg())} at the end;"
        " the three programs ran at the same time, each on its own Xvfb desktop with icewm.",
        "",
        "| | phase | CPU (ms/min) | wake-ups (/min) | CPU, each round |",
        "|---|---|---|---|---|",
    ]
    for phase, title in PHASES:
        for name in PROGRAMS:
            cpu = [r[phase][name]["cpu_ms_per_min"] for r in rounds]
            wakes = [r[phase][name]["wakeups_per_min"] for r in rounds]
            lines.append(f"| {LABELS[name]} | {title} | {median(cpu):.2f} | {median(wakes):.1f} | "
                         + ", ".join(f"{c:.2f}" for c in cpu) + " |")
    lines += ["", "Tapbell's CPU time per round, as a ratio (median of the rounds' ratios):", "",
              "| phase | to one wake-up | to the Qt clock |", "|---|---|---|"]
    for phase, title in PHASES:
        def ratio(other):
            return median([r[phase]["tapbell"]["cpu_ms_per_min"] / r[phase][other]["cpu_ms_per_min"]
                           for r in rounds if r[phase][other]["cpu_ms_per_min"] > 0])
        lines.append(f"| {title} | {ratio('wake'):.2f}x | {ratio('clock'):.2f}x |")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "tapbell"))
    parser.add_argument("--report", default=os.path.join(HERE, "minute-report.md"))
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    # Where bench/startup.py and bench/compare build it too.
    floor = startup.build_helpers(os.path.join(os.path.dirname(binary), "bench"))["floor"]
    began = time.monotonic()
    rounds = []
    for number in range(1, options.rounds + 1):
        rounds.append(one_round(binary, floor))
        done = rounds[-1]
        print(f"round {number}: " + "; ".join(
            f"{name} {done['first'][name]['cpu_ms_per_min']:.2f} / {done['steady'][name]['cpu_ms_per_min']:.2f} ms/min"
            for name in PROGRAMS), flush=True)
    text = report(rounds, options.binary, time.monotonic() - began)
    with open(options.report, "w", encoding="utf-8") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
