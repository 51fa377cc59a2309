"""The environments under Gymnasium's own tools: its checker on every
environment, registered id and render mode, its wrappers on the single
environments and its vector wrappers on the batched ones, each batched
environment against SyncVectorEnv over its single one, and the registry."""
import importlib.util
import pathlib
import sys
import warnings

import gymnasium
import numpy as np
import pytest
from gymnasium.utils.env_checker import check_env, data_equivalence
from gymnasium.vector import AutoresetMode, SyncVectorEnv
from gymnasium.wrappers import FlattenObservation, RecordEpisodeStatistics, TimeLimit
from scipy import sparse

import mdplab
from mdplab import frames
from conftest import ENVIRONMENTS, small_tabular_mdp

# What an id needs beside its registered keyword arguments.
ID_KWARGS = {"mdplab/TabularEnv-v0": lambda: {"mdp": small_tabular_mdp(), "max_steps": 40},
             "mdplab/Crawler-v0": lambda: {"max_steps": 40}}


@pytest.fixture(autouse=True)
def warnings_are_errors():
    """Gymnasium's checker and wrappers warn of what they find amiss: here that fails."""
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


@pytest.mark.parametrize("name", sorted(ENVIRONMENTS))
def test_check_env_passes_on_every_environment_in_every_render_mode(name):
    env = ENVIRONMENTS[name]()
    assert isinstance(env, gymnasium.Env)
    check_env(env, skip_render_check=False)  # its spec remakes it in each mode of metadata["render_modes"]
    for mode in env.metadata["render_modes"]:
        check_env(env.spec.make(render_mode=mode), skip_render_check=False)


def walk(env, steps=30):
    """Every step's outputs under seeded offered actions, from a seeded reset."""
    env.action_space.seed(1)
    trace = [env.reset(seed=1)]
    for _ in range(steps):
        trace.append(env.step(env.action_space.sample(trace[-1][-1]["action_mask"])))
        if trace[-1][2] or trace[-1][3]:
            trace.append(env.reset())
    return trace


@pytest.mark.parametrize("id", sorted(mdplab.registry))
def test_every_registered_id_makes_the_environment_itself_and_passes_check_env(id):
    kwargs = ID_KWARGS.get(id, dict)()
    env = gymnasium.make(id, **kwargs)
    assert env.unwrapped is env and env.spec.id == id
    check_env(env, skip_render_check=False)
    again = env.spec.make()  # a copy of the spec's kwargs: the same model, copied
    assert type(again) is type(env) and again.spec.id == id
    assert data_equivalence(walk(again), walk(env), exact=True)
    checked = gymnasium.make(id, disable_env_checker=False, **kwargs)  # Gymnasium's passive checker, asked for
    checked.reset(seed=0)
    checked.step(checked.action_space.sample())


def test_the_old_ids_and_layout_files_still_make_environments(tmp_path):
    assert mdplab.make("BookGrid-v0", noise=0.1).spec == gymnasium.make("mdplab/BookGrid-v0", noise=0.1).spec
    layout = tmp_path / "tiny.txt"
    layout.write_text("S . 1\n")
    env = mdplab.make(str(layout))
    assert env.spec.id == "mdplab/GridWorld-v0" and env.spec.kwargs["layout"] == str(layout)
    with pytest.raises(ValueError, match="mdplab/BookGrid-v0"):
        mdplab.make("CartPole-v1")


def test_an_entry_of_ones_own_over_an_mdplab_class_keeps_its_id():
    gymnasium.register("mine/Maze-v3", entry_point="mdplab.gridworld:GridWorld", kwargs={"layout": "MazeGrid"})
    try:
        env = gymnasium.make("mine/Maze-v3", noise=0.0).unwrapped  # Gymnasium's wrappers, asked for by the entry
        assert env.spec.id == "mine/Maze-v3" and env.spec.kwargs["noise"] == 0.0
        again = env.spec.make().unwrapped
        assert (again.spec.id, again.layout, again.noise) == ("mine/Maze-v3", "MazeGrid", 0.0)
    finally:
        del gymnasium.registry["mine/Maze-v3"]


def test_registering_again_or_reloading_changes_nothing_and_warns_of_nothing():
    before = {id: gymnasium.registry[id] for id in mdplab.registry}
    importlib.reload(sys.modules["mdplab.registry"])
    sys.modules["mdplab.registry"].register()
    assert {id: gymnasium.registry[id] for id in mdplab.registry} == before


@pytest.mark.parametrize("name", ["BookGrid-limited", "Crawler", "TabularEnv"])
def test_gymnasiums_wrappers_take_the_environments(name):
    """One-hot observations, a time limit and the episode statistics over an
    environment, under offered actions: they agree with the steps themselves."""
    env = RecordEpisodeStatistics(TimeLimit(FlattenObservation(ENVIRONMENTS[name]()), max_episode_steps=25))
    states = env.unwrapped.observation_space.n
    assert env.observation_space == gymnasium.spaces.Box(0, 1, (states,), np.int64)
    observation, info = env.reset(seed=3)
    env.action_space.seed(3)
    for _ in range(3):
        rewards = []
        while True:
            assert observation.sum() == 1 and observation[env.unwrapped._core.current] == 1
            observation, reward, terminated, truncated, info = env.step(env.action_space.sample(info["action_mask"]))
            rewards.append(reward)
            if terminated or truncated:
                break
        limit = min(25, env.unwrapped.max_steps or 25)
        assert truncated == (not terminated and len(rewards) == limit)
        assert info["episode"]["l"] == len(rewards) and info["episode"]["r"] == pytest.approx(sum(rewards))
        observation, info = env.reset()


def test_the_tabular_picture_marks_the_current_state_and_the_terminal_ones():
    env = mdplab.TabularEnv(small_tabular_mdp(), render_mode="rgb_array")
    terminal = ~env.action_masks().any(axis=1)
    cell = frames.TABLE_CELL
    for state in range(env.observation_space.n):
        image = frames.tabular_frame(env, current=state)
        assert image.shape == (2 * cell, 3 * cell, 3) and image.dtype == np.uint8  # six states, three a row
        for other in range(6):
            colour = tuple(image[(other // 3) * cell + cell // 2, (other % 3) * cell + cell // 2])
            assert colour == (frames.LOCATION if other == state else frames.WALL if terminal[other]
                              else frames.BACKGROUND), (state, other)
    observation, _ = env.reset(seed=0)
    np.testing.assert_array_equal(env.render(), frames.tabular_frame(env, current=observation))
    states = 10**4
    large = mdplab.TabularEnv(mdplab.TabularMDP([sparse.identity(states, format="csr")], np.zeros((states, 1))),
                              render_mode="rgb_array")
    large.reset(seed=0)
    assert max(large.render().shape[:2]) <= frames.TABLE_SIDE


def test_a_seeded_reset_repeats_the_crawler_whole_and_a_plain_one_keeps_the_body_where_it_stands():
    def walk(env, steps):
        env.action_space.seed(4)
        _, info = env.reset(seed=4)
        trace = [info["position"]]
        for _ in range(steps):
            _, reward, _, _, info = env.step(env.action_space.sample(info["action_mask"]))
            trace.append((reward, info["position"]))
        return trace

    crawler = mdplab.Crawler()
    first = walk(crawler, 60)
    position = crawler._core.position
    assert crawler.reset()[1]["position"] == position != first[0]
    assert walk(crawler, 60) == first == walk(mdplab.Crawler(), 60)


# ---- the batched environments against SyncVectorEnv over their single ones ----

ROWS = [["S", " ", 5], [" ", "#", -5]]
PAIRS = {
    "BookGrid": (lambda n, **kw: mdplab.VectorGridWorld("BookGrid", n, max_steps=12, **kw),
                 lambda **kw: mdplab.GridWorld("BookGrid", max_steps=12, **kw)),
    "rows": (lambda n, **kw: mdplab.VectorGridWorld(ROWS, n, noise=0.3, living_reward=-0.1, max_steps=4, **kw),
             lambda **kw: mdplab.GridWorld(ROWS, noise=0.3, living_reward=-0.1, max_steps=4, **kw)),
    "Crawler": (lambda n, **kw: mdplab.VectorCrawler(n, max_steps=7, **kw),
                lambda **kw: mdplab.Crawler(max_steps=7, **kw)),
}


def lockstep(first, second, steps, seed, check_renders=False):
    """Steps both vector environments with the same actions from
    first.action_space, asserting every output alike; returns the endings seen."""
    assert data_equivalence(first.reset(seed=seed), second.reset(seed=seed), exact=True)
    first.action_space.seed(0)
    endings = 0
    for step in range(steps):
        actions = first.action_space.sample()
        got, expected = first.step(actions), second.step(actions)
        assert data_equivalence(got, expected, exact=True), step
        endings += int(np.sum(got[2] | got[3]))
        if check_renders:
            assert data_equivalence(first.render(), second.render(), exact=True), step
    return endings


@pytest.mark.parametrize("name", sorted(PAIRS))
def test_each_vector_environment_steps_as_sync_vector_env_over_its_single_one(name):
    make_vector, make_single = PAIRS[name]
    vector, sync = make_vector(5), SyncVectorEnv([make_single] * 5)
    assert vector.metadata["autoreset_mode"] == sync.metadata["autoreset_mode"] == AutoresetMode.NEXT_STEP
    for space in ("single_observation_space", "single_action_space", "observation_space", "action_space"):
        assert getattr(vector, space) == getattr(sync, space), space
    assert lockstep(vector, sync, 150, seed=7) > 0
    assert lockstep(vector, sync, 30, seed=[3, 1, 4, 1, 5]) >= 0  # a seed per copy; seeded again mid-run


@pytest.mark.parametrize("mode", ["ansi", "rgb_array"])
@pytest.mark.parametrize("name", sorted(PAIRS))
def test_a_vector_environment_renders_each_copy_as_its_single_environment(name, mode):
    make_vector, make_single = PAIRS[name]
    vector = make_vector(3, render_mode=mode)
    sync = SyncVectorEnv([lambda: make_single(render_mode=mode)] * 3)
    lockstep(vector, sync, 12, seed=2, check_renders=True)
    assert mdplab.VectorGridWorld("BookGrid", 2).render() is None


@pytest.mark.parametrize("id", ["mdplab/BookGrid-v0", "mdplab/Crawler-v0"])
def test_make_vec_gives_the_batched_environment_which_steps_as_the_sync_one(id):
    batched = gymnasium.make_vec(id, num_envs=4, max_steps=9)
    sync = gymnasium.make_vec(id, num_envs=4, vectorization_mode="sync", max_steps=9)
    assert isinstance(batched, (mdplab.VectorGridWorld, mdplab.VectorCrawler)) and isinstance(sync, SyncVectorEnv)
    assert lockstep(batched, sync, 40, seed=11) > 0


@pytest.mark.parametrize("name", sorted(PAIRS))
def test_gymnasiums_vector_episode_statistics_agree_with_sync_vector_env(name):
    make_vector, make_single = PAIRS[name]
    vector = gymnasium.wrappers.vector.RecordEpisodeStatistics(make_vector(4))
    sync = gymnasium.wrappers.vector.RecordEpisodeStatistics(SyncVectorEnv([make_single] * 4))
    vector.reset(seed=5)
    sync.reset(seed=5)
    rng = np.random.default_rng(5)
    for _ in range(60):
        actions = rng.integers(0, vector.single_action_space.n, 4)
        *_, info = vector.step(actions)
        *_, expected = sync.step(actions)
        assert ("episode" in info) == ("episode" in expected)
        if "episode" in info:
            for key in ("r", "l"):
                np.testing.assert_array_equal(info["episode"][key], expected["episode"][key])
            np.testing.assert_array_equal(info["_episode"], expected["_episode"])
    assert vector.episode_count == sync.episode_count > 0


@pytest.mark.parametrize("actions, dtype", [(np.array([3.9, 0, 0]), "float64"), (np.array([True, False, True]), "bool"),
                                            ([0.0, 1.0, 2.0], "float64")])
def test_a_vector_environment_refuses_actions_that_are_not_integers(actions, dtype):
    vector = mdplab.VectorGridWorld("BookGrid", 3)
    observations, _ = vector.reset(seed=0)
    with pytest.raises(ValueError, match=f"integers, not an array of {dtype}"):
        vector.step(actions)
    assert vector._core.states.tolist() == observations.tolist()
    for integers in (np.array([1, 2, 3], dtype=np.int32), [1, 2, 3], np.array([0, 4, 1], dtype=np.uint8)):
        vector.step(integers)


def test_get_attr_call_and_set_attr_reach_the_single_environment_the_copies_share():
    vector = mdplab.VectorGridWorld("BookGrid", 3, max_steps=50)
    assert vector.get_attr("noise") == (0.2,) * 3 and vector.get_attr("layout") == ("BookGrid",) * 3
    assert vector.call("state_of", 1) == ((0, 0),) * 3 and vector.call("actions")[0] == mdplab.GridWorld().actions
    vector.reset(seed=0)
    vector.set_attr("noise", [0.0] * 3)  # no slip: north from the start goes north, every copy alike
    observations, *_ = vector.step(np.zeros(3, dtype=np.int64))
    assert [vector._single.state_of(s) for s in observations] == [(0, 1)] * 3
    vector.set_attr("max_steps", 2)
    *_, truncated, _ = vector.step(np.zeros(3, dtype=np.int64))
    assert truncated.all()
    with pytest.raises(AttributeError, match="noise"):
        vector.set_attr("layout", "MazeGrid")
    with pytest.raises(ValueError, match="one value for all"):
        vector.set_attr("noise", [0.0, 0.1, 0.0])
    with pytest.raises(ValueError, match="noise"):
        vector.set_attr("noise", 2.0)
    assert vector.noise == 0.0


def test_the_gymnasium_example_learns_the_way_to_the_plus_one_exit_the_same_every_run(capsys):
    path = pathlib.Path(__file__).resolve().parents[2] / "examples" / "gymnasium_agent.py"
    spec = importlib.util.spec_from_file_location("gymnasium_agent", path)
    example = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(example)
    example.main()
    first = capsys.readouterr().out
    example.main()
    assert capsys.readouterr().out == first
    lines = first.splitlines()
    assert len(lines) == 2 and all("the greedy policy exits with +1" in line for line in lines), first
