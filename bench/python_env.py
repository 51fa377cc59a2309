#!/usr/bin/env python3
"""bench/python_env.py: steps per second from Python.

Two measurements, each against a pure-Python counterpart with the same
dynamics written below (BookGrid, noise 0.2, the same reset/step shapes):
  env.step     mdplab.GridWorld.step called from a Python loop
  q_learning   mdplab.q_learning (one C++ call for the whole run)
and the tutorials' loop, env.step(env.action_space.sample(mask=...)), on
mdplab.GridWorld. Rounds interleave the runs; medians and ratios are printed.

    taskset -c 0 env PYTHONPATH=build/default/python /usr/bin/python3 bench/python_env.py
"""
import argparse
import random
import statistics
import time

import numpy as np

import mdplab
from mdplab import _mdplab

ROWS = [[" ", " ", " ", +1], [" ", "#", " ", -1], ["S", " ", " ", " "]]
MOVES = {"north": (0, 1), "west": (-1, 0), "south": (0, -1), "east": (1, 0)}
SIDES = {"north": ("west", "east"), "south": ("west", "east"), "west": ("north", "south"), "east": ("north", "south")}
ACTIONS = ["north", "west", "south", "east", "exit"]


class PythonGridWorld:
    """BookGrid in pure Python: the same states, actions, noise and rewards,
    reset/step with the same shapes as mdplab.GridWorld."""

    def __init__(self, rows=ROWS, noise=0.2, living_reward=0.0, seed=0):
        self.height, self.width = len(rows), len(rows[0])
        self.cells = {(x, self.height - 1 - i): cell for i, row in enumerate(rows) for x, cell in enumerate(row)}
        self.states = [None] + [(x, y) for x in range(self.width) for y in range(self.height)
                                if self.cells[(x, y)] != "#"]
        self.index = {state: i for i, state in enumerate(self.states)}
        self.start = next(cell for cell, kind in self.cells.items() if kind == "S")
        self.noise, self.living_reward = noise, living_reward
        self.random = random.Random(seed)
        self.masks = [np.array([0] * 5, dtype=np.int8) if s is None else
                      np.array([0, 0, 0, 0, 1] if self.is_exit(s) else [1, 1, 1, 1, 0], dtype=np.int8)
                      for s in self.states]
        self.state = self.start

    def is_exit(self, cell):
        return not isinstance(self.cells[cell], str)

    def legal(self, index):
        state = self.states[index]
        return [] if state is None else [4] if self.is_exit(state) else [0, 1, 2, 3]

    def moved(self, cell, direction):
        x, y = cell[0] + MOVES[direction][0], cell[1] + MOVES[direction][1]
        return (x, y) if self.cells.get((x, y), "#") != "#" else cell

    def reset(self, seed=None):
        if seed is not None:
            self.random.seed(seed)
        self.state = self.start
        observation = self.index[self.state]
        return observation, {"action_mask": self.masks[observation]}

    def step(self, action):
        cell = self.state
        if self.is_exit(cell):
            self.state, reward, terminated = None, float(self.cells[cell]), True
        else:
            name = ACTIONS[action]
            left, right = SIDES[name]
            r = self.random.random()
            side = self.noise / 2
            if r < 1 - self.noise:
                self.state = self.moved(cell, name)
            elif r < 1 - side:
                self.state = self.moved(cell, left)
            else:
                self.state = self.moved(cell, right)
            reward, terminated = self.living_reward, False
        observation = self.index[self.state]
        return observation, reward, terminated, False, {"action_mask": self.masks[observation]}


def python_q_learning(env, episodes, epsilon, alpha, discount, seed):
    """Tabular Q-learning in pure Python; returns the steps taken."""
    rng = random.Random(seed)
    q = [[0.0] * 5 for _ in env.states]
    steps = 0
    for _ in range(episodes):
        state, _ = env.reset()
        while True:
            legal = env.legal(state)
            if rng.random() < epsilon:
                action = rng.choice(legal)
            else:
                best = max(q[state][a] for a in legal)
                action = rng.choice([a for a in legal if q[state][a] == best])
            after, reward, terminated, _, _ = env.step(action)
            ahead = env.legal(after)
            target = reward + discount * (max(q[after][a] for a in ahead) if ahead else 0.0)
            q[state][action] = (1 - alpha) * q[state][action] + alpha * target
            steps += 1
            state = after
            if terminated:
                break
    return steps


def step_loop(env, steps):
    """Steps taken per second by a Python loop choosing uniformly among the
    offered actions (looked up by state, so the loop itself costs little)."""
    rng = random.Random(1)
    observation, info = env.reset(seed=1)
    offered = {}
    begin = time.perf_counter()
    for _ in range(steps):
        legal = offered.get(observation)
        if legal is None:
            legal = offered[observation] = np.flatnonzero(info["action_mask"]).tolist()
        observation, _, terminated, truncated, info = env.step(legal[rng.randrange(len(legal))])
        if terminated or truncated:
            observation, info = env.reset()
    return steps / (time.perf_counter() - begin)


def sampling_loop(env, steps):
    """Steps per second of the tutorials' loop: the action drawn by the
    action space among those the info's mask marks."""
    observation, info = env.reset(seed=1)
    env.action_space.seed(1)
    sample = env.action_space.sample
    begin = time.perf_counter()
    for _ in range(steps):
        observation, _, terminated, truncated, info = env.step(sample(mask=info["action_mask"]))
        if terminated or truncated:
            observation, info = env.reset()
    return steps / (time.perf_counter() - begin)


def mdplab_q_learning(episodes):
    env = mdplab.GridWorld("BookGrid")
    begin = time.perf_counter()
    _, _, lengths = _mdplab.q_learning(env.unwrapped._core, episodes, 0.3, 0.5, 0.9, 1, episodes)
    return int(lengths.sum()) / (time.perf_counter() - begin)


def pure_q_learning(episodes):
    begin = time.perf_counter()
    steps = python_q_learning(PythonGridWorld(seed=1), episodes, 0.3, 0.5, 0.9, 1)
    return steps / (time.perf_counter() - begin)


def interleaved_medians(runs, rounds):
    """Each run's median over rounds that take the runs in turn."""
    rates = {name: [] for name in runs}
    for _ in range(rounds):
        for name, run in runs.items():
            rates[name].append(run())
    return {name: statistics.median(values) for name, values in rates.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--steps", type=int, default=200_000, help="env.step calls per run")
    parser.add_argument("--episodes", type=int, default=20_000, help="Q-learning episodes per run")
    args = parser.parse_args()
    runs = {
        "env.step mdplab": lambda: step_loop(mdplab.GridWorld("BookGrid"), args.steps),
        "env.step python": lambda: step_loop(PythonGridWorld(), args.steps),
        "sample+step mdplab": lambda: sampling_loop(mdplab.GridWorld("BookGrid"), args.steps),
        "q_learning mdplab": lambda: mdplab_q_learning(args.episodes),
        "q_learning python": lambda: pure_q_learning(args.episodes),
    }
    medians = interleaved_medians(runs, args.rounds)
    for name, median in medians.items():
        print(f"{name:20s} {median:14,.0f} steps/s (median of {args.rounds})")
    print(f"env.step ratio   mdplab / python: {medians['env.step mdplab'] / medians['env.step python']:.2f}")
    print(f"q_learning ratio mdplab / python: {medians['q_learning mdplab'] / medians['q_learning python']:.2f}")


if __name__ == "__main__":
    main()
