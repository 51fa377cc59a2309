"""What the solvers and learners ask of an environment: each kind answers
for itself, a wrapper is looked through (its `unwrapped`), and a kind that
cannot plan or learn is refused by name."""
import pickle

import numpy as np
import pytest

import mdplab
from conftest import small_tabular_mdp


class Wrapper:
    """The least a wrapper offers: the environment it wraps, as `unwrapped`."""

    def __init__(self, env):
        self.env = env

    @property
    def unwrapped(self):
        return self.env.unwrapped


PLANNING = "needs a GridWorld environment, not"
LEARNING = "needs a GridWorld or Crawler or TabularEnv environment, not"


@pytest.mark.parametrize("call, refused, message", [
    (lambda env: mdplab.value_iteration(env, 0.9), lambda: mdplab.Crawler(), f"{PLANNING} Crawler"),
    (lambda env: mdplab.value_iteration(env, 0.9), lambda: mdplab.TabularEnv(small_tabular_mdp()),
     f"{PLANNING} TabularEnv"),
    (lambda env: mdplab.value_iteration(env, 0.9), lambda: Wrapper(mdplab.Crawler()), f"{PLANNING} Crawler"),
    (lambda env: mdplab.value_iteration(env, 0.9), lambda: "BookGrid", f"{PLANNING} str"),
    (lambda env: mdplab.q_learning(env, 5, 0.3, 0.5, 0.9), lambda: small_tabular_mdp(), f"{LEARNING} TabularMDP"),
    (lambda env: mdplab.sarsa(env, 5, 0.3, 0.5, 0.9), lambda: mdplab.VectorGridWorld(), f"{LEARNING} VectorGridWorld"),
    (lambda env: mdplab.QLearningAgent(env), lambda: small_tabular_mdp(), f"{LEARNING} TabularMDP"),
    (lambda env: mdplab.DynaQAgent(env), lambda: Wrapper(mdplab.VectorCrawler()), f"{LEARNING} VectorCrawler"),
    (lambda env: mdplab.QLearningAgent(env), lambda: None, f"{LEARNING} NoneType"),
])
def test_a_solver_refuses_what_cannot_plan_or_learn_naming_its_kind(call, refused, message):
    with pytest.raises(TypeError, match=f"^{message}$"):
        call(refused())


def test_a_wrong_kind_is_refused_before_the_rates_are_checked():
    with pytest.raises(TypeError, match=LEARNING):
        mdplab.q_learning(small_tabular_mdp(), 5, 2.0, 0.5, 0.9)
    with pytest.raises(ValueError, match="discount must be between 0 and 1"):
        mdplab.value_iteration(mdplab.Crawler(), 1.5)


@pytest.mark.parametrize("make", [lambda: mdplab.GridWorld("BookGrid", max_steps=50),
                                  lambda: mdplab.Crawler(max_steps=30),
                                  lambda: mdplab.TabularEnv(small_tabular_mdp(), max_steps=30)])
def test_a_wrapped_environment_learns_as_the_environment_itself(make):
    env, wrapped = make(), Wrapper(make())
    env.reset(seed=4)
    wrapped.unwrapped.reset(seed=4)
    for own, through_wrapper in zip(mdplab.expected_sarsa(env, 20, 0.3, 0.5, 0.9, seed=3),
                                    mdplab.expected_sarsa(wrapped, 20, 0.3, 0.5, 0.9, seed=3)):
        np.testing.assert_array_equal(own, through_wrapper)
    agent = pickle.loads(pickle.dumps(mdplab.SarsaAgent(wrapped, seed=5)))
    twin = mdplab.SarsaAgent(env, seed=5)
    assert [agent.act(s) for s in range(6)] == [twin.act(s) for s in range(6)]


def test_a_wrapped_grid_world_plans_as_the_grid_world_itself_on_either_path():
    env = mdplab.GridWorld("BridgeGrid", noise=0.1)
    for kind, stopping in [("batch", "change"), ("cyclic", "change"), ("gauss_seidel", "change"), ("batch", "span")]:
        values, policy, _ = mdplab.value_iteration(Wrapper(env), 0.9, 50, 1e-6, kind, stopping)
        own_values, own_policy, _ = mdplab.value_iteration(env, 0.9, 50, 1e-6, kind, stopping)
        np.testing.assert_array_equal(values, own_values)
        np.testing.assert_array_equal(policy, own_policy)


def test_a_tabular_mdp_over_a_compiled_model_is_the_model_itself():
    mdp = small_tabular_mdp()
    again = mdplab.TabularMDP.from_compiled(mdp.compiled)
    assert again.compiled is mdp.compiled
    np.testing.assert_array_equal(mdplab.policy_iteration(again, 0.9)[0], mdplab.policy_iteration(mdp, 0.9)[0])
