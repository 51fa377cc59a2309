"""The multi-armed bandit testbed: many independent runs of one agent on
k-armed bandits, run in C++ on threads.

    from mdplab import bandits
    greedy = bandits.testbed("epsilon_greedy", epsilon=0.0)
    ucb = bandits.testbed("ucb", c=2.0)
    ucb.average_reward[-100:].mean(), ucb.optimal_action[-100:].mean()

Each run draws its own arms, their true values q*(a) from N(mean, 1) with
rewards from N(q*(a), 1) (family="gaussian"; with nonstationary=True the true
values then take independent N(0, 0.01²) steps after every pull), or each
arm's chance of paying 1 from U(0, 1) (family="bernoulli"). Every run has a
random stream of its own, seeded from `seed` and the run's index, so the
results are the same for any number of threads. Ties between the largest
estimates are broken uniformly at random.

The agents and their settings (defaults in AGENT_SETTINGS):

- ``"epsilon_greedy"``: ``epsilon`` (a random arm with that chance, else the
  best estimate), ``alpha`` (None: sample averages; else the constant step
  size), ``initial`` (the estimates' start; optimistic above the true values);
- ``"ucb"``: ``c``, the weight of the bonus c * sqrt(ln t / N(a));
- ``"gradient"``: ``alpha``, ``baseline`` (rewards counted against the
  average reward so far, or against 0);
- ``"thompson"``: Thompson sampling of the arms' own family: on Gaussian
  arms a normal prior of mean ``prior_mean`` and standard deviation
  ``prior_sd``, and rewards of variance 1, on Bernoulli arms a uniform Beta(1, 1) prior (no settings).

Intervals follow the sweeps' convention (mdplab.results): the half-width of
the 95% Student-t interval of a mean over the runs.
"""
from __future__ import annotations

import math
import numbers
import os
from dataclasses import dataclass, field
from typing import Any, Mapping, Sequence

import numpy as np

from . import _mdplab

AGENTS = ("epsilon_greedy", "ucb", "gradient", "thompson")
FAMILIES = ("gaussian", "bernoulli")
# Every agent's settings with their defaults; thompson's apply to Gaussian arms.
AGENT_SETTINGS: dict[str, dict[str, Any]] = {
    "epsilon_greedy": {"epsilon": 0.0, "alpha": None, "initial": 0.0},
    "ucb": {"c": 2.0},
    "gradient": {"alpha": 0.1, "baseline": True},
    "thompson": {"prior_mean": 0.0, "prior_sd": 1.0},
}
# The most runs, steps or arms (the runner counts them in C++ ints), and the largest seed.
MOST_COUNT = 2**31 - 1
MOST_SEED = 2**32 - 1


def _half_widths(sums: np.ndarray, squares: np.ndarray, n: int) -> np.ndarray:
    """The half-width of the 95% Student-t interval of the mean of n values
    per entry, from their sums and their squares' sums; NaN for one value."""
    if n < 2:
        return np.full(sums.shape, math.nan)
    from .results import t_quantile
    variance = np.maximum(squares - sums * sums / n, 0.0) / (n - 1)
    return t_quantile(n) * np.sqrt(variance / n)


@dataclass(frozen=True, eq=False)
class TestbedResult:
    """One agent's runs on the testbed. Per step (arrays of length steps):
    average_reward, the mean reward over the runs, and optimal_action, the
    share of runs whose arm had the largest true value, each with the
    half-width of its 95% Student-t interval over the runs (…_ci95). Per run
    (arrays of length runs): its mean reward and its share of optimal arms
    over all its steps. agent and settings (every setting the agent reads,
    defaults included) say what ran; the rest, on which testbed."""
    __test__ = False  # not a pytest test class, despite its name

    agent: str
    settings: dict[str, Any]
    runs: int
    steps: int
    arms: int
    seed: int
    mean: float
    nonstationary: bool
    family: str
    average_reward: np.ndarray = field(repr=False)
    average_reward_ci95: np.ndarray = field(repr=False)
    optimal_action: np.ndarray = field(repr=False)
    optimal_action_ci95: np.ndarray = field(repr=False)
    run_average_reward: np.ndarray = field(repr=False)
    run_optimal_action: np.ndarray = field(repr=False)

    def label(self) -> str:
        """The agent and its settings, "epsilon_greedy epsilon=0.1 alpha=None initial=0.0"."""
        return " ".join([self.agent] + [f"{key}={value}" for key, value in self.settings.items()])

    def mean_reward(self) -> tuple[float, float]:
        """(the mean reward over all steps and runs, the half-width of its 95%
        Student-t interval over the runs): a point of the parameter study."""
        from .results import interval
        mean, ci95 = interval(self.run_average_reward)
        return float(mean), float(ci95)

    def mean_optimal_action(self) -> tuple[float, float]:
        """(the share of optimal arms over all steps and runs, the half-width
        of its 95% Student-t interval over the runs)."""
        from .results import interval
        mean, ci95 = interval(self.run_optimal_action)
        return float(mean), float(ci95)


def _count(name: str, value: Any, least: int = 1) -> int:
    if not isinstance(value, (int, np.integer)) or isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not {value!r}")
    if not least <= value <= MOST_COUNT:
        raise ValueError(f"{name} must be from {least} to {MOST_COUNT}, not {value}")
    return int(value)


def _number(name: str, value: Any) -> float:
    if not isinstance(value, numbers.Real) or isinstance(value, bool):
        raise TypeError(f"{name} must be a number, not {value!r}")
    return float(value)


def settings_of(agent: str, family: str = "gaussian", **settings: Any) -> dict[str, Any]:
    """The agent's settings, the given ones over its defaults, each checked
    for its type: TypeError for a setting the agent does not read or of the
    wrong type, ValueError for an unknown agent or family. (Ranges are
    checked by the runner, ValueError too.)"""
    if agent not in AGENT_SETTINGS:
        raise ValueError(f"unknown bandit agent {agent!r}: choose from {', '.join(AGENTS)}")
    if family not in FAMILIES:
        raise ValueError(f"the arms' family is one of {', '.join(FAMILIES)}, not {family!r}")
    read = dict(AGENT_SETTINGS[agent]) if not (agent == "thompson" and family == "bernoulli") else {}
    unknown = sorted(set(settings) - set(read))
    if unknown:
        known = ", ".join(read) or "no settings"
        raise TypeError(f"{agent} on {family} arms takes {known}, not {', '.join(unknown)}")
    for key, value in settings.items():
        if key == "baseline":
            if not isinstance(value, (bool, np.bool_)):
                raise TypeError(f"baseline must be True or False, not {value!r}")
            read[key] = bool(value)
        elif key == "alpha" and value is None and agent == "epsilon_greedy":
            read[key] = None
        else:
            read[key] = _number(key, value)
    return read


def testbed(agent: str, runs: int = 2000, steps: int = 1000, arms: int = 10, seed: int = 0, mean: float = 0.0,
            nonstationary: bool = False, family: str = "gaussian", threads: int | None = None,
            **agent_settings: Any) -> TestbedResult:
    """Runs the agent `runs` times for `steps` steps, each run on a testbed
    of its own with `arms` arms (see the module's text for the arms, the
    agents and their settings), on `threads` threads (None: one per CPU this
    process may use; the results do not depend on it). Ctrl-C stops it
    within a fraction of a second (KeyboardInterrupt). ValueError or
    TypeError, naming the setting, for settings out of range or of the
    wrong type."""
    settings = settings_of(agent, family, **agent_settings)
    runs, steps, arms = _count("runs", runs), _count("steps", steps), _count("arms", arms)
    if not isinstance(seed, (int, np.integer)) or isinstance(seed, bool) or not 0 <= seed <= MOST_SEED:
        raise ValueError(f"the seed must be an integer from 0 to 2**32 - 1 ({MOST_SEED}), not {seed!r}")
    if not isinstance(nonstationary, (bool, np.bool_)):
        raise TypeError(f"nonstationary must be True or False, not {nonstationary!r}")
    threads = len(os.sched_getaffinity(0)) if threads is None else _count("threads", threads)
    sums = _mdplab.bandit_testbed(agent, settings, runs, steps, arms, int(seed), _number("mean", mean),
                                  bool(nonstationary), family, threads)
    optimal = sums["optimal_counts"]
    return TestbedResult(agent=agent, settings=settings, runs=runs, steps=steps, arms=arms, seed=int(seed),
                         mean=float(mean), nonstationary=bool(nonstationary), family=family,
                         average_reward=sums["reward_sums"] / runs,
                         average_reward_ci95=_half_widths(sums["reward_sums"], sums["reward_squares"], runs),
                         optimal_action=optimal / runs,
                         optimal_action_ci95=_half_widths(optimal, optimal, runs),
                         run_average_reward=sums["run_rewards"], run_optimal_action=sums["run_optimal"])


@dataclass(frozen=True)
class StudyLine:
    """One line of a parameter study: the agent with `fixed` settings, run
    at each of `values` of the setting `varied`; label names it in the legend."""
    label: str
    agent: str
    varied: str
    values: Sequence[float]
    fixed: Mapping[str, Any] = field(default_factory=dict)


@dataclass(frozen=True, eq=False)
class StudyCurve:
    """A parameter study's line as measured: per value of the varied setting,
    the mean reward over all steps and runs and the half-width of its 95%
    Student-t interval over the runs."""
    label: str
    agent: str
    varied: str
    values: np.ndarray
    mean: np.ndarray
    ci95: np.ndarray


def _powers(low: int, high: int) -> list[float]:
    return [2.0**k for k in range(low, high + 1)]


# The classic study on the 10-armed testbed (each agent's parameter in
# powers of 2); the gradient bandit's alpha stops at 1, the largest step.
CLASSIC_STUDY = (
    StudyLine("epsilon-greedy (epsilon)", "epsilon_greedy", "epsilon", _powers(-7, -2)),
    StudyLine("gradient bandit (alpha)", "gradient", "alpha", _powers(-5, 0)),
    StudyLine("UCB (c)", "ucb", "c", _powers(-4, 2)),
    StudyLine("greedy, optimistic initial (initial; alpha = 0.1)", "epsilon_greedy", "initial", _powers(-2, 2),
              {"epsilon": 0.0, "alpha": 0.1}),
    StudyLine("Thompson sampling (prior_sd)", "thompson", "prior_sd", _powers(-3, 2)),
)


def parameter_study(lines: Sequence[StudyLine] = CLASSIC_STUDY, **testbed_settings: Any) -> list[StudyCurve]:
    """Each line's agent at each value of its varied setting, on the testbed
    that testbed_settings describe (testbed()'s runs, steps, arms, seed,
    mean, nonstationary, family, threads): the mean reward over all steps
    (the first 1000 by default) with its 95% interval over the runs."""
    curves = []
    for line in lines:
        if line.varied in line.fixed:
            raise ValueError(f"the line {line.label!r} both varies and fixes {line.varied}")
        points = []
        for value in line.values:
            settings: dict[str, Any] = {**line.fixed, line.varied: value}
            points.append(testbed(line.agent, **testbed_settings, **settings).mean_reward())
        curves.append(StudyCurve(line.label, line.agent, line.varied, np.asarray(line.values, dtype=float),
                                 np.array([p[0] for p in points]), np.array([p[1] for p in points])))
    return curves
