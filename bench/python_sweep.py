#!/usr/bin/env python3
"""bench/python_sweep.py: Q-learning runs per second, serially and on the local pool.

Each run is 500 BookGrid episodes (epsilon 0.3, alpha 0.5); rounds
interleave the serial sweep and the pool's; medians and their ratio are
printed, with the time 1000 runs would take at those rates.

    env PYTHONPATH=build/default/python /usr/bin/python3 bench/python_sweep.py --runs 200 --workers 2
    taskset -c 0 env PYTHONPATH=build/default/python /usr/bin/python3 bench/python_sweep.py --runs 200
"""
import argparse
import statistics
import time

from mdplab import experiments


def rate(runs, client, workers):
    settings = {"layout": ["BookGrid"], "episodes": [500]}
    start = time.perf_counter()
    experiments.sweep(experiments.q_learning_run, settings, range(1, runs + 1), client=client, workers=workers)
    return runs / (time.perf_counter() - start)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=1000)
    parser.add_argument("--workers", type=int, default=None,
                        help="the pool's processes (default: the sweep's own choice)")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    serial, pool = [], []
    for _ in range(args.rounds):
        serial.append(rate(args.runs, "serial", None))
        pool.append(rate(args.runs, None, args.workers))
    s, p = statistics.median(serial), statistics.median(pool)
    print(f"{args.runs} runs of 500 BookGrid episodes, median of {args.rounds} rounds:")
    print(f"  serial          {s:8.1f} runs/s   (1000 runs: {1000 / s:6.1f} s)")
    print(f"  pool ({args.workers or 'default'})  {p:8.1f} runs/s   (1000 runs: {1000 / p:6.1f} s)")
    print(f"  pool / serial   {p / s:8.2f}")


if __name__ == "__main__":
    main()
