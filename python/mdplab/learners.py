"""The tabular learners beside Q-learning, run in C++ like mdplab.q_learning:
SARSA, expected SARSA, double Q-learning, SARSA(lambda), Monte Carlo control
and Dyna-Q, each as whole episodes (a function) and step by step (a class).

Each function takes q_learning's arguments and gives its result,
(q_table, returns); on a GridWorld the returns are those of
`tilescape -t -a NAME -k EPISODES -e EPSILON -l ALPHA -d DISCOUNT --seed SEED`
(with --lambda and --planning-steps for the two that take them).
"""
from __future__ import annotations

from typing import Any, Optional, Tuple

import numpy as np

from .solvers import DEFAULT_TRAINING, QLearningAgent, run_learner

Result = Tuple[np.ndarray, np.ndarray]


def sarsa(env: Any, episodes: int, epsilon: float, alpha: float, discount: float, seed: Optional[int] = None,
          train: Optional[int] = None) -> Result:
    """SARSA: learns towards the Q-value of the action it takes next."""
    return run_learner("sarsa", env, episodes, epsilon, alpha, discount, seed, train)


def expected_sarsa(env: Any, episodes: int, epsilon: float, alpha: float, discount: float,
                   seed: Optional[int] = None, train: Optional[int] = None) -> Result:
    """Expected SARSA: learns towards the next state's Q-value expected under the epsilon-greedy policy."""
    return run_learner("expectedsarsa", env, episodes, epsilon, alpha, discount, seed, train)


def double_q_learning(env: Any, episodes: int, epsilon: float, alpha: float, discount: float,
                      seed: Optional[int] = None, train: Optional[int] = None) -> Result:
    """Double Q-learning: two tables, a fair coin per update; q_table is their mean."""
    return run_learner("doubleq", env, episodes, epsilon, alpha, discount, seed, train)


def sarsa_lambda(env: Any, episodes: int, epsilon: float, alpha: float, discount: float, seed: Optional[int] = None,
                 train: Optional[int] = None, lambda_: float = 0.9) -> Result:
    """SARSA(lambda) with replacing traces, cleared at each episode's start; lambda_=0 is sarsa exactly."""
    return run_learner("sarsalambda", env, episodes, epsilon, alpha, discount, seed, train, lambda_=lambda_)


def monte_carlo(env: Any, episodes: int, epsilon: float, alpha: float, discount: float, seed: Optional[int] = None,
                train: Optional[int] = None) -> Result:
    """Every-visit on-policy Monte Carlo control with constant alpha, learning when each episode ends; an
    episode keeps its last 10000 visits and a block of 625 more, the oldest block learning, once that many
    are kept, from returns cut after more than 10000 rewards (off by at most discount**10000 * the largest
    reward / (1 - discount))."""
    return run_learner("montecarlo", env, episodes, epsilon, alpha, discount, seed, train)


def dyna_q(env: Any, episodes: int, epsilon: float, alpha: float, discount: float, seed: Optional[int] = None,
           train: Optional[int] = None, planning_steps: int = 10) -> Result:
    """Dyna-Q: Q-learning plus planning_steps updates per real step from the steps seen; 0 is q_learning exactly."""
    return run_learner("dynaq", env, episodes, epsilon, alpha, discount, seed, train,
                       planning_steps=planning_steps)


class SarsaAgent(QLearningAgent):
    """SARSA step by step, as QLearningAgent: update chooses the next action, which act then returns."""
    _AGENT = "sarsa"


class ExpectedSarsaAgent(QLearningAgent):
    """Expected SARSA step by step, as QLearningAgent."""
    _AGENT = "expectedsarsa"


class DoubleQLearningAgent(QLearningAgent):
    """Double Q-learning step by step, as QLearningAgent; q_values() is the mean of its two tables."""
    _AGENT = "doubleq"


class MonteCarloAgent(QLearningAgent):
    """Monte Carlo control step by step, as QLearningAgent: stop_episode learns from the episode's steps."""
    _AGENT = "montecarlo"


class SarsaLambdaAgent(QLearningAgent):
    """SARSA(lambda) step by step, as QLearningAgent; start_episode clears the traces."""
    _AGENT = "sarsalambda"

    def __init__(self, env: Any, epsilon: float = 0.3, alpha: float = 0.5, discount: float = 0.9,
                 seed: Optional[int] = None, train: Optional[int] = DEFAULT_TRAINING, lambda_: float = 0.9) -> None:
        self._start(env, epsilon, alpha, discount, seed, train, lambda_=float(lambda_))


class DynaQAgent(QLearningAgent):
    """Dyna-Q step by step, as QLearningAgent: each update also plans planning_steps times."""
    _AGENT = "dynaq"

    def __init__(self, env: Any, epsilon: float = 0.3, alpha: float = 0.5, discount: float = 0.9,
                 seed: Optional[int] = None, train: Optional[int] = DEFAULT_TRAINING, planning_steps: int = 10) -> None:
        self._start(env, epsilon, alpha, discount, seed, train, planning_steps=int(planning_steps))
