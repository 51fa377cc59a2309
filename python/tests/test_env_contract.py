"""The environment contract, on every environment: reset(seed=, options=) ->
(obs, info); step(a) -> (obs, reward, terminated, truncated, info); spaces
with n, sample(), contains() and seed(); determinism under a seed."""
import numpy as np
import pytest

import mdplab


def rollout(env, seed, episodes=3):
    """Every (obs, reward, terminated, truncated) of a few episodes, actions
    drawn from the action space among the offered ones (episodes of at most
    200 steps)."""
    trace = []
    observation, info = env.reset(seed=seed)
    env.action_space.seed(seed)
    for episode in range(episodes):
        if episode:
            observation, info = env.reset()
        trace.append(("reset", observation))
        for _ in range(200):
            action = env.action_space.sample(mask=info["action_mask"])
            observation, reward, terminated, truncated, info = env.step(action)
            trace.append((int(action), observation, reward, terminated, truncated))
            if terminated or truncated:
                break
    return trace


def test_reset_and_step_return_the_contract_shapes_and_types(make_env):
    env = make_env()
    observation, info = env.reset(seed=11, options=None)
    assert isinstance(observation, int) and env.observation_space.contains(observation)
    assert isinstance(info, dict)
    mask = info["action_mask"]
    assert mask.dtype == np.int8 and mask.shape == (env.action_space.n,) and mask.any()
    result = env.step(env.action_space.sample(mask=mask))
    assert len(result) == 5
    observation, reward, terminated, truncated, info = result
    assert isinstance(observation, int) and observation in env.observation_space
    assert isinstance(reward, float)
    assert type(terminated) is bool and type(truncated) is bool
    assert isinstance(info, dict) and info["action_mask"].shape == (env.action_space.n,)


def test_spaces_offer_n_sample_contains_and_seed(make_env):
    env = make_env()
    for space in (env.observation_space, env.action_space):
        assert isinstance(space, mdplab.Discrete) and space.n > 0
        assert all(space.contains(space.sample()) for _ in range(50))
        for outside in (-1, space.n, 0.0, "0", True, None, np.array([0])):
            assert not space.contains(outside), outside
        assert space.contains(np.int64(space.n - 1)) and space.contains(np.array(0))
        space.seed(5)
        first = [space.sample() for _ in range(20)]
        space.seed(5)
        assert [space.sample() for _ in range(20)] == first
    only = np.zeros(env.action_space.n, dtype=np.int8)
    only[-1] = 1
    assert {env.action_space.sample(mask=only) for _ in range(20)} == {env.action_space.n - 1}
    with pytest.raises(ValueError):
        env.action_space.sample(mask=np.ones(env.action_space.n, dtype=np.float64))


def test_an_episode_ends_terminated_at_the_terminal_state_or_truncated_at_the_limit(make_env):
    env = make_env()
    trace = rollout(env, seed=3, episodes=5)
    steps = 0
    for entry in trace:
        if entry[0] == "reset":
            steps = 0
            continue
        steps += 1
        _, observation, _, terminated, truncated = entry
        assert not (terminated and truncated)
        if isinstance(env, mdplab.GridWorld):
            assert terminated == (observation == env.index_of(mdplab.TERMINAL_STATE))
        elif isinstance(env, mdplab.TabularEnv):
            assert terminated == (not env.action_masks()[observation].any())
        else:
            assert not terminated
        assert truncated == (not terminated and env.max_steps is not None and steps == env.max_steps)
    if trace[-1][3] or trace[-1][4]:  # the last episode ended (not cut by the rollout's 200 steps)
        with pytest.raises(RuntimeError):
            env.step(0)


def test_the_same_seed_gives_the_same_trajectories_and_another_seed_others(make_env):
    first, second = make_env(), make_env()
    assert rollout(first, seed=42) == rollout(second, seed=42)
    if isinstance(first, mdplab.GridWorld):  # the crawler draws nothing: only the actions differ
        assert rollout(first, seed=42) != rollout(first, seed=43)


def test_two_environments_stepped_in_turn_do_not_share_a_generator(make_env):
    alone = rollout(make_env(), seed=9, episodes=1)
    envs = [make_env(), make_env()]
    traces, infos, running = [], [], [True, True]
    for env in envs:
        observation, info = env.reset(seed=9)
        env.action_space.seed(9)
        traces.append([("reset", observation)])
        infos.append(info)
    while any(running):  # one step each in turn
        for k, env in enumerate(envs):
            if not running[k]:
                continue
            action = env.action_space.sample(mask=infos[k]["action_mask"])
            observation, reward, terminated, truncated, infos[k] = env.step(action)
            traces[k].append((int(action), observation, reward, terminated, truncated))
            running[k] = not (terminated or truncated) and len(traces[k]) <= 200
    assert traces[0] == alone[: len(traces[0])] and traces[1] == alone[: len(traces[1])]
    assert len(traces[0]) == len(traces[1])


def test_no_step_before_reset_and_actions_outside_the_space_refused(make_env):
    env = make_env()
    with pytest.raises(RuntimeError):
        env.step(0)
    env.reset(seed=1)
    for action in (-1, env.action_space.n, 1.5, True, "0", np.array([0])):
        with pytest.raises(ValueError):
            env.step(action)


def test_state_indices_and_cells_map_both_ways(make_env):
    env = make_env()
    for index in range(env.observation_space.n):
        assert env.index_of(env.state_of(index)) == index
    with pytest.raises(IndexError):
        env.state_of(env.observation_space.n)


def test_render_gives_the_text_table_in_ansi_mode_only():
    env = mdplab.GridWorld("BookGrid", render_mode="ansi")
    env.reset(seed=0)
    table = env.render()
    assert isinstance(table, str) and "S" in table and "#####" in table and "*" in table
    quiet = mdplab.GridWorld("BookGrid")
    quiet.reset(seed=0)
    assert quiet.render() is None
    crawler = mdplab.Crawler(render_mode="ansi")
    crawler.reset(seed=0)
    assert crawler.render().startswith("arm 4, hand 6")
    with pytest.raises(ValueError):
        mdplab.GridWorld("BookGrid", render_mode="human")
    env.close()


def test_layouts_are_checked():
    with pytest.raises(ValueError, match="unknown layout"):
        mdplab.GridWorld("NoSuchGrid")
    with pytest.raises(ValueError):
        mdplab.GridWorld([["S", "x"]])
    with pytest.raises(ValueError):
        mdplab.GridWorld([["S", 1], [" "]])
    with pytest.raises(IndexError):
        mdplab.GridWorld("BookGrid").index_of((1, 1))  # the wall
    with pytest.raises(ValueError, match="living reward"):
        mdplab.GridWorld("BookGrid", living_reward=1e308)  # would overflow the values
    for noise in (1.5, -0.1, float("nan")):
        with pytest.raises(ValueError, match="noise"):
            mdplab.GridWorld("BookGrid", noise=noise)


def mask_rows_seen(env, steps=150, seed=3):
    """Each (observation, info mask) met over steps of actions drawn over the whole action space."""
    rng = np.random.default_rng(seed)
    observation, info = env.reset(seed=seed)
    seen = [(observation, info["action_mask"])]
    for _ in range(steps):
        observation, _, terminated, truncated, info = env.step(int(rng.integers(env.action_space.n)))
        seen.append((observation, info["action_mask"]))
        if terminated or truncated:
            observation, info = env.reset()
            seen.append((observation, info["action_mask"]))
    return seen


def many_action_env():
    """Twelve actions, each state offering its own random few, states with like rows apart."""
    rng = np.random.default_rng(8)
    states, actions = 30, 12
    offered = rng.uniform(size=(states, actions)) < 0.4
    offered[np.arange(states), rng.integers(actions, size=states)] = True
    offered[20:] = offered[:10]
    p = rng.uniform(size=(actions, states, states)) * offered.T[:, :, None]
    p /= np.maximum(p.sum(axis=2, keepdims=True), 1e-300)
    return mdplab.TabularEnv(mdplab.TabularMDP(p, rng.normal(size=(states, actions))), max_steps=25)


@pytest.mark.parametrize("make", [lambda: mdplab.GridWorld("MazeGrid"), lambda: mdplab.Crawler(max_steps=40),
                                  many_action_env], ids=["MazeGrid", "Crawler", "twelve-actions"])
def test_the_info_mask_is_a_read_only_view_of_the_states_row(make):
    env = make()
    masks = env.action_masks()
    for observation, mask in mask_rows_seen(env):
        np.testing.assert_array_equal(mask, masks[observation])
        assert not mask.flags.writeable and np.shares_memory(mask, masks)
