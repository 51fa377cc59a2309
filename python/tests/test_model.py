"""The model as arrays: rows that sum to one, outcomes the steps agree with,
and a solver of one's own on them finding the planner's values."""
import os
import pickle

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


def solved_exactly(p, r, discount, offered):
    """The optimal values of the MDP (P, R) by policy iteration, each policy
    evaluated by a linear solve, improved by a maximum over the actions
    `offered` (actions, states) marks."""
    actions, n, _ = p.shape
    expected_reward = np.where(offered, (p * r).sum(axis=2), -1e300)
    policy = np.zeros(n, dtype=int)
    while True:
        rows = np.arange(n)
        values = np.linalg.solve(np.eye(n) - discount * p[policy, rows], expected_reward[policy, rows])
        q = expected_reward + discount * p @ values
        better = q.max(axis=0) > q[policy, rows] + 1e-12
        if not better.any():
            return values
        policy = np.where(better, q.argmax(axis=0), policy)


@pytest.mark.parametrize("layout", mdplab.LAYOUTS)
def test_the_matrices_solved_exactly_give_the_planners_values(layout):
    """Every action of the stepped MDP counts: an exit cell is worth its exit
    (a cliff -100), not the 0 of standing on it. On BridgeGrid, where every
    move cell is worth less than 0, exit on a move cell (a stay, paying 0)
    would beat the moves: there the maximum runs over the moves alone."""
    env = mdplab.GridWorld(layout)
    p, r = dense(env.transition_matrix()), dense(env.reward_matrix())
    offered = np.ones(p.shape[:2], bool)
    if layout == "BridgeGrid":
        offered = env.action_masks().T.astype(bool) | (env.action_masks()[:, :4] == 0).all(axis=1)
    planned, _, _ = mdplab.value_iteration(env, 0.9, iterations=10**4, tolerance=1e-13)
    np.testing.assert_allclose(solved_exactly(p, r, 0.9, offered), planned, rtol=0, atol=1e-9)


@pytest.mark.parametrize("action", range(5))
def test_every_action_on_an_exit_cell_takes_the_exit(action):
    env = mdplab.GridWorld([["S", 5]], noise=0.0, living_reward=-1.0)
    env.reset(seed=action)
    exit_cell, _, _, _, _ = env.step(3)  # east, onto the exit
    assert exit_cell == env.index_of((1, 0))
    assert env.step(action)[:4] == (env.index_of(mdplab.TERMINAL_STATE), 5.0, True, False)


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
    # The exit of +1 pays on leaving, whatever the action: an exit cell's
    # only action is the exit, and every action takes it.
    plus = env.index_of((3, 2))
    assert p[exit_, plus, terminal] == 1 and r[exit_, plus, terminal] == 1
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


def reference_model(env):
    """The dense (P, R) the environment's C++ side builds cell by cell, its
    not-offered rows made to stay in place paying the no-op reward when the
    environment lets such actions stay (as step does), but for a grid's exit
    cells, where every action is the exit."""
    p, r = env._core.dense_model()
    if env.illegal_actions == "stay":
        noop = getattr(env, "living_reward", 0.0)
        for s, a in zip(*np.nonzero(env.action_masks() == 0)):
            offered = env.action_masks()[s]
            exit_cell = isinstance(env, mdplab.GridWorld) and offered.tolist() == [0, 0, 0, 0, 1]
            if offered.any() and not exit_cell:
                p[a, s], r[a, s] = 0.0, 0.0
                p[a, s, s], r[a, s, s] = 1.0, noop
    return p, r


@pytest.mark.parametrize("illegal_actions", ["stay", "raise"])
@pytest.mark.parametrize("name", sorted(ENVIRONMENTS))
def test_the_sparse_matrices_equal_the_dense_model(name, illegal_actions):
    env = ENVIRONMENTS[name]()
    env.illegal_actions = illegal_actions
    env._core.refuses_illegal_actions = illegal_actions == "raise"
    p, r = reference_model(env)
    sparse_p, sparse_r = env.transition_matrix(), env.reward_matrix()
    assert all(m.format == "csr" and m.has_sorted_indices for m in sparse_p + sparse_r)
    assert np.array_equal(dense(sparse_p), p)
    if isinstance(env, mdplab.Crawler):  # the dense model measures each move on a robot at x = 20
        np.testing.assert_allclose(dense(sparse_r), r, rtol=1e-12, atol=1e-13)
    else:
        assert np.array_equal(dense(sparse_r), r)
    assert np.array_equal(env.transition_matrix(dense=True), p)


def test_without_scipy_the_matrices_are_index_triples(monkeypatch):
    import builtins
    real_import = builtins.__import__

    def no_scipy(name, *args, **kwargs):
        if name == "scipy" or name.startswith("scipy."):
            raise ImportError(name)
        return real_import(name, *args, **kwargs)

    env = mdplab.GridWorld("BookGrid")
    expected = env.transition_matrix()
    monkeypatch.setattr(builtins, "__import__", no_scipy)
    triples = env.transition_matrix()
    assert len(triples) == env.action_space.n
    for (indptr, indices, data), matrix in zip(triples, expected):
        assert np.array_equal(indptr, matrix.indptr) and np.array_equal(indices, matrix.indices)
        assert np.array_equal(data, matrix.data)


def test_a_dense_model_beyond_the_limit_is_refused(monkeypatch):
    env = mdplab.GridWorld("BookGrid")
    monkeypatch.setattr(mdplab._model, "DENSE_LIMIT", 5 * 12 * 12 - 1)
    with pytest.raises(ValueError, match="DENSE_LIMIT"):
        env.reward_matrix(dense=True)
    assert len(env.reward_matrix()) == 5


def built_from(rows):
    """What GridWorld(rows) gives: its layout, board text (also of a pickled
    copy), masks and model, or the error it raises."""
    try:
        env = mdplab.GridWorld(rows, noise=0.1, living_reward=-0.5)
    except (ValueError, TypeError, RuntimeError) as error:
        return type(error), str(error)
    return (env.layout, env._core.layout_text(), pickle.loads(pickle.dumps(env))._core.layout_text(),
            env.action_masks().tolist(),
            [dense(m).tolist() for m in (env.transition_matrix(), env.reward_matrix())])


def cells_of(row):
    """The cells a row of text stands for, as a layout file's row of one
    character per cell reads them."""
    return [int(c) if c.isdigit() else " " if c in ".\t" else c for c in row]


@pytest.mark.parametrize("rows", [
    ["S  #", " # #", "    "],
    ["S  1", " #.9"],  # exits of one digit; "." an open cell
    ["S\t", "  "],     # a tab an open cell
    ["Sé", "  "],      # beyond ASCII: read as cells, and refused
], ids=repr)
def test_rows_of_text_build_what_their_cells_build(rows):
    text, cells = built_from(rows), built_from([cells_of(row) for row in rows])
    assert text[1:] == cells[1:]


@pytest.mark.parametrize("rows, message", [
    (["S ", " # "], "rows:2:1: row of 3 cells, but the first row (line 1) has 2"),
    (["Sx", "  "], "rows:1:2: unknown cell 'x'"),
    (["S\0", "  "], "rows:1:2: control character"),
    (["SS", "  "], "rows:1:2: a second start cell 'S'"),
    (["  ", "  "], "no start cell 'S'"),
    (["", ""], "no rows"),
    (["S\n1"], "row 1 of the layout holds a line end"),
], ids=repr)
def test_rows_of_text_are_refused_as_a_layout_files_rows_are(rows, message):
    error, text = built_from(rows)
    assert error is ValueError and message in text
