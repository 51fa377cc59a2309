#!/usr/bin/env python3
"""bench/tabular_peers.py: mdplab's tabular solvers beside the NumPy forms
(bench/tabular_numpy.py) and QuantEcon's DiscreteDP, in time to the same
epsilon-optimal policy, on the same random sparse models.

The models are tabular_numpy's: S states, A = 4 actions, 8 random successors
per pair, rewards uniform in [0, 1); QuantEcon gets the one CSR matrix of
all pairs (its state-action-pair form), mdplab one SciPy matrix per action.
Every solver is told what makes its greedy policy lose at most EPSILON in
any state (g the discount): value iteration to the change rule, a tolerance
of EPSILON (1 - g) / (2 g) on the largest change (QuantEcon's own rule for
its value iteration); to the span rule, and modified policy iteration
(its policy sweeps each from the last one's values, as QuantEcon's, 5 of
them by mdplab's default, 20 by QuantEcon's, or 20 each), EPSILON (1 - g) /
g on the span of the changes (QuantEcon's rule for its modified policy
iteration); policy iteration ends with its policy. QuantEcon's value
iteration runs without its cap of 250 iterations, so that it reaches its
tolerance.

Each round runs the three sides in turn (interleaved); the table gives the
median processor seconds of this process, the ratios, iterations (sweeps
for value iteration, improvements otherwise; the NumPy forms count their
products with the model's or the policy's rows), the peak resident memory a
solve adds over what the process held, each policy's largest loss against
the optimum (policy iteration's values, evaluated exactly), and the largest
difference of each side's values from the optimum.

    tools/install-bench-deps
    taskset -c 0 env PYTHONPATH=build/default/python /usr/bin/python3 bench/tabular_peers.py \\
        --states 10000 100000 --rounds 3

--threads 1 2 instead times mdplab alone on that many threads (wall-clock
seconds, not pinned: run it under taskset -c 0,1).
"""
import argparse
import os
import statistics
import time

import numpy as np
from quantecon.markov import DiscreteDP

import mdplab
from tabular_numpy import (ACTIONS, measured, numpy_modified_policy_iteration, numpy_policy_iteration,
                           numpy_value_iteration, random_model)

EPSILON = 1e-3


def tolerances(discount):
    """(the change rule's, the span rule's) tolerance for an EPSILON-optimal policy."""
    change = EPSILON * (1 - discount) / (2 * discount)
    return change, 2 * change


def solvers(discount):
    """name -> (mdplab, NumPy, QuantEcon) runs, each returning (values, policy, iterations)."""
    change, span = tolerances(discount)

    def ours(call):
        def run(mdp, threads=1):
            values, policy, report = call(mdp, threads)
            return values, policy, report["iterations"]
        return run

    def quantecon(method, **settings):
        def run(ddp):
            result = ddp.solve(method, **settings)
            return result.v, result.sigma, result.num_iter
        return run

    qe_vi = quantecon("value_iteration", epsilon=EPSILON, max_iter=10**6)
    return {
        "value iteration, change rule": (
            ours(lambda m, t: mdplab.value_iteration(m, discount, tolerance=change, stopping="change", threads=t)),
            lambda p, r: numpy_value_iteration(p, r, discount, tolerance=change), qe_vi),
        "value iteration, span rule (default)": (
            ours(lambda m, t: mdplab.value_iteration(m, discount, tolerance=span, threads=t)),
            lambda p, r: numpy_value_iteration(p, r, discount, span=True, tolerance=span), qe_vi),
        "Gauss-Seidel value iteration": (
            ours(lambda m, t: mdplab.value_iteration(m, discount, tolerance=change, kind="gauss_seidel")),
            lambda p, r: numpy_value_iteration(p, r, discount, tolerance=change), qe_vi),
        "modified policy iteration, each side's default (mdplab, NumPy 5 sweeps, QE 20)": (
            ours(lambda m, t: mdplab.modified_policy_iteration(m, discount, span, threads=t)),
            lambda p, r: numpy_modified_policy_iteration(p, r, discount, tolerance=span),
            quantecon("modified_policy_iteration", epsilon=EPSILON, max_iter=10**6, k=20)),
        "modified policy iteration, 20 sweeps each": (
            ours(lambda m, t: mdplab.modified_policy_iteration(m, discount, span, evaluation_sweeps=20, threads=t)),
            lambda p, r: numpy_modified_policy_iteration(p, r, discount, evaluation_sweeps=20, tolerance=span),
            quantecon("modified_policy_iteration", epsilon=EPSILON, max_iter=10**6, k=20)),
        "policy iteration": (
            ours(lambda m, t: mdplab.policy_iteration(m, discount, threads=t)),
            lambda p, r: numpy_policy_iteration(p, r, discount),
            quantecon("policy_iteration", max_iter=10**6)),
    }


def models(states):
    p, r = random_model(states)
    mdp = mdplab.TabularMDP([p[a::ACTIONS] for a in range(ACTIONS)], r.reshape(states, ACTIONS))
    return p, r, mdp


def compare(args):
    print(f"load average at the start: {os.getloadavg()}; epsilon {EPSILON}", flush=True)
    print("| S | solver | mdplab s | NumPy s | QuantEcon s | NumPy / mdplab | QuantEcon / mdplab "
          "| iterations mdplab / NumPy / QE | MB added mdplab / NumPy / QE | policy loss mdplab / NumPy / QE "
          "| max abs(V - V*) mdplab / NumPy / QE |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for states in args.states:
        p, r, mdp = models(states)
        s_indices, a_indices = np.repeat(np.arange(states), ACTIONS), np.tile(np.arange(ACTIONS), states)
        ddp = DiscreteDP(r, p, args.discount, s_indices, a_indices)
        ddp.solve("value_iteration", max_iter=2)  # compiles its numba kernels
        ddp.solve("modified_policy_iteration", max_iter=2)
        optimum, _, _ = mdplab.policy_iteration(mdp, args.discount)
        for name, (ours, theirs, quantecon) in solvers(args.discount).items():
            sides = {"mdplab": lambda: ours(mdp), "NumPy": lambda: theirs(p, r)}
            if not (name == "policy iteration" and states > args.qe_pi_states):
                sides["QE"] = lambda: quantecon(ddp)
            rounds = 1 if name == "policy iteration" and "QE" in sides and states > 2000 else args.rounds
            times = {side: [] for side in sides}
            added = {side: [] for side in sides}
            outcome = {}
            for _ in range(rounds):
                for side, run in sides.items():
                    outcome[side], seconds, extra = measured(run)
                    times[side].append(seconds)
                    added[side].append(extra)
            median = {side: statistics.median(times[side]) for side in sides}
            loss, difference, iterations = {}, {}, {}
            for side, (values, policy, count) in outcome.items():
                policy_values = mdplab.evaluate_policy(mdp, np.asarray(policy, dtype=np.int32), args.discount)
                loss[side] = (optimum - policy_values).max()
                difference[side] = np.abs(values - optimum).max()
                iterations[side] = count

            def each(table, form):
                return " / ".join(form(table[side]) if side in table else "-" for side in ("mdplab", "NumPy", "QE"))

            qe = f"{median['QE']:.3f}" if "QE" in median else "not run"
            qe_ratio = f"{median['QE'] / median['mdplab']:.1f}" if "QE" in median else "-"
            print(f"| {states:.0e} | {name} | {median['mdplab']:.4f} | {median['NumPy']:.4f} | {qe} "
                  f"| {median['NumPy'] / median['mdplab']:.1f} | {qe_ratio} | {each(iterations, str)} "
                  f"| {each({s: max(a) for s, a in added.items()}, lambda b: f'{b / 2**20:.0f}')} "
                  f"| {each(loss, lambda x: f'{x:.0e}')} | {each(difference, lambda x: f'{x:.0e}')} |", flush=True)
    print(f"load average at the end: {os.getloadavg()}")


def threads(args):
    """mdplab alone, on each thread count in turn, wall-clock seconds."""
    print(f"load average at the start: {os.getloadavg()}", flush=True)
    print("| S | solver | " + " | ".join(f"{t} threads s" for t in args.threads) + " | speed-up |")
    print("|---|---|" + "---|" * len(args.threads) + "---|")
    for states in args.states:
        _, _, mdp = models(states)
        for name, (ours, _, _) in solvers(args.discount).items():
            if name.startswith("Gauss-Seidel"):
                continue  # in place: one thread
            times = {t: [] for t in args.threads}
            for _ in range(args.rounds):
                for t in args.threads:
                    start = time.perf_counter()
                    ours(mdp, t)
                    times[t].append(time.perf_counter() - start)
            median = [statistics.median(times[t]) for t in args.threads]
            print(f"| {states:.0e} | {name} | " + " | ".join(f"{m:.4f}" for m in median)
                  + f" | {median[0] / median[-1]:.2f} |", flush=True)
    print(f"load average at the end: {os.getloadavg()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--states", type=int, nargs="+", default=[10000, 100000])
    parser.add_argument("--discount", type=float, default=0.95)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--qe-pi-states", type=int, default=10000,
                        help="QuantEcon's policy iteration only up to this size (a direct sparse solve per round: "
                             "minutes on 10^4 states, far more beyond), and then a single round")
    parser.add_argument("--threads", type=int, nargs="+", help="time mdplab alone on these thread counts")
    args = parser.parse_args()
    threads(args) if args.threads else compare(args)


if __name__ == "__main__":
    main()
