#!/usr/bin/python3
"""Start-up benchmark: exec to mapped main window, and idle RSS.

Usage: /usr/bin/python3 bench/startup.py [--binary build/tapbell] [--runs 15]
                                         [--report bench/startup-report.md] [--no-profile]

Each run starts the real binary from a program directory holding a
Tapbell.Ini (so no first-run box), on an Xvfb display with icewm running as
in the end-to-end tests. bench/maptime.c (built into build/bench/) times it,
event-driven, from just before execve to the MapNotify that makes its window
"Tapbell" viewable, and reads VmRSS from /proc/PID/status 2 s later.

Every run of Tapbell is followed by runs of two builds of bench/floor.cpp, the
least Qt program that maps a window like it, so that all see the same machine
load: "floor" says what Qt and the fonts cost here; "floor+audio" is the same
program linked with SDL2_mixer and FluidSynth as Tapbell is, which tells what
loading the audio stack at start costs; the rest is Tapbell's own work.
One warm-up run of each (page cache, font cache) comes first and is not counted.
With --report it also breaks the idle memory down by mapping and, unless
--no-profile, samples one start-up with perf to see where the CPU time goes.
"""

import argparse
import collections
import datetime
import os
import platform
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import harness  # noqa: E402

INI = ("[TAPBELL]\nALARM=2\nALING=1\nBEEPS=15\nTWAIT=5\nTONLY=1\n"
       "WPATH=/home/u/chime.wav\nMPATH=\n")

GOAL_MAPPED_MS = 70.0
GOAL_RSS_MB = 32.0


def build_helpers(out_dir):
    """Compiles maptime (Xlib) and the two floor programs when their source is newer."""
    os.makedirs(out_dir, exist_ok=True)

    def pkg(*modules):
        return subprocess.run(["pkg-config", "--libs", *modules], capture_output=True, text=True,
                              check=True).stdout.split()
    qt = subprocess.run(["pkg-config", "--cflags", "Qt6Widgets"], capture_output=True, text=True,
                        check=True).stdout.split()
    cxx = ["g++", "-std=c++20", "-O2", "-fPIC", *qt]
    helpers = {
        "maptime": (["cc", "-O2", "-Wall", "-Wextra"], "maptime.c", ["-lX11"]),
        "floor": (cxx, "floor.cpp", pkg("Qt6Widgets")),
        # The audio libraries first and kept although unused, as in Tapbell's link.
        "floor+audio": (cxx, "floor.cpp", ["-Wl,--no-as-needed", *pkg("SDL2_mixer", "fluidsynth"),
                                           *pkg("Qt6Widgets")]),
    }
    paths = {}
    for name, (compiler, source, libs) in helpers.items():
        source = os.path.join(HERE, source)
        target = os.path.join(out_dir, name.replace("+", "-"))
        if not os.path.exists(target) or os.path.getmtime(target) < max(os.path.getmtime(source),
                                                                         os.path.getmtime(__file__)):
            subprocess.run([*compiler, "-o", target, source, *libs], check=True)
        paths[name] = target
    return paths


def one_run(desktop, maptime, program, rss_delay_ms, smaps_copy=None, wrapper=(), timeout_s=30):
    """One start of program under maptime; returns {'mapped_ms', 'cpu_ms', 'rss_mb'}."""
    argv = [*wrapper, maptime, "-t", "15000", "-w", "Tapbell", "-r", str(rss_delay_ms)]
    if smaps_copy:
        argv += ["-s", smaps_copy]
    argv += ["--", program]
    process = subprocess.Popen(argv, env=desktop.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True, cwd=os.path.dirname(program))
    try:
        out, err = process.communicate(timeout=timeout_s)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)  # maptime and any wrapper
        out, _ = process.communicate()
        # and the program, in a process group of its own
        for line in out.decode(errors="replace").splitlines():
            if line.startswith("pid "):
                try:
                    os.killpg(int(line.split()[1]), signal.SIGKILL)
                except OSError:
                    pass
        raise SystemExit("a run did not finish in time")
    if process.returncode != 0:
        raise SystemExit("maptime failed: " + err.decode(errors="replace"))
    values = dict(line.split(None, 1) for line in out.decode().splitlines() if " " in line)
    return {"mapped_ms": float(values["mapped_ms"]), "cpu_ms": float(values["cpu_ms"]),
            "rss_mb": int(values["rss_kb"]) / 1024.0}


def load_only_ms(program, runs=10):
    """Exec to exit without a display: loading and relocating the libraries, and little else."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([program], env=env, capture_output=True, timeout=30)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def smaps_by_mapping(path):
    """{mapping name: [rss_kb, dirty_kb]} from a copy of /proc/PID/smaps."""
    sizes = collections.defaultdict(lambda: [0, 0])
    current = None
    with open(path) as smaps:
        for line in smaps:
            fields = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                current = fields[5] if len(fields) > 5 else "[anonymous]"
                if current.startswith(("/memfd:", "/SYSV", "/dev/shm")):
                    current = "[shared memory]"
            elif fields[0] == "Rss:":
                sizes[current][0] += int(fields[1])
            elif fields[0] in ("Private_Dirty:", "Shared_Dirty:"):
                sizes[current][1] += int(fields[1])
    return sizes


def memory_section(tapbell_smaps, floor_smaps):
    mine, floor = smaps_by_mapping(tapbell_smaps), smaps_by_mapping(floor_smaps)

    def group(name):
        base = os.path.basename(name)
        if name in ("[heap]", "[anonymous]", "[stack]", "[shared memory]"):
            return {"[heap]": "malloc heap", "[anonymous]": "anonymous (arenas, thread stacks)",
                    "[stack]": "main stack", "[shared memory]": "shared memory (X images)"}[name]
        if name.startswith("["):
            return "kernel pages"
        if base in ("tapbell", "floor", "floor-audio"):
            return "the program itself"
        if base.startswith("libQt6"):
            return "Qt libraries"
        if re.search(r"\.(ttf|otf|ttc)$", base):
            return "font files"
        if "fontconfig" in name:
            return "fontconfig caches"
        if ".so" in base:
            return "libraries Tapbell alone loads" if name not in floor else "other shared libraries"
        return "other files"

    def grouped(sizes):
        groups = collections.defaultdict(lambda: [0, 0])
        for name, (rss, dirty) in sizes.items():
            groups[group(name)][0] += rss
            groups[group(name)][1] += dirty
        return groups

    ours, theirs = grouped(mine), grouped(floor)
    lines = ["RSS counts every resident page, clean file pages shared with other processes included;",
             "dirty pages (written: heap, relocated library data) are the ones the process really owns.", "",
             "| part | Tapbell RSS (MB) | of it dirty | floor RSS (MB) | of it dirty |", "|---|---|---|---|---|"]
    for name, (rss, dirty) in sorted(ours.items(), key=lambda item: -item[1][0]):
        other = theirs.get(name, [0, 0])
        lines.append(f"| {name} | {rss / 1024:.2f} | {dirty / 1024:.2f} | {other[0] / 1024:.2f} | {other[1] / 1024:.2f} |")
    lines.append(f"| total | {sum(v[0] for v in mine.values()) / 1024:.2f} | {sum(v[1] for v in mine.values()) / 1024:.2f} "
                 f"| {sum(v[0] for v in floor.values()) / 1024:.2f} | {sum(v[1] for v in floor.values()) / 1024:.2f} |")
    extra = sorted(((name, v[0]) for name, v in mine.items() if name not in floor and ".so" in name),
                   key=lambda item: -item[1])
    fonts = sorted(((name, v[0]) for name, v in mine.items() if group(name) == "font files"), key=lambda item: -item[1])
    biggest = sorted(mine.items(), key=lambda item: -item[1][0])[:10]
    lines += ["",
              "Largest single mappings of Tapbell: "
              + ", ".join(f"{os.path.basename(n)} {v[0] / 1024:.2f} MB" for n, v in biggest) + ".", "",
              "Font files resident in Tapbell: "
              + ", ".join(f"{os.path.basename(n)} {kb / 1024:.2f} MB" for n, kb in fonts) + ".", "",
              f"{len(extra)} libraries are mapped in Tapbell but not in the floor; the largest: "
              + ", ".join(f"{os.path.basename(n)} {kb / 1024:.2f} MB" for n, kb in extra[:10]) + "."]
    return "\n".join(lines)


def profile_section(desktop, maptime, program, tmp):
    """Samples one start-up with perf (not counted: perf slows it) and lists where the CPU went."""
    data = os.path.join(tmp, "perf.data")
    # DWARF unwinding, so that time inside Qt and fontconfig is charged to the program's own callers.
    one_run(desktop, maptime, program, 0,
            wrapper=("perf", "record", "-q", "-F", "5000", "--call-graph", "dwarf,16384", "-o", data, "--"))

    def shares(keys):
        # Sorted by thread name too, to leave out maptime and perf: every
        # other name is the program's main thread or one of its threads.
        report = subprocess.run(["perf", "report", "-i", data, "--no-children", "--sort", "comm," + keys,
                                 "--stdio", "-g", "none", "--percent-limit", "0"],
                                capture_output=True, text=True, timeout=120).stdout
        totals = collections.Counter()
        for line in report.splitlines():
            match = re.match(r"^\s+([\d.]+)%\s+(\S+)\s+(.*?)\s*$", line)
            if match and match.group(2) not in ("maptime", "perf", "perf-exec"):
                totals[match.group(3)] += float(match.group(1))
        whole = sum(totals.values()) or 1.0
        return [(key, 100.0 * value / whole) for key, value in totals.most_common()]

    by_library = shares("dso")
    by_symbol = shares("dso,sym")
    # Inclusive shares of the program's own functions (its binary's symbols).
    children = subprocess.run(["perf", "report", "-i", data, "--children", "--sort", "comm,dso,sym",
                               "--stdio", "-g", "none", "--percent-limit", "0"],
                              capture_output=True, text=True, timeout=300).stdout
    own = []
    for line in children.splitlines():
        match = re.match(r"^\s+([\d.]+)%\s+[\d.]+%\s+(\S+)\s+(\S+)\s+\[.\]\s+(.*?)\s*$", line)
        if match and match.group(2) not in ("maptime", "perf", "perf-exec") and match.group(3) == "tapbell":
            own.append((match.group(4), float(match.group(1))))
    lines = ["`perf record -F 5000 --call-graph dwarf` of one start (not counted), from exec until the window is mapped;",
             "share of the program's CPU samples (all its threads) by library:", "",
             "| library | share |", "|---|---|"]
    lines += [f"| {dso} | {share:.1f}% |" for dso, share in by_library[:12]]
    lines += ["", "Top symbols (self): " + ", ".join(f"`{key.split()[-1]}` ({key.split()[0]}) {share:.1f}%"
                                                    for key, share in by_symbol[:10]) + "."]
    lines += ["", "The program's own functions, inclusive of what they call (share of all samples of the run, "
                  "where the stack could be unwound): "
              + ", ".join(f"`{sym}` {share:.1f}%" for sym, share in own[:10]) + "."]
    return "\n".join(lines)


def summary(values):
    return statistics.median(values), min(values), max(values)


def main():
    parser = argparse.ArgumentParser(description="Tapbell start-up benchmark")
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "tapbell"))
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--rss-delay-ms", type=int, default=2000)
    parser.add_argument("--report", help="write a Markdown report here (e.g. bench/startup-report.md)")
    parser.add_argument("--notes", help="a Markdown file whose text is appended to the report")
    parser.add_argument("--no-profile", action="store_true", help="skip the perf sampling of the report")
    options = parser.parse_args()
    if options.runs < 1:
        parser.error("--runs must be at least 1")

    binary = os.path.abspath(options.binary)
    helpers = build_helpers(os.path.join(os.path.dirname(binary), "bench"))
    tmp = tempfile.mkdtemp(prefix="tapbell-bench-")
    try:
        programs = {}
        for name, source in (("tapbell", binary), ("floor", helpers["floor"]),
                             ("floor+audio", helpers["floor+audio"])):
            directory = os.path.join(tmp, name)
            os.makedirs(directory)
            programs[name] = os.path.join(directory, os.path.basename(source))
            shutil.copy2(source, programs[name])
            with open(os.path.join(directory, "Tapbell.Ini"), "w", encoding="utf-8") as ini:
                ini.write(INI)

        results = {name: [] for name in programs}
        smaps = {name: os.path.join(tmp, name + ".smaps") for name in programs}
        with harness.Desktop() as desktop:
            for name, program in programs.items():
                warm = one_run(desktop, helpers["maptime"], program, options.rss_delay_ms)
                print(f"warm-up {name:11s} mapped {warm['mapped_ms']:7.2f} ms  cpu {warm['cpu_ms']:7.2f} ms  "
                      f"rss {warm['rss_mb']:6.2f} MB  (not counted)")
            for run in range(1, options.runs + 1):
                for name, program in programs.items():
                    last = run == options.runs
                    r = one_run(desktop, helpers["maptime"], program, options.rss_delay_ms,
                                smaps_copy=smaps[name] if last else None)
                    results[name].append(r)
                    print(f"run {run:3d} {name:11s} mapped {r['mapped_ms']:7.2f} ms  cpu {r['cpu_ms']:7.2f} ms  "
                          f"rss {r['rss_mb']:6.2f} MB", flush=True)
            profile = None
            if options.report and not options.no_profile and shutil.which("perf"):
                profile = profile_section(desktop, helpers["maptime"], programs["tapbell"], tmp)
        load_ms = load_only_ms(programs["tapbell"])
        memory = memory_section(smaps["tapbell"], smaps["floor"])
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    stats = {name: {key: summary([r[key] for r in runs]) for key in ("mapped_ms", "cpu_ms", "rss_mb")}
             for name, runs in results.items()}
    mapped, rss = stats["tapbell"]["mapped_ms"][0], stats["tapbell"]["rss_mb"][0]
    verdict_mapped = "met" if mapped < GOAL_MAPPED_MS else "MISSED"
    verdict_rss = "met" if rss < GOAL_RSS_MB else "MISSED"
    for name in results:
        s = stats[name]
        print(f"median {name:11s} mapped {s['mapped_ms'][0]:7.2f} ms  cpu {s['cpu_ms'][0]:7.2f} ms  "
              f"rss {s['rss_mb'][0]:6.2f} MB")
    print(f"goals: mapped < {GOAL_MAPPED_MS:.0f} ms {verdict_mapped}; rss < {GOAL_RSS_MB:.0f} MB {verdict_rss}")
    print(f"exec to exit without a display (library loading): median {load_ms:.1f} ms")

    if options.report:
        command = " ".join(shlex.quote(a) for a in ["/usr/bin/python3", os.path.relpath(sys.argv[0], REPO),
                                                    *sys.argv[1:]])
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        labels = {"tapbell": "Tapbell", "floor": "floor", "floor+audio": "floor+audio"}
        goals = {("tapbell", "mapped_ms"): (GOAL_MAPPED_MS, verdict_mapped),
                 ("tapbell", "rss_mb"): (GOAL_RSS_MB, verdict_rss)}
        table = []
        for name in results:
            for key, what in (("mapped_ms", "exec to mapped (ms)"), ("cpu_ms", "CPU until mapped (ms)"),
                              ("rss_mb", "idle RSS (MB)")):
                median, low, high = stats[name][key]
                goal, verdict = goals.get((name, key), (None, ""))
                table.append(f"| {labels[name]}: {what} | {median:.2f} | {low:.2f} | {high:.2f} "
                             f"| {'< %.0f' % goal if goal else ''} | {verdict} |")
        table = "\n".join(table)
        def layer(label, upper, lower=None):
            cells = [stats[upper][key][0] - (stats[lower][key][0] if lower else 0.0)
                     for key in ("cpu_ms", "mapped_ms", "rss_mb")]
            sign = "+" if lower else ""
            return f"| {label} | {cells[0]:{sign}.1f} | {cells[1]:{sign}.1f} | {cells[2]:{sign}.2f} |"
        layers = "\n".join([layer("Qt and fonts (floor)", "floor"),
                            layer("Tapbell's own window (Tapbell minus floor)", "tapbell", "floor"),
                            layer("audio stack, if it were linked (floor+audio minus floor)", "floor+audio", "floor")])
        rows = "\n".join(
            "| " + " | ".join([str(i)] + [f"{r['mapped_ms']:.2f} / {r['cpu_ms']:.2f} / {r['rss_mb']:.2f}"
                                          for r in runs]) + " |"
            for i, runs in enumerate(zip(*results.values()), 1))
        report = f"""# Start-up benchmark

- Command: `{command}` (from the repository root)
- Date: {datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")}
- Machine: {platform.machine()}, {os.cpu_count()} CPUs, {platform.platform()}; shared and noisy
  (load average {load} at the end), so medians are what count
- Desktop: Xvfb 1024x768x24 with icewm, as in the end-to-end tests; a Tapbell.Ini beside the
  binary, so no first-run box
- Mapped: CLOCK_MONOTONIC from just before `execve` (read in the forked child) to reading the X
  event (MapNotify) after which the window "Tapbell" of that process is viewable, frame included.
  Event-driven through `bench/maptime.c` on Xlib, not polled: the resolution is the event
  delivery latency, well under a millisecond.
- CPU: CPU time of all the process's threads up to that moment (`/proc/PID/task/*/schedstat`);
  mapped minus CPU is time spent waiting (X round trips, the window manager, other processes).
- RSS: VmRSS of /proc/PID/status {options.rss_delay_ms / 1000:g} s after mapping, the program idle.
- floor: `bench/floor.cpp`, a bare Qt Widgets window of the same size and title whose size comes
  from a Japanese label's size hint (so fontconfig and a Japanese face load before mapping);
  floor+audio: the same program linked with SDL2_mixer and FluidSynth, as Tapbell is. Each Tapbell
  run is followed by one of each, so all three see the same machine load.
- Runs: {options.runs} of each, after one uncounted warm-up run of each.

| | median | min | max | goal | |
|---|---|---|---|---|---|
{table}

What each layer adds, from the medians above:

| layer | CPU until mapped (ms) | exec to mapped (ms) | idle RSS (MB) |
|---|---|---|---|
{layers}

Tapbell's exec to exit without a display (it loads and relocates all its libraries, prints one
line and ends): median {load_ms:.1f} ms over 10 runs.

<details><summary>Every run: mapped ms / CPU ms / RSS MB</summary>

| run | {" | ".join(labels[name] for name in results)} |
|---|{"---|" * len(results)}
{rows}

</details>

## Idle memory by mapping (last run)

{memory}
"""
        if profile:
            report += f"\n## Where the start-up CPU time goes\n\n{profile}\n"
        if options.notes:
            with open(options.notes, encoding="utf-8") as notes:
                report += "\n" + notes.read()
        with open(options.report, "w", encoding="utf-8") as out:
            out.write(report)
        print("report written to", options.report)


if __name__ == "__main__":
    main()
