"""Planning from the start state by trials, in C++: real-time dynamic
programming on a tabular model (a TabularMDP, or a GridWorld taken as one)."""
import math
import warnings
from typing import Optional

import numpy as np

from . import _mdplab
from ._env import checked_seed
from .tabular import as_tabular

# Trials of plain RTDP when not told otherwise.
RTDP_TRIALS = _mdplab.RTDP_TRIALS
# The most steps of one trial when not told otherwise.
RTDP_DEPTH = _mdplab.RTDP_DEPTH
# The labelled variant, told no trials, stops after this many, solved or not.
MOST_LABELLED_TRIALS = 1_000_000


def _whole(name, value, least):
    """An integer of at least `least`; ValueError or TypeError naming it otherwise."""
    if not isinstance(value, (int, np.integer)) or isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not {value!r}")
    if value < least:
        raise ValueError(f"{name} must be {least} or more, not {value!r}")
    return int(value)


def _seed(seed):
    """The generator's 32-bit seed: the one given, or one from the system."""
    seed = checked_seed(seed)
    if seed >= 2**32:
        raise ValueError(f"seed must be an integer from 0 to 2**32 - 1, not {seed!r}")
    return seed


def rtdp(model, discount, trials: Optional[int] = None, tolerance: float = _mdplab.RTDP_TOLERANCE,
         labelled: bool = True, depth: int = RTDP_DEPTH, bound: Optional[float] = None, seed: Optional[int] = None):
    """Real-time dynamic programming from the model's start state: (values, policy, visited, report).

    Each trial starts in the start state and steps greedily on the current
    values (ties to the lowest action), backing up each state it leaves and
    drawing the next state from the model with a generator seeded by seed
    (None: a seed from the system), until a state that offers no action or
    after depth steps. The values start above the optimum (optimistic):
    at bound where one is given (a bound below the optimum gives values that
    are not the optimum's), else at U * discount**k, k the fewest steps
    from the state to one that offers a pair of positive expected reward
    (0 where none is in reach) and U the largest r / (1 - discount * q) over
    those pairs, q the chance that the pair does not end the episode: a
    grid world's exit pays once. With discount 1 a positive reward that need
    not end the episode bounds nothing: ValueError unless a bound is given.

    labelled=True (the labelled variant) marks a state solved once every
    state its greedy policy reaches from it has a Bellman residual of at
    most tolerance, and stops once the start state is solved (within trials,
    MOST_LABELLED_TRIALS when not given; stopped there unsolved, it warns,
    RuntimeWarning): the start's value is then at most tolerance /
    (1 - discount) above its optimum. labelled=False runs trials trials
    (RTDP_TRIALS by default).

    values[s] is the value of state s where the run visited it (its trials
    stepped on it or, labelled, its checks looked at it), NaN elsewhere;
    policy[s] the greedy action on the values as the run left them (a
    state not visited at its start value), -1 where none is offered;
    visited holds the states visited in the order of their first visit. report
    has the keys of every planner's report (see value_iteration): kind
    "rtdp" or "labelled_rtdp", iterations the trials, sweeps 0, backups,
    residual the largest Bellman residual of the states the greedy policy
    reaches from the start, largest_change None, converged (labelled: the
    start solved; plain: that residual within tolerance), seconds. Ctrl-C
    raises KeyboardInterrupt.
    """
    discount = float(discount)
    if not 0.0 <= discount <= 1.0:
        raise ValueError(f"discount must be between 0 and 1, not {discount!r}")
    tolerance = float(tolerance)
    if not tolerance >= 0.0:
        raise ValueError(f"tolerance must be 0 or more, not {tolerance!r}")
    if bound is not None:
        bound = float(bound)
        if not math.isfinite(bound):
            raise ValueError(f"bound must be a finite number, not {bound!r}")
    most = _whole("trials", trials, 0) if trials is not None else (MOST_LABELLED_TRIALS if labelled else RTDP_TRIALS)
    compiled = as_tabular(model).compiled
    values, policy, visited, report = _mdplab.rtdp(compiled, discount, most, _whole("depth", depth, 1), bool(labelled),
                                           tolerance, bound, _seed(seed))
    if labelled and trials is None and not report["converged"]:
        warnings.warn(f"rtdp stopped after {report['iterations']} trials without solving the start state "
                      f"(residual {report['residual']:g}): give it more trials", RuntimeWarning, stacklevel=2)
    return values, policy, visited, report
