#!/usr/bin/env python3
"""Times the desktop shell under Xvfb and writes bench/results-shell.md. Not run by the tests.

1. Start-up: from process start to the page's first command, the installer against a bare
   WebKitGTK window of our own that serves the same page from memory, interleaved A B A B,
   the median of the ratios (goal: at most 1.2).
2. A flood of progress events at loopback speed: the page's longest wait for a frame and the
   memory of both processes before and during.

    bench/shell_bench.py BUILD_DIR [--pairs N] [--floods N]
"""
import argparse
import json
import os
import platform
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell", "window"))
from desktop_session import VirtualDisplay  # noqa: E402

GOAL = 1.2
FIRST_COMMAND_DEADLINE_S = 60


def time_to_first_command(binary, display, workdir):
    """Seconds from starting `binary` until its page starts Launcher.exe."""
    signal_path = os.path.join(workdir, "signal")
    os.mkfifo(signal_path)
    launcher = os.path.join(workdir, "Launcher.exe")
    with open(launcher, "w") as script:
        script.write('#!/bin/sh\nprintf x > "$(dirname "$0")/signal"\n')
    os.chmod(launcher, 0o755)
    reader = os.open(signal_path, os.O_RDONLY | os.O_NONBLOCK)
    env = dict(display.env, XDG_DATA_HOME=os.path.join(workdir, "data"),
               XDG_CACHE_HOME=os.path.join(workdir, "cache"))
    started = time.monotonic()
    process = subprocess.Popen([binary], cwd=workdir, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ready, _, _ = select.select([reader], [], [], FIRST_COMMAND_DEADLINE_S)
        if not ready:
            raise RuntimeError(f"{binary}: no first command")
        return time.monotonic() - started
    finally:
        os.close(reader)
        process.terminate()
        process.wait()


def startup(build, display, pairs):
    ours = os.path.join(build, "bench", "zy-installer-startup-bench")
    bare = os.path.join(build, "bench", "minimal_webview_bench")
    rows = []
    for _ in range(pairs):
        pair = {}
        for name, binary in (("installer", ours), ("bare", bare)):
            workdir = tempfile.mkdtemp(prefix="zy-startup-")
            try:
                pair[name] = time_to_first_command(binary, display, workdir)
            finally:
                shutil.rmtree(workdir, ignore_errors=True)
        rows.append(pair)
    return rows


def flood(build, display, runs):
    binary = os.path.join(build, "bench", "event_flood_bench")
    reports = []
    for _ in range(runs):
        home = tempfile.mkdtemp(prefix="zy-flood-")
        env = dict(display.env, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"))
        try:
            out = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=300)
            reports.append(json.loads(out.stdout.strip().splitlines()[-1]))
        finally:
            shutil.rmtree(home, ignore_errors=True)
    return reports


def report(rows, floods):
    ratios = [row["installer"] / row["bare"] for row in rows]
    median = statistics.median(ratios)
    lines = [
        "# Desktop shell benchmark",
        "",
        f"Machine: {platform.node()}, {platform.machine()}, {os.cpu_count()} cores "
        f"(shared); Xvfb with xcompmgr. Written by `bench/shell_bench.py`.",
        "",
        "## Start-up: process start to the page's first command",
        "",
        "The installer (`zy-installer` built around a small page) against a bare WebKitGTK",
        "window of the benchmark's own that serves the same page from memory. Interleaved,",
        f"{len(rows)} pairs.",
        "",
        "| Pair | Installer (s) | Bare WebKitGTK (s) | Ratio |",
        "|---|---|---|---|",
    ]
    for index, (row, ratio) in enumerate(zip(rows, ratios), 1):
        lines.append(f"| {index} | {row['installer']:.3f} | {row['bare']:.3f} | {ratio:.2f} |")
    verdict = "met" if median <= GOAL else "NOT met"
    lines += ["", f"**Median ratio: {median:.2f}** (goal at most {GOAL}: {verdict}).", ""]
    lines += [
        "## Flood of progress events",
        "",
        "200,000 `install-progress` events (and a `fichero-extrayendo` every 50th) emitted from",
        "a worker thread as fast as it can, into the real window's event channel.",
        "",
        "| Run | Emitting took (s) | Progress seen by the page | Last value | Files seen / sent |"
        " Longest frame gap (ms) | UI RSS before → peak (MiB) | Web RSS before → peak (MiB) |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for index, f in enumerate(floods, 1):
        lines.append(
            f"| {index} | {f['emitSeconds']:.3f} | {f['received']} | {f['last']:.1f} | "
            f"{f['files']} / {f['emittedFiles']} | {f['longestGap']:.0f} | "
            f"{f['uiRssBeforeKiB'] / 1024:.0f} → {f['uiRssPeakKiB'] / 1024:.0f} | "
            f"{f['webRssBeforeKiB'] / 1024:.0f} → {f['webRssPeakKiB'] / 1024:.0f} |")
    lines.append("")
    return "\n".join(lines), median


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--floods", type=int, default=3)
    parser.add_argument("--output", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         "results-shell.md"))
    options = parser.parse_args()
    if options.pairs < 5:
        parser.error("at least 5 pairs")
    display = VirtualDisplay()
    try:
        rows = startup(options.build, display, options.pairs)
        floods = flood(options.build, display, options.floods)
    finally:
        display.close()
    text, median = report(rows, floods)
    with open(options.output, "w") as out:
        out.write(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
