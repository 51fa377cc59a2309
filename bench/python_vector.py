#!/usr/bin/env python3
"""bench/python_vector.py: environment steps per second of the batched
environments from Python.

  VectorGridWorld  mdplab.VectorGridWorld("BookGrid", N, max_steps=100)
  VectorCrawler    mdplab.VectorCrawler(N, max_steps=100)
  python loop      the same BookGrid dynamics in pure Python (bench/python_env.py's
                   PythonGridWorld), N copies stepped by a Python loop
Each step's N actions are drawn by NumPy (rng.integers), uniformly over all
actions. Rounds interleave the runs; medians are printed.

    taskset -c 0 env PYTHONPATH=build/default/python /usr/bin/python3 bench/python_vector.py
"""
import argparse
import os
import sys
import time

import numpy as np

import mdplab

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from python_env import PythonGridWorld, interleaved_medians  # noqa: E402


def vector_rate(envs, batches):
    rng = np.random.default_rng(1)
    envs.reset(seed=1)
    actions = envs.single_action_space.n
    begin = time.perf_counter()
    for _ in range(batches):
        envs.step(rng.integers(0, actions, envs.num_envs))
    return batches * envs.num_envs / (time.perf_counter() - begin)


def python_rate(num_envs, batches, max_steps=100):
    """N pure-Python grid worlds with next-step autoreset, as the batched ones do."""
    rng = np.random.default_rng(1)
    envs = [PythonGridWorld(seed=i) for i in range(num_envs)]
    for env in envs:
        env.reset()
    steps, ended = [0] * num_envs, [False] * num_envs
    begin = time.perf_counter()
    for _ in range(batches):
        actions = rng.integers(0, 5, num_envs).tolist()
        for i, env in enumerate(envs):
            if ended[i]:
                env.reset()
                steps[i], ended[i] = 0, False
                continue
            action = actions[i]
            if not env.masks[env.index[env.state]][action]:  # not offered: stays, as the grid world does
                reward, terminated = env.living_reward, False
            else:
                _, reward, terminated, _, _ = env.step(action)
            steps[i] += 1
            ended[i] = terminated or steps[i] == max_steps
    return batches * num_envs / (time.perf_counter() - begin)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--num-envs", type=int, default=1024)
    parser.add_argument("--batches", type=int, default=5000, help="vector steps per run")
    parser.add_argument("--python-batches", type=int, default=100, help="vector steps of the pure-Python run")
    args = parser.parse_args()
    runs = {
        "VectorGridWorld": lambda: vector_rate(mdplab.VectorGridWorld("BookGrid", args.num_envs, max_steps=100),
                                               args.batches),
        "VectorCrawler": lambda: vector_rate(mdplab.VectorCrawler(args.num_envs, max_steps=100), args.batches),
        "python loop": lambda: python_rate(args.num_envs, args.python_batches),
    }
    medians = interleaved_medians(runs, args.rounds)
    for name, median in medians.items():
        print(f"{name:16s} {median / 1e6:10.2f} M env steps/s (median of {args.rounds}, {args.num_envs} envs)")
    print(f"VectorGridWorld / python loop: {medians['VectorGridWorld'] / medians['python loop']:.0f}x")


if __name__ == "__main__":
    main()
