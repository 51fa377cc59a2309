"""Pictures of the bandit testbed with matplotlib's Agg canvas, as
mdplab.plot draws the learning curves: the two classic pictures (the
average reward and the share of optimal actions against the steps, one line
per agent with its 95% band over the runs) and the parameter study (the mean
reward over all steps against each agent's parameter on a log axis, with
95% error bars). A file's suffix picks the format: .png or .svg.
"""
from __future__ import annotations

from typing import Sequence

import numpy as np

from .bandits import StudyCurve, TestbedResult
from .plot import _axes, _figure, _finish, _label, _save


def _testbed_title(result: TestbedResult) -> str:
    arms = f"{result.arms}-armed {result.family} testbed"
    if result.family == "gaussian":
        arms += f", true values around {result.mean:g}" + (", non-stationary" if result.nonstationary else "")
    return f"{arms}, {result.runs} runs"


def testbed_curves(results: Sequence[TestbedResult], path=None, size=(800, 700), title: str | None = None,
                   labels: Sequence[str] | None = None, axes=None) -> list[tuple[str, np.ndarray, np.ndarray]]:
    """The two classic pictures, one above the other: the average reward and
    the % of optimal actions per step, each result a line (its label(), or
    `labels`) with the band of the 95% Student-t interval over the runs.
    Draws on `axes` when given (two matplotlib Axes of your own figure; path
    then optional), else on a picture of `size` pixels saved to path.
    Returns (label, average reward, optimal share) per result."""
    if not results:
        raise ValueError("the testbed's pictures need at least one result")
    if labels is not None and len(labels) != len(results):
        raise ValueError(f"{len(labels)} labels for {len(results)} results")
    figure = None
    if axes is None:
        figure = _figure(size, layout="constrained")
        axes = figure.subplots(2, 1, sharex=True)
    reward_ax, optimal_ax = axes
    drawn = []
    for index, result in enumerate(results):
        label = labels[index] if labels is not None else result.label()
        steps = np.arange(1, result.steps + 1)
        for ax, mean, band, scale in ((reward_ax, result.average_reward, result.average_reward_ci95, 1.0),
                                      (optimal_ax, result.optimal_action, result.optimal_action_ci95, 100.0)):
            line, = ax.plot(steps, mean * scale, label=label, linewidth=1.0)
            band = np.nan_to_num(band) * scale
            ax.fill_between(steps, mean * scale - band, mean * scale + band, color=line.get_color(), alpha=0.25,
                            linewidth=0)
        drawn.append((label, result.average_reward, result.optimal_action))
    _label(reward_ax, "", "average reward (95% band)", title if title is not None else _testbed_title(results[0]))
    _label(optimal_ax, "steps", "% optimal action (95% band)")
    optimal_ax.set_ylim(0, 100)
    for ax in axes:
        ax.grid(alpha=0.3)
    reward_ax.legend(fontsize=8)
    if path is not None:
        _save(figure if figure is not None else reward_ax.figure, path)
    return drawn


def parameter_study(curves: Sequence[StudyCurve], path=None, size=(800, 500), title: str | None = None,
                    ax=None) -> list[StudyCurve]:
    """The parameter study: per curve the mean reward over all steps against
    the varied setting on a log axis (base 2), with error bars of the 95%
    Student-t interval over the runs, one line per curve labelled with its
    label. Draws on `ax` when given, else on a picture of `size` pixels
    saved to path. Returns the curves drawn."""
    if not curves:
        raise ValueError("a parameter study needs at least one curve")
    figure, ax = _axes(ax, size)
    for curve in curves:
        if np.any(curve.values <= 0):
            raise ValueError(f"{curve.label}: a log axis takes values above 0, not {curve.values.min():g}")
        ax.errorbar(curve.values, curve.mean, yerr=np.nan_to_num(curve.ci95), label=curve.label, marker="o",
                    markersize=3, linewidth=1.2, capsize=2)
    ax.set_xscale("log", base=2)
    _label(ax, "parameter (each line's own: epsilon, alpha, c, initial estimate, prior deviation)",
           "mean reward over all steps (95% interval)", title)
    ax.legend(fontsize=8)
    ax.grid(alpha=0.3)
    _finish(figure, ax, path)
    return list(curves)
