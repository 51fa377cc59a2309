"""The planners and learners: the very numbers the tilescape program prints,
one update by hand, seeds that replay, Q-tables as arrays."""
import re

import numpy as np
import pytest

import mdplab

PROGRAM_AGENTS = {"batch": "value", "cyclic": "asynchvalue", "prioritized": "priosweepvalue"}


def test_one_batch_iteration_on_bookgrid_by_hand():
    env = mdplab.GridWorld("BookGrid")
    values, policy, report = mdplab.value_iteration(env, 0.9, iterations=1)
    exits = {env.index_of((3, 2)): 1.0, env.index_of((3, 1)): -1.0}
    for index in range(env.observation_space.n):
        assert values[index] == exits.get(index, 0.0)
    assert policy[env.index_of(mdplab.TERMINAL_STATE)] == -1
    assert all(policy[index] == env.actions.index("exit") for index in exits)
    assert report.pop("seconds") >= 0
    assert report == {"kind": "batch", "iterations": 1, "sweeps": 1, "backups": env.observation_space.n,
                      "residual": 1.0, "largest_change": 1.0, "converged": False}


@pytest.mark.parametrize("kind", mdplab.KINDS)
@pytest.mark.parametrize("layout", mdplab.LAYOUTS)
def test_values_print_exactly_as_the_program_prints_them(tilescape, layout, kind):
    iterations, discount, noise, living = (7, 0.9, 0.2, 0.0) if layout != "DiscountGrid" else (40, 0.85, 0.1, -0.2)
    env = mdplab.GridWorld(layout, noise=noise, living_reward=living)
    values, policy, _ = mdplab.value_iteration(env, discount, iterations=iterations, kind=kind)
    printed = tilescape("-t", "-q", "-k", 0, "-g", layout, "-a", PROGRAM_AGENTS[kind], "-i", iterations,
                        "-d", discount, "-n", noise, "-r", living)
    table = f"VALUES AFTER {iterations} ITERATIONS\n" + env.value_table(values, policy)
    assert table in printed


def test_unknown_kinds_and_environments_are_refused():
    with pytest.raises(ValueError, match="unknown kind"):
        mdplab.value_iteration(mdplab.GridWorld(), 0.9, kind="fast")
    with pytest.raises(TypeError):
        mdplab.value_iteration(mdplab.Crawler(), 0.9)
    with pytest.raises(ValueError):
        mdplab.q_learning(mdplab.Crawler(), 1, 0.1, 0.5, 0.9)  # no step limit


@pytest.mark.parametrize("call, name", [
    (lambda env: mdplab.value_iteration(env, 1.5), "discount"),
    (lambda env: mdplab.value_iteration(env, float("nan")), "discount"),
    (lambda env: mdplab.q_learning(env, 5, 2, 0.5, 0.9), "epsilon"),
    (lambda env: mdplab.q_learning(env, 5, 0.3, float("nan"), 0.9), "alpha"),
    (lambda env: mdplab.q_learning(env, 5, 0.3, 0.5, 1.5), "discount"),
    (lambda env: mdplab.QLearningAgent(env, epsilon=-1), "epsilon"),
])
def test_rates_outside_0_to_1_are_refused_by_name(call, name):
    with pytest.raises(ValueError, match=f"{name} must be between 0 and 1"):
        call(mdplab.GridWorld())


def test_a_reward_that_is_no_finite_number_is_refused():
    env = mdplab.GridWorld()
    start, _ = env.reset(seed=1)
    agent = mdplab.QLearningAgent(env, seed=1)
    for reward in (float("nan"), float("inf")):
        with pytest.raises(ValueError, match="reward must be a finite number"):
            agent.update(start, 0, start, reward)
    assert agent.value(start) == 0.0  # the table is untouched
    assert agent.act(start) >= 0


EPISODE = re.compile(r"EPISODE (\d+) COMPLETE: RETURN WAS (\S+)")
AVERAGE = re.compile(r"AVERAGE RETURNS FROM START STATE: (\S+)")


@pytest.mark.parametrize("layout, episodes, seed", [("BookGrid", 12, 7), ("CliffGrid", 5, 2026), ("MazeGrid", 3, 1)])
def test_q_learning_returns_are_the_programs_episode_by_episode(tilescape, layout, episodes, seed):
    if not tilescape.supports("--seed"):
        pytest.skip("this tilescape has no --seed option")
    printed = tilescape("-t", "-a", "q", "-g", layout, "-k", episodes, "-e", 0.3, "-l", 0.5, "-d", 0.9,
                        "--seed", seed)
    program = [value for _, value in EPISODE.findall(printed)]
    _, returns = mdplab.q_learning(mdplab.GridWorld(layout), episodes, 0.3, 0.5, 0.9, seed=seed)
    assert [repr(float(r)) for r in returns] == program


def test_q_learning_average_past_the_training_episodes_is_the_programs(tilescape):
    if not tilescape.supports("--seed"):
        pytest.skip("this tilescape has no --seed option")
    printed = tilescape("-t", "-q", "-a", "q", "-g", "BridgeGrid", "-k", 130, "-e", 0.6, "-l", 0.3, "-d", 0.8,
                        "-r", -0.5, "--seed", 99)
    _, returns = mdplab.q_learning(mdplab.GridWorld("BridgeGrid", living_reward=-0.5), 130, 0.6, 0.3, 0.8, seed=99)
    # The program adds the returns one after another, as Python's sum does
    # (NumPy's sum adds pairwise and may differ in the last digit).
    assert AVERAGE.search(printed).group(1) == repr(sum(returns.tolist()) / 130)


def test_q_learning_replays_from_a_seed_or_from_the_environments_generator():
    env = mdplab.GridWorld("BookGrid")
    q, returns = mdplab.q_learning(env, 50, 0.3, 0.5, 0.9, seed=17)
    q_again, returns_again = mdplab.q_learning(env, 50, 0.3, 0.5, 0.9, seed=17)
    np.testing.assert_array_equal(q, q_again)
    np.testing.assert_array_equal(returns, returns_again)
    env.reset(seed=17)
    q_env, returns_env = mdplab.q_learning(env, 50, 0.3, 0.5, 0.9)
    np.testing.assert_array_equal(q_env, q)
    np.testing.assert_array_equal(returns_env, returns)
    assert returns.shape == (50,) and returns.dtype == np.float64


def test_the_q_table_has_a_value_for_offered_actions_and_nan_elsewhere():
    env = mdplab.GridWorld("DiscountGrid")
    q, _ = mdplab.q_learning(env, 30, 0.5, 0.5, 0.9, seed=3)
    assert q.shape == (env.observation_space.n, env.action_space.n)
    np.testing.assert_array_equal(~np.isnan(q), env.action_masks() == 1)


def test_one_update_by_hand_then_a_second():
    env = mdplab.GridWorld("BookGrid")
    agent = mdplab.QLearningAgent(env, epsilon=0.0, alpha=0.5, discount=0.9, seed=1)
    plus, terminal, exit_ = env.index_of((3, 2)), env.index_of(mdplab.TERMINAL_STATE), env.actions.index("exit")
    agent.update(plus, exit_, terminal, 1.0)
    assert agent.q_values()[plus, exit_] == 0.5
    agent.update(plus, exit_, terminal, 1.0)
    assert agent.q_values()[plus, exit_] == 0.75
    # The cell west of the exit now sees 0.75 beyond it: 0.5 * (0 + 0.9 * 0.75).
    west_of_plus, east = env.index_of((2, 2)), env.actions.index("east")
    agent.update(west_of_plus, east, plus, 0.0)
    assert agent.q_values()[west_of_plus, east] == pytest.approx(0.3375, abs=0)
    assert agent.policy(west_of_plus) == east and agent.value(west_of_plus) == agent.q_values()[west_of_plus, east]


@pytest.mark.parametrize("make_env", [lambda: mdplab.GridWorld("BookGrid", max_steps=100),
                                      lambda: mdplab.Crawler(max_steps=100)])
def test_a_python_loop_with_the_agent_learns_and_replays_from_its_seed(make_env):
    def train(seed):
        env = make_env()
        agent = mdplab.QLearningAgent(env, epsilon=0.3, alpha=0.5, discount=0.9, seed=seed)
        totals = []
        observation, info = env.reset(seed=seed)
        for _ in range(20):
            agent.start_episode()
            total, done = 0.0, False
            while not done:
                action = agent.act(observation)
                assert info["action_mask"][action] == 1
                after, reward, terminated, truncated, info = env.step(action)
                agent.update(observation, action, after, reward)
                total += reward
                observation, done = after, terminated or truncated
            agent.stop_episode()
            totals.append(total)
            observation, info = env.reset()
        return totals, agent.q_values()

    totals, q = train(4)
    totals_again, q_again = train(4)
    assert totals == totals_again
    np.testing.assert_array_equal(q, q_again)
    assert np.nanmax(np.abs(q)) > 0


def test_crawler_q_learning_learns_to_move_right():
    env = mdplab.Crawler(max_steps=500)
    q, returns = mdplab.q_learning(env, 40, 0.5, 0.5, 0.9, seed=8, train=30)
    assert q.shape == (117, 4) and returns.shape == (40,)
    # After training (epsilon and alpha 0), the greedy walk goes forward.
    observation, info = env.reset(seed=0)
    start = info["position"]
    for _ in range(200):
        row = np.where(info["action_mask"] == 1, q[observation], -np.inf)
        observation, _, _, _, info = env.step(int(np.argmax(row)))
    assert info["position"] > start


@pytest.mark.parametrize("kind", ["batch", "cyclic"])
@pytest.mark.parametrize("layout", ["BookGrid", "DiscountGrid", "MazeGrid"])
def test_a_tolerance_stops_at_the_first_sweep_that_changes_no_value_by_more(layout, kind):
    env = mdplab.GridWorld(layout)
    values, policy, report = mdplab.value_iteration(env, 0.9, tolerance=1e-6, kind=kind, stopping="change")
    assert report["converged"] and report["largest_change"] <= 1e-6
    same, same_policy, _ = mdplab.value_iteration(env, 0.9, iterations=report["iterations"], kind=kind)
    np.testing.assert_array_equal(values, same)
    np.testing.assert_array_equal(policy, same_policy)
    sweep = 1 if kind == "batch" else env.observation_space.n
    _, _, short = mdplab.value_iteration(env, 0.9, iterations=report["iterations"] - sweep, tolerance=1e-6, kind=kind,
                                         stopping="change")
    assert not short["converged"] and short["largest_change"] > 1e-6


REPORT_KEYS = {"kind", "iterations", "sweeps", "backups", "residual", "largest_change", "converged", "seconds"}


@pytest.mark.parametrize("kind", mdplab.KINDS)
@pytest.mark.parametrize("tolerance", [None, 1e-6])
def test_every_kind_reports_the_same_keys_with_a_change_only_where_it_measures_one(kind, tolerance):
    env = mdplab.GridWorld("MazeGrid")
    _, _, report = mdplab.value_iteration(env, 0.9, tolerance=tolerance, kind=kind, stopping="change")
    assert set(report) == REPORT_KEYS
    assert report["kind"] == kind
    if kind == "prioritized":
        assert report["largest_change"] is None
    else:
        assert report["largest_change"] == report["residual"]
    if tolerance is not None:
        assert report["converged"] and report["residual"] <= tolerance


def test_a_tolerance_without_a_sweep_reports_an_unbounded_change():
    _, _, report = mdplab.value_iteration(mdplab.GridWorld(), 0.9, iterations=0, tolerance=1e-6, stopping="change")
    assert not report["converged"] and report["largest_change"] == float("inf")


def test_prioritized_sweeping_to_a_tolerance_prints_as_the_program_run_to_its_end(tilescape):
    env = mdplab.GridWorld("MazeGrid")
    values, policy, report = mdplab.value_iteration(env, 0.9, tolerance=1e-5, kind="prioritized")
    assert report["converged"]
    printed = tilescape("-t", "-q", "-k", 0, "-g", "MazeGrid", "-a", "priosweepvalue", "-i", 1_000_000)
    assert env.value_table(values, policy) in printed


def random_board(seed, side=9):
    """A square of open cells, walls and exits of both signs, the start top left."""
    rng = np.random.default_rng(seed)
    kinds = rng.integers(5, size=(side, side))
    rewards = rng.integers(-3, 4, size=(side, side))
    rows = [[" " if kind < 3 else "#" if kind == 3 else int(reward) for kind, reward in zip(*row)]
            for row in zip(kinds, rewards)]
    rows[0][0] = "S"
    return rows


@pytest.mark.parametrize("noise, living_reward", [(0.2, 0.0), (0.0, -0.1), (0.5, 0.3)])
@pytest.mark.parametrize("seed", range(4))
def test_the_batch_policy_is_the_agents_greedy_policy_ties_and_all(seed, noise, living_reward):
    """Batch planning without a tolerance reads its policy from the numbered
    step tables; with a tolerance of 0 the agent's own greedy choice is taken
    after the same sweeps. Zero rewards leave many ties, which the first
    action offered wins."""
    env = mdplab.GridWorld(random_board(seed), noise=noise, living_reward=living_reward)
    for iterations in (0, 1, 5):
        fast = mdplab.value_iteration(env, 0.9, iterations=iterations)
        agent = mdplab.value_iteration(env, 0.9, iterations=iterations, tolerance=0.0)
        np.testing.assert_array_equal(fast[0], agent[0])
        np.testing.assert_array_equal(fast[1], agent[1])
