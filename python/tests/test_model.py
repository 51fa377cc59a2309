"""The model as arrays: rows that sum to one, outcomes the steps agree with,
and a solver of one's own on them finding the planner's values."""
import os

import numpy as np
import pytest

import mdplab
from conftest import ENVIRONMENTS, dense

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.mark.parametrize("name", sorted(ENVIRONMENTS))
def test_every_row_of_the_transition_matrix_sums_to_one(name):
    env = ENVIRONMENTS[name]()
    p = dense(env.transition_matrix())
    n, a = env.observation_space.n, env.action_space.n
    assert p.shape == (a, n, n) and dense(env.reward_matrix()).shape == (a, n, n)
    assert (p >= 0).all()
    np.testing.assert_allclose(p.sum(axis=2), 1.0, rtol=0, atol=1e-12)


@pytest.mark.parametrize("name", sorted(ENVIRONMENTS))
def test_every_step_lands_where_the_matrix_allows_and_pays_what_it_says(name):
    env = ENVIRONMENTS[name]()
    p, r = dense(env.transition_matrix()), dense(env.reward_matrix())
    observation, info = env.reset(seed=5)
    env.action_space.seed(5)
    for _ in range(400):
        action = int(env.action_space.sample())  # offered or not: the matrices describe both
        after, reward, terminated, truncated, info = env.step(action)
        assert p[action, observation, after] > 0
        assert reward == pytest.approx(r[action, observation, after], abs=1e-9)
        observation = after
        if terminated or truncated:
            observation, info = env.reset()


@pytest.mark.parametrize("illegal_actions", ["stay", "raise"])
@pytest.mark.parametrize("layout", mdplab.LAYOUTS)
def test_the_planner_values_are_those_of_bellman_backups_on_the_matrices(layout, illegal_actions):
    """With "raise" a not-offered action repeats an offered row, so the plain
    maximum is the MDP's; with "stay" it stays in place, so the maximum runs
    over the offered actions (the mask), a state offering none being worth 0."""
    env = mdplab.GridWorld(layout, noise=0.2, living_reward=-0.05, illegal_actions=illegal_actions)
    p, r = dense(env.transition_matrix()), dense(env.reward_matrix())
    expected_reward = (p * r).sum(axis=2)  # (actions, states)
    offered = env.action_masks().T.astype(bool) if illegal_actions == "stay" else np.ones_like(expected_reward, bool)
    values = np.zeros(env.observation_space.n)
    for _ in range(100):
        q = np.where(offered, expected_reward + 0.9 * p @ values, -np.inf)
        values = np.where(offered.any(axis=0), q.max(axis=0), 0.0)
    planned, _, _ = mdplab.value_iteration(env, 0.9, iterations=100)
    np.testing.assert_allclose(planned, values, rtol=0, atol=1e-12)


@pytest.mark.parametrize("illegal_actions", ["stay", "raise"])
def test_the_matrices_of_bookgrid_by_hand(illegal_actions):
    env = mdplab.GridWorld("BookGrid", living_reward=-0.5, illegal_actions=illegal_actions)
    p, r = dense(env.transition_matrix()), dense(env.reward_matrix())
    north, west, exit_ = 0, 1, 4
    start, above = env.index_of((0, 0)), env.index_of((0, 1))
    right, terminal = env.index_of((1, 0)), env.index_of(mdplab.TERMINAL_STATE)
    # North from the start: 0.8 up, 0.1 into the west edge (stays), 0.1 east.
    assert p[north, start, above] == pytest.approx(0.8)
    assert p[north, start, start] == pytest.approx(0.1)
    assert p[north, start, right] == pytest.approx(0.1)
    assert r[north, start, above] == -0.5
    # The exit of +1 pays on leaving. Any other action there stays, paying
    # the living reward as step does, or (refused by step) repeats the exit.
    plus = env.index_of((3, 2))
    assert p[exit_, plus, terminal] == 1 and r[exit_, plus, terminal] == 1
    if illegal_actions == "stay":
        assert p[west, plus, plus] == 1 and r[west, plus, plus] == -0.5
    else:
        assert p[west, plus, terminal] == 1 and r[west, plus, terminal] == 1
    # Exit is not offered on an ordinary cell.
    assert p[exit_, start, start] == 1 if illegal_actions == "stay" else p[exit_, start, above] == pytest.approx(0.8)
    # The terminal state stays put and pays nothing.
    assert (p[:, terminal, terminal] == 1).all() and (r[:, terminal, :] == 0).all()


@pytest.mark.parametrize("layout", ["BookGrid", "MazeGrid"])
def test_a_layout_file_gives_the_built_in_layouts_model(layout):
    path = os.path.join(SOURCE_DIR, "examples", "layouts", layout + ".txt")
    from_file, built_in = mdplab.GridWorld(path), mdplab.GridWorld(layout)
    for model in ("transition_matrix", "reward_matrix"):
        for a, b in zip(getattr(from_file, model)(), getattr(built_in, model)()):
            assert np.array_equal(dense(a), dense(b))
    assert from_file.reset(seed=3)[0] == built_in.reset(seed=3)[0]


def test_a_faulty_layout_file_names_its_place(tmp_path):
    path = tmp_path / "maze.txt"
    path.write_text("S . 1\n. x .\n")
    with pytest.raises(ValueError, match=r"maze\.txt:2:3: unknown cell 'x'"):
        mdplab.GridWorld(str(path))
