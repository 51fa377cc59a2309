"""Sweeps over the learners: a learning run is the learner's own run under its
seed, q_learning_run stays the Q-learning run, and the command line compares
several learners (or settings of one) in one sweep."""
import subprocess
import sys

import numpy as np
import pytest

import mdplab
from mdplab import experiments


@pytest.mark.parametrize("agent, learn, settings", [
    ("sarsa", mdplab.sarsa, {}),
    ("expectedsarsa", mdplab.expected_sarsa, {}),
    ("doubleq", mdplab.double_q_learning, {}),
    ("sarsalambda", mdplab.sarsa_lambda, {"lambda_": 0.7}),
    ("montecarlo", mdplab.monte_carlo, {}),
    ("dynaq", mdplab.dyna_q, {"planning_steps": 3}),
])
def test_a_learning_run_is_the_learners_run_under_its_seed(agent, learn, settings):
    run = experiments.learning_run({"layout": "CliffGrid", "noise": 0.0, "episodes": 20, "agent": agent, **settings},
                                   seed=6)
    _, returns = learn(mdplab.GridWorld("CliffGrid", noise=0.0), 20, 0.3, 0.5, 0.9, seed=6, train=20, **settings)
    np.testing.assert_array_equal(run["return"], returns)


def test_q_learning_run_is_a_learning_run_of_q():
    settings = {"layout": "BookGrid", "episodes": 25, "epsilon": 0.4}
    q_run = experiments.q_learning_run(settings, 3)
    learning = experiments.learning_run({**settings, "agent": "q"}, 3)
    assert q_run.keys() == learning.keys()
    for field in q_run:
        np.testing.assert_array_equal(q_run[field], learning[field])
    _, returns = mdplab.q_learning(mdplab.GridWorld("BookGrid"), 25, 0.4, 0.5, 0.9, seed=3, train=25)
    np.testing.assert_array_equal(q_run["return"], returns)


def sweep_command(*args, cwd):
    return subprocess.run([sys.executable, "-m", "mdplab.sweep", *args], capture_output=True, text=True, cwd=cwd,
                          timeout=240)


def test_the_command_line_compares_learners_one_row_each(tmp_path):
    done = sweep_command("--agent", "q,sarsa,dynaq", "--layout", "CliffGrid", "--noise", "0", "--episodes", "15",
                         "--seeds", "1-2", "--planning-steps", "2", "--serial", "--out", "runs.csv", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert [line.split()[0] for line in lines[1:4]] == ["q", "sarsa", "dynaq"]
    results = experiments.read_csv(tmp_path / "runs.csv")
    expected = experiments.sweep(experiments.learning_run,
                                 {"layout": ["CliffGrid"], "noise": [0.0], "episodes": [15],
                                  "planning_steps": [2], "agent": ["q", "sarsa", "dynaq"]},
                                 [1, 2], client="serial")
    for index in range(3):
        np.testing.assert_array_equal(results.returns(index), expected.returns(index))


@pytest.mark.parametrize("args, message", [
    (["--agent", "clever"], "unknown agent 'clever'"),
    (["--agent", "value,sarsa"], "value plans rather than learns: give it alone"),
    (["--agent", "sarsalambda", "--lambda", "1.5"], "--lambda lies between 0 and 1"),
    (["--agent", "dynaq", "--planning-steps", "-1"], "--planning-steps must be 0 or more"),
    (["--agent", "value", "--planning-steps", "3"], "--lambda and --planning-steps are settings of the learners"),
])
def test_bad_learner_options_are_refused_before_any_run(tmp_path, args, message):
    done = sweep_command(*args, "--serial", cwd=tmp_path)
    assert done.returncode == 2
    assert message in done.stderr
