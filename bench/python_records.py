#!/usr/bin/env python3
"""bench/python_records.py: seconds to write and read a sweep's tidy table.

A sweep of 1 setting x 1,600 seeds x 1,000 episodes (1.6 M rows, returns
drawn by NumPy) is written with Results.to_csv and read back with
experiments.read_csv; medians of the rounds are printed.

    taskset -c 0 env PYTHONPATH=build/default/python /usr/bin/python3 bench/python_records.py
"""
import argparse
import os
import statistics
import tempfile
import time

import numpy as np

from mdplab import experiments


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", type=int, default=1600)
    parser.add_argument("--episodes", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    draws = np.random.default_rng(1).normal(size=(args.seeds, args.episodes))
    results = experiments.Results([{"layout": "BookGrid", "epsilon": 0.3}], range(1, args.seeds + 1), list(draws))
    writes, reads = [], []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "runs.csv")
        for _ in range(args.rounds):
            start = time.perf_counter()
            results.to_csv(path)
            writes.append(time.perf_counter() - start)
            start = time.perf_counter()
            again = experiments.read_csv(path)
            reads.append(time.perf_counter() - start)
        assert np.array_equal(again.returns(0), results.returns(0))
    rows = args.seeds * args.episodes
    print(f"{rows:,} rows, median of {args.rounds} rounds: write {statistics.median(writes):.2f} s, "
          f"read {statistics.median(reads):.2f} s")


if __name__ == "__main__":
    main()
