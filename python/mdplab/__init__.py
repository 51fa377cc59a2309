"""MdpLab from Python: the grid worlds and the crawling robot as environments
with reset/step, and the planners and learners run in C++.

    import mdplab
    env = mdplab.GridWorld("BookGrid")
    values, policy, report = mdplab.value_iteration(env, discount=0.9, iterations=100)
"""
from .crawler import Crawler
from .gridworld import LAYOUTS, TERMINAL_STATE, GridWorld
from .solvers import KINDS, LARGEST_REWARD, MOST_TOLERANCE_ROUNDS, QLearningAgent, q_learning, value_iteration
from .spaces import Discrete

__all__ = ["Crawler", "Discrete", "GridWorld", "KINDS", "LARGEST_REWARD", "LAYOUTS", "MOST_TOLERANCE_ROUNDS",
           "QLearningAgent", "TERMINAL_STATE", "q_learning", "value_iteration"]
