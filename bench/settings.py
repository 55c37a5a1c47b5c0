#!/usr/bin/python3
"""Settings-file benchmark: load and save time and peak memory, before and after.

Usage: /usr/bin/python3 bench/settings.py [--base ba7fd61] [--rounds 3] [--sizes 1,10,100]
                                          [--window] [--report bench/settings-report.md]

Builds bench/settings_bench.cpp twice, with the core library of the commit
--base (taken out with `git archive`) and with the working tree's, the same
way (g++ -O2, no CMake), and runs each on settings files of the given sizes
in MB, in three shapes that each end with the [TAPBELL] section and its seven
keys: blank lines, one long line, and many keys of another section. Each
operation is a process of its own (load: LoadSettings; save: SaveSettings
on a fresh copy of the file), timed inside it; its memory is the process's
peak RSS, and "extra" is that peak less the peak before the operation. The
rounds go side by side: every round runs every case of both builds.
An operation still running after --limit seconds is stopped and reported
as taking longer. With --window it also times the real program (build/tapbell) from exec to
its mapped window with the largest files, as bench/startup.py does.
"""

import argparse
import datetime
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
SECTION = b"[TAPBELL]\nALARM=0\nALING=0\nBEEPS=5\nTWAIT=3\nTONLY=1\nWPATH=\nMPATH=\n"
SHAPES = ("blank lines", "one long line", "many keys")


def make_file(path, shape, size):
    with open(path, "wb") as f:
        if shape == "blank lines":
            f.write(b"\n" * size)
        elif shape == "one long line":
            f.write(b"x" * size + b"\n")
        else:
            f.write(b"[OTHER]\n")
            line, written = 0, 8
            chunk = []
            while written < size:
                text = b"key%07d=value %07d\n" % (line, line)
                chunk.append(text)
                written += len(text)
                line += 1
                if len(chunk) == 100000:
                    f.write(b"".join(chunk))
                    chunk = []
            f.write(b"".join(chunk))
        f.write(SECTION)


def build(core_dir, out):
    qt = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Core"], capture_output=True, text=True,
                        check=True).stdout.split()
    sources = sorted(os.path.join(core_dir, name) for name in os.listdir(core_dir) if name.endswith(".cpp"))
    subprocess.run(["g++", "-std=c++20", "-O2", "-fPIC", "-I", core_dir, "-o", out,
                    os.path.join(HERE, "settings_bench.cpp"), *sources, *qt], check=True)


def run(binary, op, path, limit):
    """(ms, peak MB, extra MB); None when it failed, "limit" when stopped after `limit` seconds."""
    try:
        out = subprocess.run([binary, op, path], capture_output=True, text=True, timeout=limit)
    except subprocess.TimeoutExpired:
        return "limit"
    if out.returncode != 0:
        return None
    values = out.stdout.split()
    fields = dict(zip(values[0::2], values[1::2]))
    return float(fields["ms"]), int(fields["rss_peak_kb"]) / 1024.0, \
        (int(fields["rss_peak_kb"]) - int(fields["rss_before_kb"])) / 1024.0


def window_ms(files, binary):
    """Exec to mapped window of the real program with each file as its Tapbell.Ini."""
    sys.path.insert(0, HERE)
    sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
    import harness
    import startup
    helpers = startup.build_helpers(os.path.join(os.path.dirname(os.path.abspath(binary)), "bench"))
    results = {}
    tmp = tempfile.mkdtemp(prefix="tapbell-settings-window-")
    try:
        with harness.Desktop() as desktop:
            for name, path in files:
                directory = os.path.join(tmp, name.replace(" ", "-"))
                os.makedirs(directory)
                program = os.path.join(directory, "tapbell")
                shutil.copy2(binary, program)
                shutil.copy2(path, os.path.join(directory, "Tapbell.Ini"))
                startup.one_run(desktop, helpers["maptime"], program, 100)  # warm-up, not counted
                runs = [startup.one_run(desktop, helpers["maptime"], program, 100) for _ in range(3)]
                results[name] = (statistics.median(r["mapped_ms"] for r in runs),
                                 statistics.median(r["rss_mb"] for r in runs))
                print(f"window with {name}: mapped {results[name][0]:.0f} ms, rss {results[name][1]:.1f} MB",
                      flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return results


def main():
    parser = argparse.ArgumentParser(description="Tapbell settings-file benchmark")
    parser.add_argument("--base", default="ba7fd61")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", default="1,10,100")
    parser.add_argument("--window", action="store_true")
    parser.add_argument("--limit", type=float, default=60.0,
                        help="seconds after which an operation is stopped and reported as taking longer")
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "tapbell"))
    parser.add_argument("--report")
    options = parser.parse_args()
    sizes = [int(s) for s in options.sizes.split(",")]

    tmp = tempfile.mkdtemp(prefix="tapbell-settings-bench-")
    try:
        base_src = os.path.join(tmp, "base")
        os.makedirs(base_src)
        archive = subprocess.run(["git", "-C", REPO, "archive", options.base, "src/core"], capture_output=True,
                                 check=True).stdout
        subprocess.run(["tar", "-x", "-C", base_src], input=archive, check=True)
        binaries = {"before": os.path.join(tmp, "bench-before"), "after": os.path.join(tmp, "bench-after")}
        build(os.path.join(base_src, "src", "core"), binaries["before"])
        build(os.path.join(REPO, "src", "core"), binaries["after"])

        files = []
        for size in sizes:
            for shape in SHAPES:
                path = os.path.join(tmp, f"{shape.replace(' ', '-')}-{size}MB.ini")
                make_file(path, shape, size * 1024 * 1024)
                files.append((shape, size, path))
        work = os.path.join(tmp, "Tapbell.Ini")
        results = {}
        for round_ in range(1, options.rounds + 1):
            for shape, size, path in files:
                for version, binary in binaries.items():
                    for op in ("load", "save"):
                        target = path
                        if op == "save":
                            shutil.copyfile(path, work)
                            target = work
                        r = run(binary, op, target, options.limit)
                        results.setdefault((shape, size, version, op), []).append(r)
                        shown = ("failed" if r is None else f"stopped after {options.limit:.0f} s" if r == "limit"
                                 else f"{r[0]:9.1f} ms  peak {r[1]:7.1f} MB  extra {r[2]:7.1f} MB")
                        print(f"round {round_} {shape:13s} {size:4d} MB {version:6s} {op:4s} {shown}", flush=True)
        largest = [(f"{shape}, {size} MB", path) for shape, size, path in files if size == max(sizes)]
        windows = window_ms(largest, options.binary) if options.window else {}
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    def median(values, index, unit):
        if "limit" in values:
            return f"> {options.limit:.0f} s" if index == 0 else "?"
        good = [v[index] for v in values if v is not None]
        if len(good) < len(values):
            return "failed"
        return f"{statistics.median(good):.{0 if unit == 'ms' and statistics.median(good) >= 100 else 1}f} {unit}"

    lines = []
    lines.append("| file | op | before: time | before: peak RSS (extra) | after: time | after: peak RSS (extra) |")
    lines.append("|---|---|---|---|---|---|")
    for shape, size, _ in files:
        for op in ("load", "save"):
            row = [f"{shape}, {size} MB", op]
            for version in ("before", "after"):
                values = results[(shape, size, version, op)]
                row += [median(values, 0, "ms"), f"{median(values, 1, 'MB')} ({median(values, 2, 'MB')})"]
            lines.append("| " + " | ".join(row) + " |")
    table = "\n".join(lines)
    print(table)
    if windows:
        window_lines = ["| settings file | exec to mapped window | RSS 100 ms after |", "|---|---|---|"]
        window_lines += [f"| {name} | {ms:.0f} ms | {rss:.1f} MB |" for name, (ms, rss) in windows.items()]
        print("\n".join(window_lines))

    if options.report:
        command = " ".join(shlex.quote(a) for a in ["/usr/bin/python3", os.path.relpath(sys.argv[0], REPO),
                                                    *sys.argv[1:]])
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        head = subprocess.run(["git", "-C", REPO, "rev-parse", "--short", "HEAD"], capture_output=True,
                              text=True).stdout.strip()
        with open(options.report, "w", encoding="utf-8") as f:
            f.write("# Settings file: load and save, before and after\n\n")
            f.write(f"`{command}`, {datetime.date.today()}, {os.cpu_count()} CPUs, load average at the end {load}.\n")
            f.write(f"Before: the core of {options.base}; after: the working tree at {head}. Medians of "
                    f"{options.rounds} rounds, side by side in one run; each operation a process of its own; "
                    "peak RSS is the whole process's, extra is the peak less the resident memory just before "
                    f"the operation. An operation still running after {options.limit:.0f} s was stopped "
                    "(\"> N s\", its memory unknown).\n\n")
            f.write(table + "\n")
            if windows:
                f.write("\nThe real program with the largest files as its Tapbell.Ini (after only), medians of 3 "
                        "starts under Xvfb and icewm:\n\n")
                f.write("\n".join(window_lines) + "\n")
        print("report written to", options.report)


if __name__ == "__main__":
    main()
