"""The exact solvers of a tabular model (a TabularMDP, or a GridWorld taken
as one), in C++: each returns (values, policy, report), values[s] the
value of state s, policy[s] its action (-1 where it offers none), report a
dict with the keys of every planner's report (kind, iterations, sweeps,
backups, residual, largest_change, converged, seconds: see
solvers.value_iteration).

THREADS: value iteration's batch sweeps, the greedy and the policy's
sweeps of modified policy iteration (those not in place) and the products of
policy iteration's evaluations are shared by `threads` threads, 1 by
default. The states are cut into chunks of 8192, the same for any count,
that the threads claim in turn, so the results are the same bits for any
count; a model of fewer than two chunks runs on one thread. One thread is
the default because a second one helps only where it has a core of its
own: on a machine whose cores are busy with other programs, a thread
that waits for its turn holds up the end of every sweep.
"""
import numpy as np

from . import _mdplab
from ._env import at_most
from .solvers import thread_count
from .tabular import as_tabular


def _policy(policy):
    """A policy as the action indices C++ reads, or ValueError."""
    policy = np.asarray(policy)
    if policy.dtype.kind not in "iu":
        raise ValueError(f"policy: action indices are whole numbers, not {policy.dtype}")
    if policy.size and (policy.min() < -1 or policy.max() >= 2**31):
        raise ValueError(f"policy: an action index is {policy.min() if policy.min() < -1 else policy.max()}")
    return policy.astype(np.int32, copy=False)


def _values(values):
    """Values per state as the doubles C++ reads, or ValueError."""
    try:
        return np.asarray(values, dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise ValueError(f"values: not numbers ({error})") from None


def policy_iteration(model, discount, iterations=None, threads=1):
    """Policy iteration: each policy evaluated by a linear solve (exact up to
    300 states, else iterative to a residual near the rounding error), then
    improved where another action is strictly better. iterations: the most
    rounds (1000 by default); report["residual"] is the largest abs(TV - V).
    threads: see THREADS above."""
    return _mdplab.policy_iteration(as_tabular(model).compiled, float(discount),
                                    at_most("iterations", iterations, 2**63 - 1), thread_count(threads))


def modified_policy_iteration(model, discount, tolerance, evaluation_sweeps=5, iterations=None, stopping="span",
                              threads=1):
    """Modified policy iteration: a greedy sweep, then evaluation_sweeps sweeps
    that follow the greedy policy (to the span rule each from the last one's
    values, to the change rule in place, state after state), until a greedy
    sweep meets the stopping rule with tolerance t (g the discount, V*
    the optimal values; report["residual"] is the measure, "span" or
    "largest_change"). "span" (the default): the span of the greedy sweep's
    changes, max(TV - V) - min(TV - V), at most t; the values are then moved
    to the middle of the bounds the changes put on the optimum, within
    g / (1 - g) * t / 2 of V*, and on a model without terminal states the
    policy loses at most g / (1 - g) * t. "change": no value changes by more
    than t; the values within g / (1 - g) * t of V*, the policy losing at
    most 2 g / (1 - g) * t. For the same guarantee the span rule never
    stops later. threads: see THREADS above (sweeps in place run on one)."""
    return _mdplab.modified_policy_iteration(as_tabular(model).compiled, float(discount), float(tolerance),
                                             at_most("evaluation_sweeps", int(evaluation_sweeps), 2**31 - 1),
                                             at_most("iterations", iterations, 2**63 - 1), str(stopping),
                                             thread_count(threads))


def linear_programming(model, discount):
    """The linear program of the optimal values, solved by GLPK's simplex
    method; the policy is greedy under its values, and the values returned
    are that policy's, evaluated as policy iteration does. Raises
    RuntimeError where mdplab was built without GLPK."""
    if not _mdplab.has_linear_programming:
        raise RuntimeError("linear_programming needs GLPK, and this build of mdplab has none: install the Debian "
                           "package libglpk-dev and build again")
    return _mdplab.linear_programming(as_tabular(model).compiled, float(discount))


def bellman_operator(model, values, discount):
    """One Bellman backup of values: (T values, the greedy policy under
    values), the lowest best action, -1 where none is offered."""
    return _mdplab.bellman_operator(as_tabular(model).compiled, _values(values), float(discount))


def greedy_policy(model, values, discount):
    """The greedy policy under values: per state the lowest action of largest Q-value, -1 where none is offered."""
    return _mdplab.greedy_policy(as_tabular(model).compiled, _values(values), float(discount))


def evaluate_policy(model, policy, discount, threads=1):
    """The values of a policy (an action the state offers per state, -1 for
    a terminal one), exact by a sparse solve as in policy iteration; the
    discount below 1. threads: see THREADS above."""
    return _mdplab.evaluate_policy(as_tabular(model).compiled, _policy(policy), float(discount),
                                   thread_count(threads))


def stationary_distribution(model, policy):
    """The long-run share of time the policy's Markov chain spends in each
    state, started from the model's start state: a terminal state (-1) keeps
    the chain. The chain on the states the start reaches must have one closed
    class (else where it settles depends on chance: ValueError); transient
    states get 0. Exact, by a sparse LU solve of pi (I - P) = 0 with sum 1."""
    return _mdplab.stationary_distribution(as_tabular(model).compiled, _policy(policy))


def finite_horizon(model, horizon, discount=1.0):
    """Backward induction over `horizon` steps: (values, policy), values of
    shape (horizon + 1, S) (values[t, s]: the best expected reward of steps t
    to horizon - 1 from s; the last row 0) and policy (horizon, S), the
    lowest best action (-1 where none is offered)."""
    return _mdplab.finite_horizon(as_tabular(model).compiled, at_most("horizon", int(horizon), 2**63 - 1),
                                  float(discount))
