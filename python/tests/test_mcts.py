"""Monte Carlo tree search against value iteration on the same model: the
optimal action from the start, the chosen action's mean closing in on its
optimal Q-value, seeds that replay, the tree kept between decisions, and an
agent that plays whole episodes by search."""
import numpy as np
import pytest

import mdplab


def optimal_q(model, discount, state):
    """Value iteration's Q-values of state by action, NaN where not offered."""
    values, _, _ = mdplab.value_iteration(model, discount, tolerance=1e-12)
    transitions, rewards = model.transition_matrix(), model.reward_matrix()
    q = rewards[state] + discount * transitions[:, state] @ values
    q[model.action_mask[state] == 0] = np.nan
    return q


@pytest.mark.parametrize("noise, living, discount", [(0.2, 0.0, 0.9), (0.2, -0.1, 0.9), (0.0, -0.04, 0.95)])
def test_chooses_an_optimal_action_at_the_start_of_book_grid(noise, living, discount):
    env = mdplab.GridWorld("BookGrid", noise=noise, living_reward=living)
    model = env.to_tabular()
    q = optimal_q(model, discount, model.start)
    action, means, visits = mdplab.mcts(env, discount, simulations=20000, exploration=0.5, seed=1)
    assert q[action] == pytest.approx(np.nanmax(q), abs=1e-9)
    assert visits[action] == visits.max()
    offered = model.action_mask[model.start].astype(bool)
    assert np.array_equal(np.isnan(means), ~offered) and np.all(visits[~offered] == 0)
    assert visits.sum() == 20000


def test_the_chosen_actions_mean_approaches_its_optimal_q_value():
    env = mdplab.GridWorld("BookGrid", noise=0.2)
    model = env.to_tabular()
    q = optimal_q(model, 0.9, model.start)
    errors = []
    for simulations in (300, 3000, 30000):
        action, means, _ = mdplab.mcts(model, 0.9, simulations=simulations, exploration=0.5, seed=2)
        errors.append(abs(means[action] - q[action]))
    assert errors[0] > errors[1] > errors[2]


def test_a_seed_replays_a_search():
    env = mdplab.GridWorld("BridgeGrid", noise=0.2)
    first = mdplab.mcts(env, 0.9, simulations=500, seed=5)
    again = mdplab.mcts(env, 0.9, simulations=500, seed=5)
    other = mdplab.mcts(env, 0.9, simulations=500, seed=6)
    assert first[0] == again[0]
    np.testing.assert_array_equal(first[1], again[1])
    np.testing.assert_array_equal(first[2], again[2])
    assert not np.array_equal(first[1], other[1])


def test_the_agent_keeps_the_subtree_of_the_step_taken():
    env = mdplab.GridWorld("BookGrid", noise=0.2)
    agent = mdplab.MctsAgent(env, 0.9, simulations=1000, seed=3)
    state, _ = env.reset(seed=4)
    action = agent.act(state)
    state, _, terminated, _, _ = env.step(action)
    assert not terminated
    agent.observe(action, state)
    kept = agent.root_values[1].sum()
    assert kept > 0 and agent.tree_size > 0
    agent.act(state)
    assert agent.root_values[1].sum() == kept + 1000


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_the_agent_plays_the_optimal_path_of_a_world_without_noise(seed):
    env = mdplab.GridWorld("BookGrid", noise=0.0, living_reward=-0.1)
    _, policy, _ = mdplab.value_iteration(env, 0.9, tolerance=1e-12)
    state, _ = env.reset(seed=1)
    best_total, best_steps, done = 0.0, 0, False
    while not done:
        state, reward, done, _, _ = env.step(int(policy[state]))
        best_total += reward
        best_steps += 1
    agent = mdplab.MctsAgent(env, 0.9, simulations=1000, seed=seed)
    total, steps = agent.play(env, seed=1)
    assert (total, steps) == pytest.approx((best_total, best_steps))
    # A TabularEnv of the same model plays the same episode.
    again = mdplab.MctsAgent(env, 0.9, simulations=1000, seed=seed)
    assert again.play(mdplab.TabularEnv(env.to_tabular()), seed=1) == pytest.approx((total, steps))


@pytest.mark.parametrize("settings, error, message", [
    ({"discount": 1.5}, ValueError, "discount must be between 0 and 1, not 1.5"),
    ({"simulations": -1}, ValueError, "simulations must be 0 or more, not -1"),
    ({"simulations": 2.5}, TypeError, "simulations must be an integer, not 2.5"),
    ({"depth": 0}, ValueError, "depth must be 1 or more, not 0"),
    ({"exploration": -1.0}, ValueError, "exploration must be a finite number, 0 or more, not -1.0"),
    ({"exploration": float("inf")}, ValueError, "exploration must be a finite number, 0 or more, not inf"),
    ({"state": 12}, ValueError, "state must be one of the model's 12 states, not 12"),
    ({"state": 0}, ValueError, "state 0 offers no action to search from"),
    ({"seed": 2**32}, ValueError, "seed must be an integer from 0 to 2**32 - 1"),
])
def test_refuses_faulty_settings(settings, error, message):
    env = mdplab.GridWorld("BookGrid")
    arguments = {"discount": 0.9, **settings}
    with pytest.raises(error, match=message.replace("(", r"\(").replace("*", r"\*")):
        mdplab.mcts(env, **arguments)


def test_refuses_what_is_not_a_model_and_an_environment_of_another_size():
    with pytest.raises(TypeError, match="needs a TabularMDP or a GridWorld"):
        mdplab.mcts("BookGrid", 0.9)
    agent = mdplab.MctsAgent(mdplab.GridWorld("BookGrid"), 0.9, simulations=10, seed=1)
    with pytest.raises(ValueError, match="env has 18 states and 5 actions, the model 12 and 5"):
        agent.play(mdplab.GridWorld("BridgeGrid"))


def test_a_sweep_run_plays_its_episodes_as_the_agent_does():
    from mdplab import experiments
    records = experiments.mcts_run({"simulations": 50, "episodes": 3, "discount": 0.9}, 7)
    env = mdplab.GridWorld("BookGrid", noise=0.2, max_steps=1000)
    agent = mdplab.MctsAgent(env, 0.9, simulations=50, seed=mdplab._env.core_seed(7))
    for episode in range(3):
        total, steps = agent.play(env, seed=7 if episode == 0 else None)
        assert records["undiscounted"][episode] == total
        assert records["length"][episode] == steps
