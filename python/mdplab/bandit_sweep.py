"""python3 -m mdplab.bandit_sweep: bandit agents on the k-armed testbed, each
over lists of its settings; the classic pictures and the parameter study
drawn, the table per step to CSV, a summary printed.

    python3 -m mdplab.bandit_sweep --agent epsilon_greedy epsilon=0,0.01,0.1 --agent ucb c=2 \\
        --runs 2000 --steps 1000 --plot testbed.png --out testbed.csv
    python3 -m mdplab.bandit_sweep --agent epsilon_greedy epsilon=1/128,1/64,1/32,1/16,1/8,1/4 \\
        --agent ucb c=1/16,1/8,1/4,1/2,1,2,4 --study study.png

Each --agent names an agent (epsilon_greedy, ucb, gradient, thompson) and
its own settings, each a comma-separated list (numbers, fractions such as
1/128, true/false for baseline, none for epsilon_greedy's alpha): the
agent runs with every combination of them. Settings belong to one --agent,
since agents share names (alpha is epsilon_greedy's constant step and the
gradient bandit's step alike). --plot draws the average reward and the %
of optimal actions per step, one line per agent and setting; --study draws
each --agent's mean reward over all steps against the one setting it varies,
on a log axis. Intervals are 95% Student-t intervals over the runs, as in
the learning curves of python3 -m mdplab.sweep.
"""
from __future__ import annotations

import argparse
import csv
import itertools
import math
import os
import sys
from fractions import Fraction
from typing import Any

from . import bandits
from .sweep import _check_writable, _table


def _number(text: str) -> float:
    value = float(Fraction(text.strip()))
    if not math.isfinite(value):
        raise ValueError(text)
    return value


def _setting_values(agent: str, key: str, text: str) -> list[Any]:
    """The values of one setting, "0,0.01,1/8" -> [0.0, 0.01, 0.125]."""
    values: list[Any] = []
    for part in text.split(","):
        part = part.strip().lower()
        if key == "baseline" and part in ("true", "false"):
            values.append(part == "true")
        elif key == "alpha" and agent == "epsilon_greedy" and part == "none":
            values.append(None)
        else:
            try:
                values.append(_number(part))
            except (ValueError, ZeroDivisionError):
                raise argparse.ArgumentTypeError(f"{agent}'s {key}: {part!r} is not a finite number"
                                                 + (" (true or false)" if key == "baseline" else "")) from None
    return values


class AgentGroup:
    """An --agent option: the agent and the lists of its settings."""

    def __init__(self, agent: str, lists: dict[str, list[Any]]):
        self.agent = agent
        self.lists = lists

    def settings(self) -> list[dict[str, Any]]:
        """Every combination of the lists' values."""
        keys = list(self.lists)
        return [dict(zip(keys, values)) for values in itertools.product(*self.lists.values())]

    def varied(self) -> list[str]:
        return [key for key, values in self.lists.items() if len(values) > 1]

    def label(self, settings: dict[str, Any]) -> str:
        """The agent and the settings given for it, "epsilon_greedy epsilon=0.01"."""
        return " ".join([self.agent] + [f"{key}={_text(settings[key])}" for key in self.lists])


def _text(value: Any) -> str:
    return f"{value:g}" if isinstance(value, float) else str(value)


class _AgentAction(argparse.Action):
    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: Any,
                 option_string: str | None = None) -> None:
        agent, *pairs = values
        if agent not in bandits.AGENTS:
            parser.error(f"unknown agent {agent!r}: choose from {', '.join(bandits.AGENTS)}")
        lists: dict[str, list[Any]] = {}
        for pair in pairs:
            key, equals, text = pair.partition("=")
            if not equals or not text:
                parser.error(f"{agent}'s settings are given as NAME=V1,V2,..., not {pair!r}")
            if key not in bandits.AGENT_SETTINGS[agent]:
                parser.error(f"{agent} takes {', '.join(bandits.AGENT_SETTINGS[agent])}, not {key!r}")
            if key in lists:
                parser.error(f"{agent}'s {key} is given twice")
            try:
                lists[key] = _setting_values(agent, key, text)
            except argparse.ArgumentTypeError as error:
                parser.error(str(error))
        groups = getattr(namespace, self.dest) or []
        setattr(namespace, self.dest, groups + [AgentGroup(agent, lists)])


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m mdplab.bandit_sweep",
                                description="Runs bandit agents on the k-armed testbed over lists of their settings; "
                                            "draws the classic pictures and the parameter study, writes the table "
                                            "per step to CSV and prints a summary per setting.",
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="Agents and their settings (defaults): " + "; ".join(
                                    f"{agent} " + " ".join(f"{key}={value}" for key, value in settings.items())
                                    for agent, settings in bandits.AGENT_SETTINGS.items()))
    p.add_argument("--agent", nargs="+", action=_AgentAction, metavar=("AGENT", "NAME=V1,V2,..."), required=True,
                   help="an agent and lists of its settings; give --agent once per agent")
    p.add_argument("--runs", type=int, default=2000, help="independent runs per setting (default 2000)")
    p.add_argument("--steps", type=int, default=1000, help="steps per run (default 1000)")
    p.add_argument("--arms", type=int, default=10, help="arms of each testbed (default 10)")
    p.add_argument("--seed", type=int, default=0, help="the seed of every setting's runs (default 0)")
    p.add_argument("--mean", type=_number, default=0.0, help="the Gaussian arms' true values' mean (default 0)")
    p.add_argument("--nonstationary", action="store_true",
                   help="the Gaussian arms' true values take N(0, 0.01^2) steps after every pull")
    p.add_argument("--family", choices=bandits.FAMILIES, default="gaussian", help="the arms (default gaussian)")
    p.add_argument("--threads", type=int, help="threads per setting (default: one per CPU this process may use)")
    p.add_argument("--plot", help="draw the average reward and the %% of optimal actions to this .png or .svg file")
    p.add_argument("--study", help="draw the parameter study to this .png or .svg file")
    p.add_argument("--out", help="write the table per setting and step to this CSV file")
    return p


def _check(args, p) -> None:
    for option, least, most in (("runs", 1, bandits.MOST_COUNT), ("steps", 1, bandits.MOST_COUNT),
                                ("arms", 1, bandits.MOST_COUNT), ("seed", 0, bandits.MOST_SEED),
                                ("threads", 1, bandits.MOST_COUNT)):
        value = getattr(args, option)
        if value is not None and not least <= value <= most:
            p.error(f"--{option} lies between {least} and {most}")
    for option in ("plot", "study"):
        path = getattr(args, option)
        if path and not path.lower().endswith((".png", ".svg")):
            p.error(f"--{option} names a .png or .svg file")
    if args.study:
        for group in args.agent:
            if len(group.varied()) != 1:
                p.error(f"--study draws each --agent against the one setting it varies: {group.agent} varies "
                        f"{', '.join(group.varied()) or 'none'}")
            varied = group.varied()[0]
            if varied == "baseline" or any(v is None or v <= 0 for v in group.lists[varied]):
                p.error(f"--study draws {group.agent}'s {varied} on a log axis: give values above 0")
    # Every setting checked before any runs: one step of one run each.
    for group in args.agent:
        for settings in group.settings():
            try:
                bandits.testbed(group.agent, runs=1, steps=1, arms=args.arms, mean=args.mean,
                                nonstationary=args.nonstationary, family=args.family, threads=1, **settings)
            except (ValueError, TypeError) as error:
                p.error(str(error))


def run(args) -> list[list[bandits.TestbedResult]]:
    """Every --agent's results, one per combination of its settings."""
    testbed = {"runs": args.runs, "steps": args.steps, "arms": args.arms, "seed": args.seed, "mean": args.mean,
               "nonstationary": args.nonstationary, "family": args.family, "threads": args.threads}
    return [[bandits.testbed(group.agent, **testbed, **settings) for settings in group.settings()]
            for group in args.agent]


def study_curves(groups: list[AgentGroup], results: list[list[bandits.TestbedResult]]) -> list[bandits.StudyCurve]:
    """Each group's mean rewards against the setting it varies."""
    import numpy as np
    curves = []
    for group, runs in zip(groups, results):
        varied = group.varied()[0]
        fixed = ", ".join(f"{key}={_text(values[0])}" for key, values in group.lists.items() if key != varied)
        points = [result.mean_reward() for result in runs]
        curves.append(bandits.StudyCurve(f"{group.agent} ({varied}{'; ' + fixed if fixed else ''})", group.agent,
                                         varied, np.array([r.settings[varied] for r in runs], dtype=float),
                                         np.array([m for m, _ in points]), np.array([c for _, c in points])))
    return curves


def write_csv(path: str, results: list[bandits.TestbedResult]) -> None:
    """One row per result and step: the agent, every setting any agent has,
    the testbed, the step (from 1), the average reward and the share of
    optimal actions with their 95% half-widths over the runs."""
    keys = list(dict.fromkeys(key for result in results for key in result.settings))
    with open(path, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["agent", *keys, "runs", "arms", "seed", "mean", "nonstationary", "family", "step",
                         "average_reward", "average_reward_ci95", "optimal_action", "optimal_action_ci95"])
        for r in results:
            head = [r.agent, *(_cell(r.settings.get(key)) for key in keys), r.runs, r.arms, r.seed, repr(r.mean),
                    r.nonstationary, r.family]
            for step in range(r.steps):
                writer.writerow(head + [step + 1, repr(float(r.average_reward[step])),
                                        repr(float(r.average_reward_ci95[step])),
                                        repr(float(r.optimal_action[step])),
                                        repr(float(r.optimal_action_ci95[step]))])


def _cell(value: Any) -> str:
    return "" if value is None else repr(value) if isinstance(value, float) else str(value)


def summary_table(results: list[bandits.TestbedResult], labels: list[str]) -> str:
    """One line per setting (its label): the mean reward and the share of
    optimal actions over all steps and runs, each with the half-width of its
    95% Student-t interval over the runs."""
    rows = []
    for result, label in zip(results, labels):
        reward, reward_ci = result.mean_reward()
        optimal, optimal_ci = result.mean_optimal_action()
        rows.append([label, f"{reward:.4f}", f"{reward_ci:.4f}", f"{100 * optimal:.2f}",
                     f"{100 * optimal_ci:.2f}"])
    runs = results[0].runs
    return (_table(["setting", "mean reward", "± 95%", "% optimal", "± 95%"], rows)
            + f"\n\nmean reward, % optimal: over all steps of all {runs} runs; ± 95%: the half-width of the 95% "
              "Student-t interval over the runs")


def main(argv: list[str] | None = None) -> int:
    p = parser()
    args = p.parse_args(argv)
    _check(args, p)
    for option, path in (("--out", args.out), ("--plot", args.plot), ("--study", args.study)):
        if path:
            _check_writable(p, option, path)
    if args.threads is None:
        args.threads = len(os.sched_getaffinity(0))
    results = run(args)
    flat = [result for group in results for result in group]
    labels = [group.label(settings) for group in args.agent for settings in group.settings()]
    if args.out:
        write_csv(args.out, flat)
    from . import bandit_plot
    if args.plot:
        bandit_plot.testbed_curves(flat, args.plot, labels=labels)
    if args.study:
        bandit_plot.parameter_study(study_curves(args.agent, results), args.study)
    print(summary_table(flat, labels))
    return 0


if __name__ == "__main__":
    sys.exit(main())
