"""The learners beside Q-learning from Python: the very returns tilescape
prints for each, the settings that make one learner another, each running on
the grid world, the crawler and tabular models, step by step as in one call."""
import copy
import pickle
import re

import numpy as np
import pytest

import mdplab

EPISODE = re.compile(r"EPISODE (\d+) (?:COMPLETE|TRUNCATED AFTER \d+ STEPS): RETURN WAS (\S+)")

LEARNERS = {
    "sarsa": (mdplab.sarsa, mdplab.SarsaAgent),
    "expectedsarsa": (mdplab.expected_sarsa, mdplab.ExpectedSarsaAgent),
    "doubleq": (mdplab.double_q_learning, mdplab.DoubleQLearningAgent),
    "sarsalambda": (mdplab.sarsa_lambda, mdplab.SarsaLambdaAgent),
    "montecarlo": (mdplab.monte_carlo, mdplab.MonteCarloAgent),
    "dynaq": (mdplab.dyna_q, mdplab.DynaQAgent),
}


@pytest.mark.parametrize("name", LEARNERS)
@pytest.mark.parametrize("layout, episodes, seed", [("CliffGrid", 8, 3), ("MazeGrid", 3, 11)])
def test_each_learners_returns_are_the_programs_episode_by_episode(tilescape, name, layout, episodes, seed):
    printed = tilescape("-t", "-a", name, "-g", layout, "-k", episodes, "-e", 0.3, "-l", 0.5, "-d", 0.9,
                        "--seed", seed, "--lambda", 0.8, "--planning-steps", 4)
    program = [value for _, value in EPISODE.findall(printed)]
    learn = LEARNERS[name][0]
    settings = {"sarsalambda": {"lambda_": 0.8}, "dynaq": {"planning_steps": 4}}.get(name, {})
    _, returns = learn(mdplab.GridWorld(layout), episodes, 0.3, 0.5, 0.9, seed=seed, **settings)
    assert [repr(float(r)) for r in returns] == program


def tabular_chain():
    """Three states in a row; action 0 steps right (reward 1 into the last), 1 stays; the last ends the episode."""
    p = np.zeros((2, 3, 3))
    r = np.zeros((2, 3, 3))
    for s in range(2):
        p[0, s, s + 1] = 1.0
        p[1, s, s] = 1.0
    r[0, 1, 2] = 1.0
    return mdplab.TabularEnv(mdplab.TabularMDP(p, r), max_steps=50)


@pytest.mark.parametrize("make_env", [lambda: mdplab.GridWorld("CliffGrid", noise=0.0, max_steps=200),
                                      lambda: mdplab.Crawler(max_steps=60), tabular_chain])
def test_settings_that_make_one_learner_another_give_its_run_exactly(make_env):
    env = make_env()
    q_sarsa, r_sarsa = mdplab.sarsa(env, 30, 0.2, 0.5, 0.9, seed=5)
    q_zero, r_zero = mdplab.sarsa_lambda(env, 30, 0.2, 0.5, 0.9, seed=5, lambda_=0.0)
    np.testing.assert_array_equal(r_zero, r_sarsa)
    np.testing.assert_array_equal(q_zero, q_sarsa)
    q_q, r_q = mdplab.q_learning(env, 30, 0.2, 0.5, 0.9, seed=5)
    q_dyna, r_dyna = mdplab.dyna_q(env, 30, 0.2, 0.5, 0.9, seed=5, planning_steps=0)
    np.testing.assert_array_equal(r_dyna, r_q)
    np.testing.assert_array_equal(q_dyna, q_q)


@pytest.mark.parametrize("name", LEARNERS)
@pytest.mark.parametrize("make_env", [lambda: mdplab.GridWorld("BookGrid"), lambda: mdplab.Crawler(max_steps=50),
                                      tabular_chain])
def test_each_learner_learns_on_every_environment_and_replays_from_its_seed(name, make_env):
    learn = LEARNERS[name][0]
    q, returns = learn(make_env(), 40, 0.3, 0.5, 0.9, seed=2, train=40)
    q_again, returns_again = learn(make_env(), 40, 0.3, 0.5, 0.9, seed=2, train=40)
    np.testing.assert_array_equal(returns, returns_again)
    np.testing.assert_array_equal(q, q_again)
    assert returns.shape == (40,)
    assert np.nanmax(np.abs(q)) > 0  # something was learnt


def test_the_chain_is_learnt_by_every_learner():
    for name, (learn, _) in LEARNERS.items():
        q, _ = learn(tabular_chain(), 200, 0.2, 0.5, 0.9, seed=1, train=200)
        assert np.argmax(q[0]) == 0 and np.argmax(q[1]) == 0, name  # step right, towards the reward
        assert q[1, 0] == pytest.approx(1.0, abs=0.1), name


def loop(agent, env, episodes, seed):
    """Episodes of a Python loop over env.step: each one's undiscounted return, and the Q-table."""
    totals = []
    observation, _ = env.reset(seed=seed)
    for _ in range(episodes):
        agent.start_episode()
        total, done = 0.0, False
        while not done:
            action = agent.act(observation)
            after, reward, terminated, truncated, _ = env.step(action)
            agent.update(observation, action, after, reward)
            total += reward
            observation, done = after, terminated or truncated
        agent.stop_episode()
        totals.append(total)
        observation, _ = env.reset()
    return totals, agent.q_values()


def cliff():
    return mdplab.GridWorld("CliffGrid", noise=0.0, max_steps=300)


@pytest.mark.parametrize("name", LEARNERS)
def test_a_step_by_step_agent_learns_and_replays_from_its_seed(name):
    agent_class = LEARNERS[name][1]
    totals, q = loop(agent_class(cliff(), epsilon=0.2, seed=9), cliff(), 15, 9)
    totals_again, q_again = loop(agent_class(cliff(), epsilon=0.2, seed=9), cliff(), 15, 9)
    assert totals == totals_again
    np.testing.assert_array_equal(q, q_again)
    assert np.nanmax(np.abs(q)) > 0


def test_step_by_step_settings_that_make_one_learner_another_give_its_run():
    for other, same in ((mdplab.SarsaLambdaAgent(cliff(), epsilon=0.2, seed=4, lambda_=0.0),
                         mdplab.SarsaAgent(cliff(), epsilon=0.2, seed=4)),
                        (mdplab.DynaQAgent(cliff(), epsilon=0.2, seed=4, planning_steps=0),
                         mdplab.QLearningAgent(cliff(), epsilon=0.2, seed=4))):
        totals, q = loop(other, cliff(), 15, 4)
        expected_totals, expected_q = loop(same, cliff(), 15, 4)
        assert totals == expected_totals
        np.testing.assert_array_equal(q, expected_q)


def test_a_sarsa_agent_takes_the_action_its_update_learnt_from():
    env = mdplab.GridWorld("BookGrid", noise=0.0)
    start, _ = env.reset(seed=0)
    east = env.actions.index("east")
    after, _, _, _, info = env.step(east)
    end = env.index_of(mdplab.TERMINAL_STATE)
    agent = mdplab.SarsaAgent(env, epsilon=1.0, alpha=1.0, discount=0.5, seed=3)
    legal = np.flatnonzero(info["action_mask"])
    for a in legal:  # distinct values, so that the target tells which action was learnt from
        agent.update(after, int(a), end, float(a + 1))
    taken_actions = set()
    for _ in range(12):
        agent.update(start, east, after, 0.0)
        taken = agent.act(after)
        taken_actions.add(taken)
        assert agent.q_values()[start, east] == 0.5 * (taken + 1)
    assert len(taken_actions) > 1  # uniform choices: more than one action was learnt from


AGENT_CLASSES = [mdplab.QLearningAgent] + [agent_class for _, agent_class in LEARNERS.values()]


@pytest.mark.parametrize("agent_class", AGENT_CLASSES)
@pytest.mark.parametrize("make_env", [cliff, lambda: mdplab.Crawler(max_steps=40), tabular_chain])
@pytest.mark.parametrize("duplicate", [copy.deepcopy, lambda agent: pickle.loads(pickle.dumps(agent))])
def test_a_copied_or_pickled_agent_continues_exactly_as_the_original(agent_class, make_env, duplicate):
    agent = agent_class(make_env(), epsilon=0.3, seed=12, train=8)
    loop(agent, make_env(), 5, 12)
    # Mid-episode: SARSA's next choice, the traces, Monte Carlo's steps are under way.
    env = make_env()
    observation, _ = env.reset(seed=3)
    agent.start_episode()
    done = False
    for _ in range(3):
        action = agent.act(observation)
        after, reward, terminated, truncated, _ = env.step(action)
        agent.update(observation, action, after, reward)
        observation, done = after, terminated or truncated
        if done:
            break
    copied = duplicate(agent)
    assert type(copied) is type(agent)
    np.testing.assert_array_equal(copied.q_values(), agent.q_values())
    if not done:  # the copy acts and learns as the original does from here
        action = agent.act(observation)
        assert copied.act(observation) == action
        after, reward, _, _, _ = env.step(action)
        agent.update(observation, action, after, reward)
        copied.update(observation, action, after, reward)
    agent.stop_episode()
    copied.stop_episode()
    continued = loop(agent, make_env(), 6, 21)
    continued_copy = loop(copied, make_env(), 6, 21)
    assert continued[0] == continued_copy[0]
    np.testing.assert_array_equal(continued[1], continued_copy[1])


def _damaged(state, where, value):
    """A learner's exported state with one part replaced: ("rate", k) the
    k-th counter, ("q", _) the first Q-value, ("outcomes", _) the outcomes of
    Dyna-Q's first model entry."""
    table, generator, counters, extras = state
    part, k = where
    if part == "rate":
        counters = counters[:k] + (value,) + counters[k + 1:]
    elif part == "q":
        table = [(table[0][0], value)] + table[1:]
    else:
        entries = list(extras[0])
        entries[0] = (entries[0][0], value)
        extras = (entries,) + tuple(extras[1:])
    return table, generator, counters, extras


@pytest.mark.parametrize("where, value, message", [
    (("rate", 4), 7.0, "epsilon must be between 0 and 1"),
    (("rate", 5), float("nan"), "alpha must be between 0 and 1"),
    (("rate", 6), 1e300, "discount must be between 0 and 1"),
    (("q", 0), float("nan"), "not a finite number"),
    (("outcomes", 0), [], "no outcomes"),
])
def test_a_restore_out_of_range_is_refused(where, value, message):
    env = mdplab.GridWorld("BookGrid")
    agent = mdplab.DynaQAgent(env, seed=1, planning_steps=2)
    loop(agent, mdplab.GridWorld("BookGrid"), 2, 3)
    state = _damaged(agent._learner.export_state(), where, value)
    fresh = mdplab.DynaQAgent(env, seed=1, planning_steps=2)
    with pytest.raises(ValueError, match=message):
        fresh._learner.import_state(state)


@pytest.mark.parametrize("run", [
    lambda seed: mdplab.q_learning(mdplab.GridWorld("BookGrid"), 1, 0.3, 0.5, 0.9, seed=seed),
    lambda seed: mdplab.monte_carlo(mdplab.Crawler(max_steps=5), 1, 0.3, 0.5, 0.9, seed=seed),
    lambda seed: mdplab.SarsaAgent(mdplab.GridWorld("BookGrid"), seed=seed),
    lambda seed: mdplab.q_learning(mdplab.TabularEnv(mdplab.TabularMDP(np.full((1, 2, 2), 0.5), np.zeros((2, 1))),
                                                     max_steps=3), 1, 0.3, 0.5, 0.9, seed=seed),
])
@pytest.mark.parametrize("seed", [2**32, -1])
def test_a_learners_seed_outside_32_bits_is_refused_naming_the_range(run, seed):
    with pytest.raises(ValueError, match=r"from 0 to 2\*\*32 - 1"):
        run(seed)
