"""Shared fixtures: every environment the package offers, and the tilescape
program the package's results are compared with."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import mdplab


def small_tabular_mdp():
    """Six states, three actions: random rows, state 5 terminal, action 2 not
    offered in states 1 and 3."""
    rng = np.random.default_rng(0)
    p = rng.uniform(size=(3, 6, 6)) * (rng.uniform(size=(3, 6, 6)) < 0.5)
    p[:, :, 5] += 0.1
    p[:, 5] = 0
    p[2, [1, 3]] = 0
    p /= np.maximum(p.sum(axis=2, keepdims=True), 1e-300)
    return mdplab.TabularMDP(p, rng.normal(size=(6, 3)))


# Each environment as the conformance tests build it; the crawler never ends
# by itself, so it gets a step limit.
ENVIRONMENTS = {
    **{name: (lambda name=name: mdplab.GridWorld(name)) for name in mdplab.LAYOUTS},
    "BookGrid-limited": lambda: mdplab.GridWorld("BookGrid", max_steps=3),
    "rows": lambda: mdplab.GridWorld([["S", " ", 5], [" ", "#", -5]], noise=0.3, living_reward=-0.1),
    "Crawler": lambda: mdplab.Crawler(max_steps=40),
    "TabularEnv": lambda: mdplab.TabularEnv(small_tabular_mdp(), max_steps=40),
}


@pytest.fixture(params=sorted(ENVIRONMENTS))
def make_env(request):
    return ENVIRONMENTS[request.param]


def dense(matrix):
    """A model matrix as a dense (actions, states, states) array, whatever form it came in."""
    if isinstance(matrix, np.ndarray):
        return matrix
    return np.stack([plane.toarray() for plane in matrix])


@pytest.fixture(scope="session")
def tilescape():
    """Runs the built tilescape program with the given arguments; returns its standard output."""
    program = os.environ.get("MDPLAB_TILESCAPE")
    if not program or not pathlib.Path(program).exists():
        pytest.skip("MDPLAB_TILESCAPE does not name the built tilescape program")

    def run(*args):
        done = subprocess.run([program, *map(str, args)], capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stderr
        return done.stdout

    run.supports = lambda option: option in run("--help")
    return run
