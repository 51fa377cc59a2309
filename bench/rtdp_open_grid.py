#!/usr/bin/env python3
"""bench/rtdp_open_grid.py: real-time dynamic programming against value
iteration on a large open grid: the seconds of each (medians of rounds that
take turns), the states RTDP visited and how far its start value lies from
value iteration's. The grid: side x side open cells, the start bottom left,
one exit of +1 at (15, 15) from it; discount 0.9. Without noise RTDP runs
labelled to a tolerance of 1e-6; with noise 0.2 plain, --trials trials
(labelled it would have to check every state a run of slips can reach: on
an open grid, all of them).

    taskset -c 0 env PYTHONPATH=build/default/python /usr/bin/python3 bench/rtdp_open_grid.py --side 100
"""
import argparse
import statistics
import time

import mdplab


def open_grid(side, exit_at=(15, 15)):
    rows = [[" "] * side for _ in range(side)]
    rows[side - 1][0] = "S"
    rows[side - 1 - exit_at[1]][exit_at[0]] = 1
    return rows


def timed(run):
    begin = time.perf_counter()
    result = run()
    return time.perf_counter() - begin, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--side", type=int, default=100)
    parser.add_argument("--trials", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    print(f"{'noise':>5s} {'states':>7s} {'visited':>8s} {'share':>7s} {'start error':>12s} "
          f"{'rtdp s':>9s} {'vi s':>9s} {'vi / rtdp':>9s}")
    for noise, labelled in ((0.0, True), (0.2, False)):
        model = mdplab.GridWorld(open_grid(args.side), noise=noise).to_tabular()
        plan = {"trials": None if labelled else args.trials, "labelled": labelled, "seed": 1}
        rtdp_times, vi_times = [], []
        for _ in range(args.rounds):
            seconds, (values, _, visited, _) = timed(lambda: mdplab.rtdp(model, 0.9, **plan))
            rtdp_times.append(seconds)
            seconds, (optimum, _, _) = timed(lambda: mdplab.value_iteration(model, 0.9, tolerance=1e-9))
            vi_times.append(seconds)
        rtdp_s, vi_s = statistics.median(rtdp_times), statistics.median(vi_times)
        start = model.start
        print(f"{noise:5.1f} {len(values):7d} {len(visited):8d} {len(visited) / len(values):7.2%} "
              f"{abs(values[start] - optimum[start]):12.2e} {rtdp_s:9.5f} {vi_s:9.5f} {vi_s / rtdp_s:9.1f}")


if __name__ == "__main__":
    main()
