"""Calls that could run for ever or overflow end instead: learning honours
an environment's step limit, planning to a tolerance stops on values that
diverge, and rewards that could overflow are refused."""
import math

import numpy as np
import pytest

import mdplab


def steps_of_episodes(env, episodes, seed):
    """The steps per episode of the package's C++ Q-learning."""
    _, _, steps = mdplab._mdplab.q_learning(env._core, episodes, 0.3, 0.5, 0.9, seed=seed, max_steps=env.max_steps)
    return steps


# (layout, max_steps, the steps of every episode): env.step truncates an
# episode that has taken max_steps steps without reaching the terminal state.
TRUNCATED = [("BookGrid", 1, 1),             # the start is no exit: one move, truncated
             ([["S", " "]], 100, 100),       # no exit at all: without the limit, never done
             ([["S", " ", 1]], 2, 2),        # two moves, then the exit: always cut short
             ([["S", 1]], 2, 2)]             # one move and the exit: done in exactly the limit


@pytest.mark.parametrize("layout, max_steps, steps", TRUNCATED)
def test_q_learning_ends_episodes_at_max_steps_as_env_step_does(layout, max_steps, steps):
    env = mdplab.GridWorld(layout, max_steps=max_steps, noise=0.0)
    _, returns = mdplab.q_learning(env, 30, 0.3, 0.5, 0.9, seed=4)
    assert returns.shape == (30,) and np.isfinite(returns).all()
    assert (steps_of_episodes(env, 30, 4) == steps).all()
    # Reaching the exit with the last step allowed is no truncation: that
    # episode pays its exit, as env.step's would.
    if layout == [["S", 1]]:
        assert (returns != 0).any()
    # Episodes that do end by themselves are not cut by a generous limit.
    roomy = mdplab.GridWorld("BookGrid", max_steps=10**6)
    assert (steps_of_episodes(roomy, 30, 4) == steps_of_episodes(mdplab.GridWorld("BookGrid"), 30, 4)).all()


def test_value_iteration_to_a_tolerance_refuses_values_that_diverge():
    cases = [(mdplab.GridWorld([["S", " "]], living_reward=-1), 1.0, "batch"),
             (mdplab.GridWorld([["S", " "]], living_reward=-1), 1.0, "cyclic"),
             (mdplab.GridWorld([["S", " "]], living_reward=2.5), 1.0, "batch"),
             (mdplab.GridWorld([["S", " ", "#"], [" ", " ", " "]], noise=0.3, living_reward=-0.5), 1.0, "batch")]
    for env, discount, kind in cases:
        with pytest.raises(ValueError, match="value iteration diverges"):
            mdplab.value_iteration(env, discount, tolerance=1e-6, kind=kind)
    # Values that converge, slowly (discount 1 with an exit, 0.999) or at once, are no divergence.
    for env, discount in [(mdplab.GridWorld("MazeGrid", living_reward=-1), 1.0),
                          (mdplab.GridWorld("BookGrid", noise=0.0), 1.0),
                          (mdplab.GridWorld("BookGrid", living_reward=-0.01), 0.999)]:
        for kind in ("batch", "cyclic"):
            _, _, report = mdplab.value_iteration(env, discount, tolerance=1e-6, kind=kind)
            assert report["converged"], (env, discount, kind)


def test_value_iteration_to_a_tolerance_stops_after_its_most_rounds_by_default():
    # Discount 1 and no exit, prioritized: no divergence test, but the rounds run out.
    env = mdplab.GridWorld([["S", " "]], living_reward=-1)
    with pytest.warns(RuntimeWarning, match="without reaching the tolerance"):
        _, _, report = mdplab.value_iteration(env, 1.0, tolerance=1e-6, kind="prioritized")
    assert not report["converged"]
    assert report["iterations"] == mdplab.MOST_TOLERANCE_ROUNDS * env.observation_space.n


def test_rewards_that_could_overflow_are_refused():
    env = mdplab.GridWorld("BookGrid")
    agent = mdplab.QLearningAgent(env, alpha=1.0, discount=1.0, seed=1)
    observation, _ = env.reset(seed=1)
    action = agent.act(observation)
    for reward in (1e101, -1e300, 1.7e308):
        with pytest.raises(ValueError, match="reward must be a number from -1e[+]100 to 1e[+]100"):
            agent.update(observation, action, observation, reward)
    for _ in range(1000):  # the largest reward taken, again and again, stays a number
        agent.update(observation, action, observation, 1e100)
    assert np.isfinite(agent.q_values()[observation, action])
    for living_reward in (1e101, -1e300, math.inf, math.nan):  # as tilescape -r refuses them
        with pytest.raises(ValueError, match="living reward"):
            mdplab.GridWorld("BookGrid", living_reward=living_reward)


def test_a_layout_files_odd_bytes_are_named_by_their_code(tmp_path):
    cases = {b"S.\xff1\n": r"1:3: unknown cell '\xff' (use '.', '#', 'S' or a whole number)",
             b"S . 1\r. \x07 .\r": r"2:3: control character '\x07'"}
    path = tmp_path / "bad.txt"
    for text, message in cases.items():
        path.write_bytes(text)
        with pytest.raises(ValueError) as raised:
            mdplab.GridWorld(str(path))
        assert str(raised.value).startswith(f"{path}:{message}")
