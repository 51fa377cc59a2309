#!/usr/bin/env python3
"""bench/tabular_numpy.py: mdplab's tabular solvers beside the same algorithms
written in NumPy/SciPy the fast way, on random sparse MDPs.

The models: S states, A = 4 actions, 8 random successors per pair, rewards
uniform in [0, 1). The NumPy forms hold all state-action rows in one CSR
matrix (row s * A + a): a sweep is one product and a per-state maximum
(np.maximum.reduceat); policy evaluation is SciPy's BiCGSTAB on
I - discount P_pi, solved to the residual mdplab states for its own (a sparse
factorisation fills in on random transition graphs); modified policy
iteration evaluates with products by the policy's rows. mdplab gets the same
model as one SciPy matrix per action, which it reads where it lies.

Times are processor seconds of this process (the cores are shared). Each
run goes to a Bellman residual of 1e-8 (value iteration: the largest
change of a sweep, or its span for the span rule; modified policy
iteration: the span of its greedy sweep's changes; policy iteration and linear
programming end with their policy). Rounds interleave the two sides; the
table gives medians, their ratio, sweeps, milliseconds and transitions per
second per sweep, and the peak resident memory a solve adds, with the
model's own arrays, over those arrays.

    taskset -c 0 env PYTHONPATH=build/default/python /usr/bin/python3 bench/tabular_numpy.py \\
        --states 10000 100000 --rounds 3
"""
import argparse
import ctypes
import gc
import math
import os
import statistics
import time

import numpy as np
from scipy import optimize, sparse
from scipy.sparse import linalg

import mdplab

ACTIONS, SUCCESSORS, TOLERANCE = 4, 8, 1e-8
_LIBC = ctypes.CDLL("libc.so.6")


def random_model(states, seed=1):
    """One CSR matrix of all pairs, (S * A, S), and the rewards by pair."""
    rng = np.random.default_rng(seed)
    pairs = states * ACTIONS
    columns = rng.integers(states, size=pairs * SUCCESSORS).astype(np.int32)
    weights = 0.05 + rng.random((pairs, SUCCESSORS))
    weights /= weights.sum(axis=1, keepdims=True)
    rows = np.arange(0, pairs * SUCCESSORS + 1, SUCCESSORS)
    return sparse.csr_matrix((weights.ravel(), columns, rows), shape=(pairs, states)), rng.random(pairs)


def nbytes(matrix, rewards):
    return matrix.data.nbytes + matrix.indices.nbytes + matrix.indptr.nbytes + rewards.nbytes


def resident_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


def measured(run):
    """(result, processor seconds, bytes the run added at its peak). The
    processor time of this process, not the time on the wall: the machine's
    cores are shared, and a wall clock would count the others' turns."""
    gc.collect()
    _LIBC.malloc_trim(0)
    before = resident_kib("VmRSS:")
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")
    start = time.process_time()
    result = run()
    seconds = time.process_time() - start
    return result, seconds, (resident_kib("VmHWM:") - before) * 1024


# The NumPy forms. Each returns (values, policy, sweeps), a sweep being one
# product by all the pairs' rows (or, in evaluations, by the policy's).

def numpy_value_iteration(p, r, discount, span=False, tolerance=TOLERANCE):
    states = p.shape[1]
    starts = np.arange(0, states * ACTIONS, ACTIONS)
    v, sweeps = np.zeros(states), 0
    while True:
        new = np.maximum.reduceat(r + discount * (p @ v), starts)
        change = new - v
        v, sweeps = new, sweeps + 1
        if span:
            low, high = change.min(), change.max()
            if high - low < tolerance:
                v = v + discount / (1 - discount) * (high + low) / 2
                break
        elif np.abs(change).max() < tolerance:
            break
    policy = (r + discount * (p @ v)).reshape(states, ACTIONS).argmax(axis=1)
    return v, policy, sweeps


def numpy_policy_iteration(p, r, discount):
    states = p.shape[1]
    base = np.arange(states) * ACTIONS
    policy = r.reshape(states, ACTIONS).argmax(axis=1)
    v, sweeps = np.zeros(states), 0
    identity = sparse.identity(states, format="csr")
    while True:
        rows = base + policy
        p_pi, r_pi = p[rows], r[rows]
        target = 1e-14 * np.abs(r_pi).max() / (1 - discount)  # mdplab's stated residual
        iterations = []
        v, _ = linalg.bicgstab(identity - discount * p_pi, r_pi, x0=v, tol=0.0, atol=target * math.sqrt(states),
                               maxiter=100000, callback=iterations.append)
        q = (r + discount * (p @ v)).reshape(states, ACTIONS)
        sweeps += 2 * len(iterations) + 2
        best = q.argmax(axis=1)
        everything = np.arange(states)
        noise = 2 * discount * target / (1 - discount) + 1e-13 * np.abs(q[everything, policy])
        better = q[everything, best] > q[everything, policy] + noise
        if not better.any():
            return v, policy, sweeps
        policy = np.where(better, best, policy)


def numpy_modified_policy_iteration(p, r, discount, evaluation_sweeps=5, span=True, tolerance=TOLERANCE):
    """Stopped as mdplab's by default: by the span of a greedy sweep's
    changes, the values then moved to the middle of the bounds (span=False:
    by its largest change)."""
    states = p.shape[1]
    base = np.arange(states) * ACTIONS
    starts = np.arange(0, states * ACTIONS, ACTIONS)
    v, sweeps = np.zeros(states), 0
    while True:
        q = r + discount * (p @ v)
        new = np.maximum.reduceat(q, starts)
        change = new - v
        v, sweeps = new, sweeps + 1
        low, high = change.min(), change.max()
        if span and high - low < tolerance:
            v = v + discount / (1 - discount) * (high + low) / 2
            break
        if not span and max(-low, high) < tolerance:
            break
        rows = base + q.reshape(states, ACTIONS).argmax(axis=1)
        p_pi, r_pi = p[rows], r[rows]
        for _ in range(evaluation_sweeps):
            v = r_pi + discount * (p_pi @ v)
        sweeps += evaluation_sweeps
    policy = (r + discount * (p @ v)).reshape(states, ACTIONS).argmax(axis=1)
    return v, policy, sweeps


def numpy_linear_programming(p, r, discount):
    """min sum V subject to V(s) - discount P V >= r for every pair, by HiGHS."""
    states = p.shape[1]
    owner = sparse.csr_matrix((np.ones(states * ACTIONS), np.repeat(np.arange(states), ACTIONS),
                               np.arange(states * ACTIONS + 1)), shape=(states * ACTIONS, states))
    result = optimize.linprog(np.ones(states), A_ub=-(owner - discount * p), b_ub=-r,
                              bounds=[(None, None)] * states, method="highs")
    v = result.x
    policy = (r + discount * (p @ v)).reshape(states, ACTIONS).argmax(axis=1)
    return v, policy, result.nit


SOLVERS = {
    "value iteration": (lambda m, d: mdplab.value_iteration(m, d, tolerance=TOLERANCE, stopping="change"),
                        lambda p, r, d: numpy_value_iteration(p, r, d)),
    "value iteration, span rule": (lambda m, d: mdplab.value_iteration(m, d, tolerance=TOLERANCE, stopping="span"),
                                   lambda p, r, d: numpy_value_iteration(p, r, d, span=True)),
    "Gauss-Seidel (NumPy: value iteration)": (
        lambda m, d: mdplab.value_iteration(m, d, tolerance=TOLERANCE, kind="gauss_seidel"),
        lambda p, r, d: numpy_value_iteration(p, r, d)),
    "policy iteration": (lambda m, d: mdplab.policy_iteration(m, d), numpy_policy_iteration),
    "modified policy iteration (5)": (lambda m, d: mdplab.modified_policy_iteration(m, d, tolerance=TOLERANCE),
                                       numpy_modified_policy_iteration),
    "linear programming (NumPy: HiGHS)": (lambda m, d: mdplab.linear_programming(m, d), numpy_linear_programming),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--states", type=int, nargs="+", default=[10000, 100000])
    parser.add_argument("--discounts", type=float, nargs="+", default=[0.95, 0.99])
    parser.add_argument("--solvers", nargs="+", default=list(SOLVERS), choices=list(SOLVERS), metavar="SOLVER")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--lp-states", type=int, default=1000,
                        help="linear programming only up to this size (its simplex runs take minutes on 10^4 states)")
    args = parser.parse_args()
    print(f"load average at the start: {os.getloadavg()}", flush=True)
    print("| S | discount | solver | mdplab s | NumPy s | NumPy / mdplab | sweeps mdplab / NumPy "
          "| ms per sweep mdplab / NumPy | M transitions/s per sweep mdplab / NumPy | memory over model mdplab / NumPy "
          "| max value difference |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for states in args.states:
        p, r = random_model(states)
        mdp = mdplab.TabularMDP([p[a::ACTIONS] for a in range(ACTIONS)], r.reshape(states, ACTIONS))
        numpy_bytes, model_bytes = nbytes(p, r), mdp._core.memory_bytes
        transitions = p.nnz
        for discount in args.discounts:
            for name in args.solvers:
                if name.startswith("linear") and states > args.lp_states:
                    continue
                ours, theirs = SOLVERS[name]
                times, numpy_times, extra, numpy_extra = [], [], [], []
                for _ in range(args.rounds):
                    (values, _, report), seconds, added = measured(lambda: ours(mdp, discount))
                    times.append(seconds)
                    extra.append(added)
                    (numpy_values, _, numpy_sweeps), seconds, added = measured(lambda: theirs(p, r, discount))
                    numpy_times.append(seconds)
                    numpy_extra.append(added)
                t, nt = statistics.median(times), statistics.median(numpy_times)
                sweeps = report["sweeps"]
                per, numpy_per = t / max(sweeps, 1), nt / max(numpy_sweeps, 1)
                print(f"| {states:.0e} | {discount} | {name} | {t:.3f} | {nt:.3f} | {nt / t:.2f} "
                      f"| {sweeps} / {numpy_sweeps} | {per * 1e3:.2f} / {numpy_per * 1e3:.2f} "
                      f"| {transitions / per / 1e6:.0f} / {transitions / numpy_per / 1e6:.0f} "
                      f"| {(model_bytes + max(extra)) / model_bytes:.2f} / "
                      f"{(numpy_bytes + max(numpy_extra)) / numpy_bytes:.2f} "
                      f"| {np.abs(values - numpy_values).max():.1e} |", flush=True)
    print(f"load average at the end: {os.getloadavg()}")


if __name__ == "__main__":
    main()
