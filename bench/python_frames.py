#!/usr/bin/env python3
"""bench/python_frames.py: rgb_array frames per second, BookGrid and the
crawler, drawn in NumPy (mdplab.frames, what render() gives) against
matplotlib (mdplab.plot's grid_image and crawler_image). Each frame follows
a random legal step; rounds interleave the ways; medians are printed.

    taskset -c 0 env PYTHONPATH=build/default/python /usr/bin/python3 bench/python_frames.py
"""
import argparse
import statistics
import time

import mdplab
from mdplab import plot


def rate(env, draw, frames):
    _, info = env.reset(seed=1)
    start = time.perf_counter()
    for _ in range(frames):
        draw(env)
        _, _, terminated, truncated, info = env.step(env.action_space.sample(mask=info["action_mask"]))
        if terminated or truncated:
            _, info = env.reset()
    return frames / (time.perf_counter() - start)


def matplotlib_crawler(env):
    arm, hand = env.state_of(env._core.current)
    return plot.crawler_image(arm, hand, 9, 13, env._core.position)


WAYS = {"BookGrid": (lambda: mdplab.GridWorld("BookGrid", render_mode="rgb_array"),
                     lambda env: env.render(), lambda env: plot.grid_image(env, current=env._core.current)),
        "Crawler": (lambda: mdplab.Crawler(max_steps=1000, render_mode="rgb_array"),
                    lambda env: env.render(), matplotlib_crawler)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--frames", type=int, default=2000, help="NumPy frames per round (matplotlib: a hundredth)")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    for name, (make, numpy_draw, matplotlib_draw) in WAYS.items():
        env = make()
        fast, slow = [], []
        for _ in range(args.rounds):
            fast.append(rate(env, numpy_draw, args.frames))
            slow.append(rate(env, matplotlib_draw, max(args.frames // 100, 5)))
        f, s = statistics.median(fast), statistics.median(slow)
        print(f"{name:9s} NumPy {f:9.0f} frames/s   matplotlib {s:7.1f} frames/s   ratio {f / s:7.1f}")


if __name__ == "__main__":
    main()
