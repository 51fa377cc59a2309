#!/usr/bin/env python3
"""bench/python_model.py: seconds to export a big grid world's model as
sparse matrices (transition_matrix() and reward_matrix(), SciPy CSR per
action), against the grid's size. The grid: open cells, the start in one
corner, exits of +1 and -1 in the others.

    taskset -c 0 env PYTHONPATH=build/default/python /usr/bin/python3 bench/python_model.py --sides 100 300 1000
"""
import argparse
import statistics
import time

import mdplab


def open_grid(side):
    rows = [[" "] * side for _ in range(side)]
    rows[-1][0], rows[0][-1], rows[-1][-1] = "S", 1, -1
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sides", type=int, nargs="+", default=[100, 300, 1000])
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    print(f"{'grid':>11s} {'states':>10s} {'build s':>8s} {'P s':>7s} {'R s':>7s} {'P+R s':>7s}")
    for side in args.sides:
        begin = time.perf_counter()
        env = mdplab.GridWorld(open_grid(side))
        build = time.perf_counter() - begin
        p_times, r_times = [], []
        for _ in range(args.rounds):
            begin = time.perf_counter()
            env.transition_matrix()
            p_times.append(time.perf_counter() - begin)
            begin = time.perf_counter()
            env.reward_matrix()
            r_times.append(time.perf_counter() - begin)
        p, r = statistics.median(p_times), statistics.median(r_times)
        print(f"{side:>5d}x{side:<5d} {env.observation_space.n:>10,d} {build:>8.2f} {p:>7.3f} {r:>7.3f} {p + r:>7.3f}")


if __name__ == "__main__":
    main()
