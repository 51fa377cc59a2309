"""MdpLab from Python: the grid worlds and the crawling robot as Gymnasium
environments (gymnasium.make("mdplab/BookGrid-v0") once mdplab is
imported), and the planners and learners run in C++.

    import mdplab
    env = mdplab.GridWorld("BookGrid")
    values, policy, report = mdplab.value_iteration(env, discount=0.9, iterations=100)

Your own MDP from arrays: mdplab.TabularMDP(P, R), solved by value_iteration,
policy_iteration, modified_policy_iteration, linear_programming or
finite_horizon, and learnt on through mdplab.TabularEnv.
"""
__version__ = "0.1.0"


def _check_interpreter():
    """ImportError in one line, naming the interpreter to use, when this one
    is not the one the compiled module was built for or lacks NumPy or Gymnasium."""
    import sys

    from . import _build
    here = f"{sys.executable} (Python {sys.version_info[0]}.{sys.version_info[1]})"
    wanted = f"{_build.PYTHON} (Python {_build.PYTHON_VERSION[0]}.{_build.PYTHON_VERSION[1]})"
    if tuple(sys.version_info[:2]) != tuple(_build.PYTHON_VERSION):
        raise ImportError(f"mdplab was built for {wanted}, not {here}: run it with {_build.PYTHON}")
    try:
        import numpy  # noqa: F401
    except ImportError:
        raise ImportError(f"mdplab needs NumPy, which {here} lacks: run it with {_build.PYTHON} "
                          "(Debian's python3-numpy)") from None
    try:
        import gymnasium  # noqa: F401
    except ImportError:
        raise ImportError(f"mdplab needs Gymnasium, which {here} lacks: pip install gymnasium==1.2.2 "
                          "(tools/install-deps installs it)") from None


_check_interpreter()

from gymnasium.envs.registration import EnvSpec  # noqa: E402

from ._model import DENSE_LIMIT  # noqa: E402
from .crawler import Crawler  # noqa: E402
from .exact import (bellman_operator, evaluate_policy, finite_horizon, greedy_policy,  # noqa: E402
                    linear_programming, modified_policy_iteration, policy_iteration, stationary_distribution)
from .gridworld import LAYOUTS, TERMINAL_STATE, GridWorld  # noqa: E402
from .learners import (DoubleQLearningAgent, DynaQAgent, ExpectedSarsaAgent, MonteCarloAgent,  # noqa: E402
                       SarsaAgent, SarsaLambdaAgent, double_q_learning, dyna_q, expected_sarsa, monte_carlo, sarsa,
                       sarsa_lambda)
from .realtime import rtdp  # noqa: E402
from .registry import make, registry  # noqa: E402
from .search import MctsAgent, mcts  # noqa: E402
from .solvers import (KINDS, LARGEST_REWARD, MOST_TOLERANCE_ROUNDS, QLearningAgent, q_learning,  # noqa: E402
                      value_iteration)
from .spaces import Discrete  # noqa: E402
from .tabular import TabularEnv, TabularMDP  # noqa: E402
from .vector import VectorCrawler, VectorGridWorld  # noqa: E402

__all__ = ["Crawler", "Discrete", "GridWorld", "KINDS", "LARGEST_REWARD", "LAYOUTS", "MOST_TOLERANCE_ROUNDS",
           "QLearningAgent", "TERMINAL_STATE", "TabularEnv", "TabularMDP", "__version__", "bellman_operator", "evaluate_policy", "finite_horizon", "greedy_policy",
           "linear_programming", "modified_policy_iteration", "policy_iteration", "q_learning", "value_iteration"]
__all__ += ["stationary_distribution"]
__all__ += ["DoubleQLearningAgent", "DynaQAgent", "ExpectedSarsaAgent", "MonteCarloAgent", "SarsaAgent",
            "SarsaLambdaAgent", "double_q_learning", "dyna_q", "expected_sarsa", "monte_carlo", "sarsa", "sarsa_lambda"]
__all__ += ["DENSE_LIMIT", "EnvSpec", "VectorCrawler", "VectorGridWorld", "make", "registry"]
__all__ += ["rtdp"]
__all__ += ["MctsAgent", "mcts"]
