"""The batched environments against single ones: copy i of a vector
environment seeded with s steps exactly as the single environment reset
with seed s + i, under the same actions, through autoresets and truncations."""
import numpy as np
import pytest

import mdplab

ROWS = [["S", " ", 5], [" ", "#", -5]]
PAIRS = {
    "BookGrid": (lambda n: mdplab.VectorGridWorld("BookGrid", n, max_steps=12),
                 lambda: mdplab.GridWorld("BookGrid", max_steps=12)),
    "MazeGrid-no-limit": (lambda n: mdplab.VectorGridWorld("MazeGrid", n, noise=0.4),
                          lambda: mdplab.GridWorld("MazeGrid", noise=0.4)),
    "rows": (lambda n: mdplab.VectorGridWorld(ROWS, n, noise=0.3, living_reward=-0.1, max_steps=4),
             lambda: mdplab.GridWorld(ROWS, noise=0.3, living_reward=-0.1, max_steps=4)),
    "Crawler": (lambda n: mdplab.VectorCrawler(n, max_steps=7), lambda: mdplab.Crawler(max_steps=7)),
}


@pytest.mark.parametrize("seed", [0, 2**32 + 5])
@pytest.mark.parametrize("name", sorted(PAIRS))
def test_each_copy_steps_as_its_single_environment(name, seed):
    make_vector, make_single = PAIRS[name]
    n = 6
    vector = make_vector(n)
    singles = [make_single() for _ in range(n)]
    observations, info = vector.reset(seed=seed)
    assert observations.dtype == np.int64 and observations.shape == (n,)
    assert observations.tolist() == [env.reset(seed=seed + i)[0] for i, env in enumerate(singles)]
    assert info["action_mask"].shape == (n, vector.single_action_space.n)
    rng = np.random.default_rng(1)
    ended = [False] * n
    endings = 0
    for _ in range(400):
        actions = rng.integers(0, vector.single_action_space.n, n)
        got = vector.step(actions)
        assert [array.shape for array in got[:4]] == [(n,)] * 4
        for i, env in enumerate(singles):
            if ended[i]:  # next-step autoreset: the action is ignored, reward 0
                observation, info = env.reset()
                expected = (observation, 0.0, False, False, info)
            else:
                expected = env.step(int(actions[i]))
            assert (got[0][i], got[1][i], got[2][i], got[3][i]) == expected[:4]
            assert got[4]["action_mask"][i].tolist() == expected[4]["action_mask"].tolist()
            if "position" in expected[4]:
                assert got[4]["position"][i] == expected[4]["position"]
            ended[i] = expected[2] or expected[3]
            endings += ended[i]
    assert endings > 0


def test_every_action_on_an_exit_cell_takes_the_exit_as_in_the_single_environment():
    vector = mdplab.VectorGridWorld([["S", 5]], 5, noise=0.0)
    singles = [mdplab.GridWorld([["S", 5]], noise=0.0) for _ in range(5)]
    vector.reset(seed=0)
    vector.step(np.full(5, 3))  # east, onto the exit
    got = vector.step(np.arange(5))
    for i, env in enumerate(singles):
        env.reset(seed=i)
        env.step(3)
        assert (got[0][i], got[1][i], got[2][i], got[3][i]) == env.step(i)[:4] == (0, 5.0, True, False)


def test_actions_are_checked_before_any_copy_steps():
    vector = mdplab.VectorGridWorld("BookGrid", 3)
    observations, _ = vector.reset(seed=0)
    with pytest.raises(ValueError, match="one per environment"):
        vector.step(np.zeros(2, dtype=np.int64))
    with pytest.raises(ValueError, match="outside"):
        vector.step(np.array([0, 5, 0]))
    assert vector._core.states.tolist() == observations.tolist()
    with pytest.raises(RuntimeError):
        mdplab.VectorCrawler(2).step(np.zeros(2, dtype=np.int64))
    for bad in (0, -1):
        with pytest.raises(ValueError, match="num_envs"):
            mdplab.VectorGridWorld("BookGrid", bad)
        with pytest.raises(ValueError, match="max_steps"):
            mdplab.VectorCrawler(2, max_steps=bad)


def test_the_readme_example_of_batched_environments_runs():
    import pathlib
    import re
    readme = (pathlib.Path(__file__).resolve().parents[2] / "README.md").read_text()
    example = next(block for block in re.findall(r"```python\n(.*?)```", readme, re.S) if "VectorGridWorld" in block)
    names = {"np": np, "mdplab": mdplab}
    exec(compile(example, "README.md", "exec"), names)
    assert names["info"]["action_mask"].shape == (1024, 5)
    assert names["observations"].shape == names["rewards"].shape == (1024,)


@pytest.mark.parametrize("make", [lambda: mdplab.VectorGridWorld("BookGrid", 2, max_steps=10),
                                  lambda: mdplab.VectorCrawler(2, max_steps=10)])
@pytest.mark.parametrize("first, message", [("999999 0 0", "saved state"), ("-5 0 0", "saved state"),
                                            ("0 -1 0", "step count"), ("0 11 0", "step count")])
def test_a_restore_out_of_range_is_refused_and_changes_nothing(make, first, message):
    vector = make()
    vector.reset(seed=0)
    saved = vector._core.save_state()
    damaged = first + " " + saved.split(" ", 3)[3]
    with pytest.raises(ValueError, match=message):
        vector._core.restore_state(damaged)
    assert vector._core.save_state() == saved


@pytest.mark.parametrize("steps, max_steps", [(5, 3), (-1, 3), (0, -3)])
def test_an_environment_restores_no_count_past_its_limit(steps, max_steps):
    env = mdplab.GridWorld("BookGrid", max_steps=3)
    env.reset(seed=0)
    state = env.__getstate__()
    state["_episode_state"] = (steps, max_steps, False)
    with pytest.raises(ValueError, match="saved step"):
        mdplab.GridWorld.__new__(mdplab.GridWorld).__setstate__(state)
