"""The environment contract as one table: every check on every environment,
the single ones (each grid world, rows, the crawler, a tabular model) and
the batched ones. A check names what it holds the environment to."""
import copy
import pickle

import numpy as np
import pytest

import mdplab
from conftest import ENVIRONMENTS, small_tabular_mdp

VECTORS = {
    "VectorGridWorld": lambda: mdplab.VectorGridWorld("BookGrid", 4, max_steps=6),
    "VectorGridWorld-rows": lambda: mdplab.VectorGridWorld([["S", " ", 5], [" ", "#", -5]], 3, noise=0.3,
                                                          living_reward=-0.1),
    "VectorCrawler": lambda: mdplab.VectorCrawler(3, max_steps=40),
}
CASES = {**ENVIRONMENTS, **VECTORS}


def is_vector(env):
    return hasattr(env, "num_envs")


def actions_for(env, rng):
    """One step's actions drawn over the whole action space (offered or not)."""
    if is_vector(env):
        return rng.integers(0, env.single_action_space.n, env.num_envs)
    return int(rng.integers(env.action_space.n))


def drive(env, steps, seed=0):
    """(observation, reward, terminated, truncated) of every step under
    actions drawn from `seed`, the single environments reset when they end."""
    rng = np.random.default_rng(seed)
    trace = []
    for _ in range(steps):
        observation, reward, terminated, truncated, info = env.step(actions_for(env, rng))
        if is_vector(env):
            trace.append((observation.tolist(), reward.tolist(), terminated.tolist(), truncated.tolist(),
                          info["action_mask"].tolist()))
            continue
        trace.append((observation, reward, terminated, truncated, info["action_mask"].tolist(), info.get("position")))
        if terminated or truncated:
            trace.append(("reset", env.reset()[0]))
    return trace


def check_metadata_names_render_modes_and_fps(env):
    assert isinstance(env.metadata["render_fps"], int) and env.metadata["render_fps"] > 0
    assert isinstance(env.metadata["render_modes"], list)


def check_with_closes_the_environment(env):
    closed = []
    env.close = lambda: closed.append(True)
    with env as inside:
        assert inside is env
    assert closed == [True]


def check_copies_and_pickles_continue_identically(env):
    env.reset(seed=17)
    drive(env, 9, seed=1)  # mid-episode, some episodes over
    copies = [copy.deepcopy(env), pickle.loads(pickle.dumps(env))]
    expected = drive(env, 40, seed=2)
    for twin in copies:
        assert type(twin) is type(env)
        assert drive(twin, 40, seed=2) == expected


def check_reset_seed_leaves_a_seeded_action_space_alone(env):
    space = env.single_action_space if is_vector(env) else env.action_space
    space.seed(7)
    first = [space.sample() for _ in range(5)]
    env.reset(seed=3)
    later = [space.sample() for _ in range(5)]
    reference = type(space)(space.n, seed=7)
    assert first + later == [reference.sample() for _ in range(10)]


def check_the_same_seed_replays_the_same_steps(env):
    """Two like environments (the crawler's body keeps its place over resets,
    so not one environment twice), stepped apart after the same seed."""
    twin = copy.deepcopy(env)
    env.reset(seed=5)
    first = drive(env, 60, seed=3)
    env.reset(seed=6)
    drive(env, 10, seed=3)
    twin.reset(seed=5)
    assert drive(twin, 60, seed=3) == first


def check_a_not_offered_action_stays_and_takes_a_step(env):
    """Every state met is tried with each action it does not offer: the
    observation stays, the reward is the environment's no-op reward."""
    noop = getattr(env, "living_reward", 0.0)
    rng = np.random.default_rng(4)
    observation, info = env.reset(seed=2)
    tried = 0
    ended = np.zeros(env.num_envs, bool) if is_vector(env) else False
    for _ in range(300):
        masks = info["action_mask"]
        if is_vector(env):  # a copy that ended last step is reset by this one, its action ignored
            refused = [np.flatnonzero(mask == 0) for mask in masks]
            actions = np.array([r[0] if r.size else rng.integers(len(mask)) for r, mask in zip(refused, masks)])
            after, reward, terminated, truncated, info = env.step(actions)
            for i, r in enumerate(refused):
                if r.size and not ended[i]:
                    assert after[i] == observation[i] and reward[i] == noop and not terminated[i]
                    tried += 1
            ended = terminated | truncated
            observation = after
            continue
        refused = np.flatnonzero(masks == 0)
        if refused.size == 0:
            action = int(rng.integers(env.action_space.n))
        else:
            action = int(rng.choice(refused))
        after, reward, terminated, truncated, info = env.step(action)
        if refused.size:
            assert after == observation and reward == noop and not terminated
            tried += 1
        observation = after
        if terminated or truncated:
            observation, info = env.reset()
    assert tried > 0


CHECKS = [check_metadata_names_render_modes_and_fps, check_with_closes_the_environment,
          check_copies_and_pickles_continue_identically, check_reset_seed_leaves_a_seeded_action_space_alone,
          check_the_same_seed_replays_the_same_steps, check_a_not_offered_action_stays_and_takes_a_step]


@pytest.mark.parametrize("check", CHECKS, ids=lambda check: check.__name__[len("check_"):])
@pytest.mark.parametrize("name", sorted(CASES))
def test_contract(name, check):
    check(CASES[name]())


@pytest.mark.parametrize("name", sorted(ENVIRONMENTS))
def test_a_refused_action_raises_and_changes_nothing(name):
    env = ENVIRONMENTS[name]()
    env.illegal_actions = "raise"
    env._core.refuses_illegal_actions = True
    strict = pickle.loads(pickle.dumps(env))
    assert strict.illegal_actions == "raise"
    observation, info = strict.reset(seed=1)
    refused = np.flatnonzero(info["action_mask"] == 0)
    offered = np.flatnonzero(info["action_mask"])
    twin = copy.deepcopy(strict)
    for action in refused:
        with pytest.raises(ValueError, match="not offered"):
            strict.step(int(action))
    assert strict.step(int(offered[0]))[:4] == twin.step(int(offered[0]))[:4]


def test_illegal_actions_takes_only_stay_or_raise():
    with pytest.raises(ValueError, match="illegal_actions"):
        mdplab.GridWorld("BookGrid", illegal_actions="ignore")
    for make in (lambda mode: mdplab.GridWorld("BookGrid", illegal_actions=mode),
                 lambda mode: mdplab.Crawler(illegal_actions=mode),
                 lambda mode: mdplab.TabularEnv(small_tabular_mdp(), illegal_actions=mode)):
        assert make("raise")._core.refuses_illegal_actions and not make("stay")._core.refuses_illegal_actions


@pytest.mark.parametrize("name", sorted(ENVIRONMENTS))
def test_the_registry_entry_makes_the_environment_again(name):
    env = ENVIRONMENTS[name]()
    entry = env.spec
    assert entry.id in mdplab.registry
    again = mdplab.make(entry.id, **entry.kwargs)
    assert type(again) is type(env) and again.spec == entry
    env.reset(seed=8)
    again.reset(seed=8)
    assert drive(again, 50, seed=6) == drive(env, 50, seed=6)


def test_the_registry_lists_every_layout_and_the_crawler(tmp_path):
    assert {f"mdplab/{name}-v0" for name in [*mdplab.LAYOUTS, "Crawler", "GridWorld", "TabularEnv"]} == \
        set(mdplab.registry)
    env = mdplab.make("CliffGrid-v0", noise=0.0, living_reward=-1.0, max_steps=9)
    assert (env.layout, env.noise, env.living_reward, env.max_steps) == ("CliffGrid", 0.0, -1.0, 9)
    assert isinstance(mdplab.make("Crawler-v0"), mdplab.Crawler)
    layout = tmp_path / "tiny.txt"
    layout.write_text("S . 1\n")
    assert mdplab.make(str(layout)).observation_space.n == 4
    with pytest.raises(ValueError, match="BookGrid-v0"):
        mdplab.make("NoSuchGrid-v0")


def test_the_numbered_crawler_moves_as_the_robot_itself():
    """The crawler's step tables against the robot environment walked through
    the same offered actions: the same states, rewards and x, bit for bit."""
    env = mdplab.Crawler()
    observation, info = env.reset()
    rng = np.random.default_rng(0)
    actions, states, rewards, xs = [], [], [], []
    for _ in range(3000):
        action = int(rng.choice(np.flatnonzero(info["action_mask"])))
        observation, reward, _, _, info = env.step(action)
        actions.append(action)
        states.append(observation)
        rewards.append(reward)
        xs.append(info["position"])
    assert mdplab._mdplab.crawler_robot_walk(actions) == (states, rewards, xs)
