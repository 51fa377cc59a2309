"""MdpLab from Python: the grid worlds and the crawling robot as environments
with reset/step, and the planners and learners run in C++.

    import mdplab
    env = mdplab.GridWorld("BookGrid")
    values, policy, report = mdplab.value_iteration(env, discount=0.9, iterations=100)

Your own MDP from arrays: mdplab.TabularMDP(P, R), solved by value_iteration,
policy_iteration, modified_policy_iteration, linear_programming or
finite_horizon, and learnt on through mdplab.TabularEnv.
"""
from ._model import DENSE_LIMIT
from .crawler import Crawler
from .exact import finite_horizon, linear_programming, modified_policy_iteration, policy_iteration
from .gridworld import LAYOUTS, TERMINAL_STATE, GridWorld
from .registry import EnvSpec, make, registry
from .solvers import KINDS, LARGEST_REWARD, MOST_TOLERANCE_ROUNDS, QLearningAgent, q_learning, value_iteration
from .spaces import Discrete
from .tabular import TabularEnv, TabularMDP
from .vector import VectorCrawler, VectorGridWorld

__all__ = ["Crawler", "DENSE_LIMIT", "Discrete", "EnvSpec", "GridWorld", "KINDS", "LARGEST_REWARD", "LAYOUTS", "MOST_TOLERANCE_ROUNDS",
           "QLearningAgent", "TERMINAL_STATE", "TabularEnv", "TabularMDP", "VectorCrawler", "VectorGridWorld", "finite_horizon", "linear_programming", "make",
           "modified_policy_iteration", "policy_iteration", "q_learning", "registry", "value_iteration"]
