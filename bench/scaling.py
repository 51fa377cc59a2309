#!/usr/bin/env python3
"""bench/scaling.py: how loading and building grow with the grid.

Square layout files from 10^4 to 1.6*10^7 cells (4000 x 4000, a file of
16 MB, the largest a layout file may be) are written to a scratch folder;
each whole process is timed and its peak memory read from /usr/bin/time -v:
  load      tilescape -t -g FILE -a random -k -1 (read the file, build the
            MDP and the environment, run no episode)
  build     mdplab.GridWorld(FILE) from Python, the import excluded
  plan      mdplab.value_iteration(env, 0.9, iterations=2) on that world
Rounds interleave the sizes; medians are printed as a Markdown table, peak
memory as the largest of the rounds. With --baseline-tilescape and
--baseline-pythonpath an older build is measured in the same rounds.
--clock cpu times processor time instead of wall time (the process's user +
system time for load, the timed part's own for build and plan), which a
core shared with other work disturbs far less.

    taskset -c 0 /usr/bin/python3 bench/scaling.py --tilescape build/default/bin/tilescape \\
        --pythonpath build/default/python
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

SIZES = [10_000, 100_000, 1_000_000, 4_000_000, 9_000_000, 16_000_000]

# What the Python runs do; the time they print excludes the interpreter's
# start and the import.
BUILD = """
import sys, time, mdplab
clock = time.process_time if sys.argv[3] == "cpu" else time.perf_counter
started = clock()
env = mdplab.GridWorld(sys.argv[1])
built = clock()
if sys.argv[2] == "plan":
    mdplab.value_iteration(env, 0.9, iterations=2)
print(clock() - (built if sys.argv[2] == "plan" else started))
"""


def write_layout(path, cells):
    """A square board of about `cells` cells: open cells with walls every
    seventh cell of every fifth row, the start top left, an exit bottom
    right, written one character per cell."""
    side = max(2, round(cells ** 0.5))
    with open(path, "w") as out:
        for row in range(side):
            line = bytearray(b"." * side)
            if row % 5 == 2:
                line[3::7] = b"#" * len(line[3::7])
            if row == 0:
                line[0] = ord("S")
            if row == side - 1:
                line[-1] = ord("1")
            out.write(line.decode() + "\n")
    return side * side


def timed(command, env=None, clock="wall"):
    """(seconds, peak MiB) of one whole process under /usr/bin/time -v; the
    seconds its own output names when it prints a number, else its wall time
    (clock "wall") or its user + system time (clock "cpu")."""
    run = subprocess.run(["/usr/bin/time", "-v", *command], capture_output=True, text=True, env=env)
    if run.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed:\n{run.stderr[-2000:]}")
    fields = dict(line.strip().rsplit(": ", 1) for line in run.stderr.splitlines() if ": " in line)
    peak = int(fields["Maximum resident set size (kbytes)"]) / 1024
    if run.stdout.strip():
        try:
            return float(run.stdout.strip().splitlines()[-1]), peak
        except ValueError:
            pass
    if clock == "cpu":
        return float(fields["User time (seconds)"]) + float(fields["System time (seconds)"]), peak
    wall = fields["Elapsed (wall clock) time (h:mm:ss or m:ss)"].split(":")
    seconds = sum(float(part) * 60 ** i for i, part in enumerate(reversed(wall)))
    return seconds, peak


def measurements(args):
    """The runs of one round: (label, command, environment) per build."""
    builds = [("", args.tilescape, args.pythonpath)]
    if args.baseline_tilescape:
        builds.append((" (before)", args.baseline_tilescape, args.baseline_pythonpath))
    runs = []
    for suffix, tilescape, pythonpath in builds:
        runs.append(("load" + suffix, lambda path, t=tilescape: [t, "-t", "-g", path, "-a", "random", "-k", "-1"],
                     None, args.max_load))
        if pythonpath:
            env = dict(os.environ, PYTHONPATH=pythonpath)
            for kind in ("build", "plan"):
                runs.append((kind + suffix, lambda path, k=kind: [sys.executable, "-c", BUILD, path, k, args.clock],
                             env, args.max_python))
    return runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tilescape", default="build/default/bin/tilescape")
    parser.add_argument("--pythonpath", default="build/default/python", help="'' to leave Python out")
    parser.add_argument("--baseline-tilescape")
    parser.add_argument("--baseline-pythonpath")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--clock", choices=("wall", "cpu"), default="wall", help="what the seconds count")
    parser.add_argument("--max-load", type=int, default=SIZES[-1], help="largest board loaded by tilescape")
    parser.add_argument("--max-python", type=int, default=9_000_000, help="largest board built from Python")
    parser.add_argument("--min-cells", type=int, default=0, help="smallest board measured")
    args = parser.parse_args()

    runs = measurements(args)
    results = {}
    with tempfile.TemporaryDirectory(prefix="mdplab-scaling-") as folder:
        boards = {}
        for size in SIZES:
            path = os.path.join(folder, f"board{size}.txt")
            boards[size] = (path, write_layout(path, size))
        for _ in range(args.rounds):
            for size in SIZES:
                path, cells = boards[size]
                for label, command, env, largest in runs:
                    if cells > largest or cells < args.min_cells:
                        continue
                    seconds, peak = timed(command(path), env, args.clock)
                    results.setdefault((label, cells), []).append((seconds, peak))

    labels = [label for label, *_ in runs]
    cells_measured = sorted({cells for _, cells in results})
    print("| cells | " + " | ".join(f"{label} s | {label} MiB" for label in labels) + " |")
    print("| ---: | " + " | ".join("---: | ---:" for _ in labels) + " |")
    for cells in cells_measured:
        row = []
        for label in labels:
            got = results.get((label, cells))
            if not got:
                row += ["", ""]
                continue
            row += [f"{statistics.median(s for s, _ in got):.3f}", f"{max(p for _, p in got):.0f}"]
        print(f"| {cells:,} | " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
