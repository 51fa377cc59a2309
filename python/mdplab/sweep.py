"""python3 -m mdplab.sweep: one learner over settings and seeds, the tidy
table to CSV, the learning curves to a picture, a summary table printed.

    python3 -m mdplab.sweep --layout BookGrid --agent q --epsilon 0.1,0.3 --alpha 0.5 \\
        --episodes 500 --seeds 1-20 --out runs.csv --plot curves.png [--scheduler tcp://HOST:8786]

Every setting option takes a comma-separated list; the sweep runs their
cross product, each with every seed. The summary gives each setting's final
value with its 95% Student-t interval, then each pair of settings'
difference with its 95% Welch t interval and p-value.
"""
from __future__ import annotations

import argparse
import math
import os
import sys

from . import experiments
from ._mdplab import DEFAULT_ITERATIONS, LARGEST_REWARD, TRACE_DECAY_RANGE
from .gridworld import LAYOUTS

AGENTS = {"q": experiments.q_learning_run, "value": experiments.value_iteration_run, "rtdp": experiments.rtdp_run,
          "mcts": experiments.mcts_run}
# The agents that plan (ahead, or at each step by search): each stands alone.
PLANNERS = ("value", "rtdp", "mcts")

# ---- learners by name: --agent takes a list of them, --lambda, --planning-steps ----

# The tabular learners beside q, by tilescape's -a names.
LEARNERS = tuple(agent for agent in experiments.AGENT_READS if agent not in AGENTS)


def _agents(text):
    """"q,sarsa" -> ["q", "sarsa"]; value, rtdp and mcts stand alone."""
    agents = [part.strip() for part in text.split(",")]
    unknown = [a for a in agents if a not in AGENTS and a not in LEARNERS]
    if unknown:
        raise argparse.ArgumentTypeError(f"unknown agent {unknown[0]!r}: choose from "
                                         f"{', '.join(('q',) + LEARNERS + PLANNERS)}")
    for planner in PLANNERS:
        if planner in agents and len(agents) > 1:
            raise argparse.ArgumentTypeError(f"{planner} plans rather than learns: give it alone")
    return agents


def _learner_run(agents, settings):
    """The run function for the agents asked for, with their settings added:
    q alone runs as it always has; several learners, or another one, vary the
    agent setting of experiments.learning_run."""
    if agents == ["q"] or agents[0] in PLANNERS:
        return AGENTS[agents[0]], settings
    return experiments.learning_run, {**settings, "agent": agents}

# ---- end of learners by name ----

# option -> (setting, type) of the settings a run takes.
SETTINGS = {"layout": ("layout", str), "epsilon": ("epsilon", float), "alpha": ("alpha", float),
            "discount": ("discount", float), "noise": ("noise", float), "living_reward": ("living_reward", float),
            "episodes": ("episodes", int), "train": ("train", int), "steps": ("steps", int),
            "max_steps": ("max_steps", int), "iterations": ("iterations", int), "tolerance": ("tolerance", float),
            "stopping": ("stopping", str), "lambda_": ("lambda_", float),
            "planning_steps": ("planning_steps", int), "trials": ("trials", int),
            "simulations": ("simulations", int)}


# The most a whole-number setting may be (the runs count in C++ ints) and
# the largest seed (the generators take 32-bit seeds); a living reward's
# bound is the grid world's own, LARGEST_REWARD.
MOST_COUNT = 2**31 - 1
MOST_SEED = 2**32 - 1


# Defaults that DEFAULTS leaves to the learner.
DEFAULT_TEXT = {"iterations": DEFAULT_ITERATIONS, "trials": experiments.RTDP_DEFAULTS["trials"],
                "simulations": experiments.MCTS_DEFAULTS["simulations"],
                "tolerance": "none: all the iterations",
                "stopping": "span with a tolerance and a discount below 1, else change",
                **{k: v for k, v in experiments.LEARNER_DEFAULTS.items() if k != "agent"}}


def seed_list(text: str) -> list[int]:
    """"1-20", "3", "1,5,9-12" -> the seeds in that order."""
    seeds = []
    for part in text.split(","):
        low, dash, high = part.strip().partition("-")
        try:
            first, last = int(low), int(high) if dash else int(low)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not a seed range such as 1-20 or 1,4,7-9") from None
        if first < 0 or last < first:
            raise argparse.ArgumentTypeError(f"the seed range {part.strip()!r} is empty or negative")
        if len(seeds) + last - first + 1 > experiments.MAX_SEEDS:
            raise argparse.ArgumentTypeError(f"{text!r} holds more than {experiments.MAX_SEEDS} seeds")
        if last > MOST_SEED:
            raise argparse.ArgumentTypeError(f"the seed {last} is more than {MOST_SEED}")
        seeds.extend(range(first, last + 1))
    return seeds


def _values(kind):
    def parse(text):
        try:
            values = [kind(part.strip()) for part in text.split(",")]
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not a comma-separated list of {kind.__name__}") from None
        if kind is not str and any(isinstance(v, float) and not math.isfinite(v) for v in values):
            raise argparse.ArgumentTypeError(f"{text!r} holds a value that is not finite")
        return values
    return parse


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m mdplab.sweep", description="Runs one learner over settings and seeds; writes the tidy table to CSV "
                                            "and the learning curves to a picture; prints a summary per setting.",
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="Settings take comma-separated lists, e.g. --epsilon 0.1,0.3; the sweep runs "
                                       "their cross product with every seed.")
    p.add_argument("--agent", type=_agents, default=["q"],
                   help="q: Q-learning; value: episodes following value iteration's policy; rtdp: episodes "
                        "following the policy of real-time dynamic programming after --trials trials; mcts: episodes "
                        "whose every action Monte Carlo tree search chooses with --simulations simulations; or a "
                        "comma-separated "
                        f"list of learners from q, {', '.join(LEARNERS)}, compared in one sweep (default q)")
    p.add_argument("--layout", type=_values(str), default=["BookGrid"],
                   help=f"grid layouts ({', '.join(LAYOUTS)}), layout files or Crawler (default BookGrid)")
    for option, help_text in [("epsilon", "exploration rate"), ("alpha", "learning rate"), ("discount", "discount"),
                              ("noise", "chance a move goes sideways"), ("living_reward", "reward of each move"),
                              ("episodes", "episodes per run"), ("train", "episodes that explore and learn"),
                              ("steps", "the crawler's episode length"),
                              ("max_steps", "a grid episode's most steps, truncated there"),
                              ("iterations", "value iteration's iterations"),
                              ("tolerance", "value iteration stops early once its stopping rule meets this"),
                              ("stopping", "value iteration's stopping rule, change or span"),
                              ("lambda_", "sarsalambda's trace decay"),
                              ("planning_steps", "dynaq's planning updates per step"),
                              ("trials", "rtdp's trials"),
                              ("simulations", "mcts's simulations per action")]:
        setting, kind = SETTINGS[option]
        p.add_argument("--" + option.rstrip("_").replace("_", "-"), dest=option, type=_values(kind),
                       help=f"{help_text} (default {DEFAULT_TEXT.get(setting, experiments.DEFAULTS.get(setting))})")
    p.add_argument("--seeds", type=seed_list, default=seed_list("1-10"), help="seeds, e.g. 1-20 or 1,4,7-9 (default 1-10)")
    p.add_argument("--out", help="write the tidy table (setting, seed, episode, return) to this CSV file")
    p.add_argument("--plot", help="draw the learning curves to this .png or .svg file")
    p.add_argument("--field", choices=experiments.FIELDS, default=experiments.RETURN,
                   help="the measured column plotted and summed up: return (discounted), undiscounted, length (the "
                        "episode's steps) or truncated (default return)")
    p.add_argument("--smooth", type=int, default=1, metavar="N",
                   help="draw each seed's curve averaged over N consecutive episodes (default 1: as measured)")
    p.add_argument("--threshold", type=float, help="report the first episode whose mean reaches this")
    p.add_argument("--final", type=int, metavar="K",
                   help="the final return is each seed's mean over its last K episodes (default a tenth of them)")
    where = p.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="run on the Dask scheduler at this address, e.g. tcp://HOST:8786")
    where.add_argument("--workers", type=int,
                       help="processes of the local pool (default: one per CPU this process may use; "
                            "with one, the runs go serially)")
    where.add_argument("--serial", action="store_true", help="run in this process, one run after another")
    p.add_argument("--connect-timeout", type=float, default=10.0, metavar="SECONDS",
                   help="give up on reaching the --scheduler after this long (default 10)")
    return p


def _settings(args, p):
    settings = {}
    for option, (setting, _) in SETTINGS.items():
        values = getattr(args, option)
        if values is not None:
            settings[setting] = values
    for layout in settings["layout"]:
        if layout not in LAYOUTS + (experiments.CRAWLER,) and not os.path.isfile(layout):
            p.error(f"unknown layout {layout!r}: use one of {', '.join(LAYOUTS + (experiments.CRAWLER,))} "
                    "or a layout file")
    planner = {"value": "value iteration", "rtdp": "rtdp", "mcts": "mcts"}.get(args.agent[0])
    if planner and experiments.CRAWLER in settings["layout"]:
        p.error(f"{planner} plans on a grid layout, not on the crawler")
    least, most = TRACE_DECAY_RANGE
    if any(not least <= v <= most for v in settings.get("lambda_", [])):
        p.error(f"--lambda lies between {least:g} and {most:g}")
    if any(v < 0 for v in settings.get("planning_steps", [])):
        p.error("--planning-steps must be 0 or more")
    for setting in ("episodes", "train", "steps", "max_steps", "iterations", "trials", "simulations"):
        if any(v <= 0 for v in settings.get(setting, [])):
            p.error(f"--{setting.replace('_', '-')} must be positive")
    for setting in ("episodes", "train", "steps", "max_steps", "iterations", "planning_steps", "trials",
                    "simulations"):
        if any(v > MOST_COUNT for v in settings.get(setting, [])):
            p.error(f"--{setting.replace('_', '-')} must be at most {MOST_COUNT}")
    if any(abs(v) > LARGEST_REWARD for v in settings.get("living_reward", [])):
        p.error(f"--living-reward lies between {-LARGEST_REWARD:g} and {LARGEST_REWARD:g}")
    if any(not 0 <= v <= 1 for key in ("epsilon", "alpha", "discount", "noise") for v in settings.get(key, [])):
        p.error("--epsilon, --alpha, --discount and --noise lie between 0 and 1")
    for setting in ("iterations", "tolerance", "stopping"):
        if args.agent != ["value"] and setting in settings:
            p.error(f"--{setting} is a setting of --agent value")
    if args.agent != ["rtdp"] and "trials" in settings:
        p.error("--trials is a setting of --agent rtdp")
    if args.agent != ["mcts"] and "simulations" in settings:
        p.error("--simulations is a setting of --agent mcts")
    if any(not v >= 0 for v in settings.get("tolerance", [])):
        p.error("--tolerance must be 0 or more")
    if any(v not in ("change", "span") for v in settings.get("stopping", [])):
        p.error("--stopping is change or span")
    if "span" in settings.get("stopping", []) and any(v == 1 for v in settings.get("discount", [])):
        p.error("--stopping span needs a discount below 1")
    if args.agent[0] in PLANNERS and ("lambda_" in settings or "planning_steps" in settings):
        p.error("--lambda and --planning-steps are settings of the learners sarsalambda and dynaq")
    # A learner's own setting given to learners that do not read it would be
    # accepted and ignored.
    for setting, option, learner in (("lambda_", "--lambda", "sarsalambda"), ("planning_steps", "--planning-steps", "dynaq")):
        if setting in settings and not any(setting in experiments.AGENT_READS[agent] for agent in args.agent):
            p.error(f"{option} is a setting of the learner {learner}, which --agent does not name")
    if args.final is not None and args.final <= 0:
        p.error("--final must be positive")
    if args.smooth <= 0:
        p.error("--smooth must be positive")
    if args.smooth > 1 and not args.plot:
        p.error("--smooth smooths the curves of --plot: give --plot too")
    episodes = min(settings.get("episodes", [experiments.DEFAULTS["episodes"]]))
    if args.smooth > episodes:
        p.error(f"--smooth {args.smooth} is more than the {episodes} episodes of a run")
    if args.workers is not None and args.workers <= 0:
        p.error("--workers must be positive")
    cpus = len(os.sched_getaffinity(0))
    if args.workers is not None and args.workers > cpus:
        p.error(f"--workers {args.workers} is more than the {cpus} CPUs this process may use")
    if args.plot and not args.plot.lower().endswith((".png", ".svg")):
        p.error("--plot names a .png or .svg file")
    if not args.connect_timeout > 0:
        p.error("--connect-timeout must be positive")
    return settings


def _check_writable(p, option, path):
    """Ends the program (status 1) when the file cannot be written, before
    any run: a sweep should not end in an output that cannot be saved."""
    existed = os.path.lexists(path)
    try:
        open(path, "a").close()
    except OSError as error:
        p.exit(1, f"{p.prog}: error: cannot write {option} {path}: {error.strerror}\n")
    if not existed:
        os.remove(path)


def _table(header: list[str], rows: list[list[str]]) -> str:
    widths = [max(len(line[i]) for line in [header] + rows) for i in range(len(header))]
    return "\n".join("  ".join(cell.rjust(width) for cell, width in zip(line, widths)) for line in [header] + rows)


def _keys(results: experiments.Results) -> list[str]:
    """The settings that tell the summary's rows apart: the varied ones, else those the runs read."""
    return results.varied() or [key for key in experiments.common_settings(results.settings, [])
                                if key != experiments.AGENT]


def summary_table(results: experiments.Results, threshold: float | None = None,
                  final: int | None = None, field: str = experiments.RETURN) -> str:
    """The summary as text: one line per setting, its varied settings, the
    seeds, the final value of the field (the mean over the seeds of each
    seed's mean over its last K episodes; the discounted return by
    default), the half-width of its 95% Student-t interval over the seeds, K
    and, given a threshold, the first episode whose mean reaches it; a line
    below says what the numbers are."""
    keys = _keys(results)
    header = keys + ["seeds", f"final {field}", "± 95%", "last K"]
    header += ["episodes to threshold"] if threshold is not None else []
    rows = []
    for row in results.summary(threshold=threshold, final=final, field=field):
        cells = [str(row.get(key)) for key in keys] + [str(row["n"]), f"{row['final']:.4f}",
                                                        f"{row['final_ci95']:.4f}", str(row["final_episodes"])]
        if threshold is not None:
            reached = row["episodes_to_threshold"]
            cells.append("never" if reached is None else str(reached))
        rows.append(cells)
    return (_table(header, rows) + f"\n\nfinal {field}: the mean over the seeds of each seed's mean "
            f"{experiments.FIELD_MEANINGS[field]} over its last K episodes; ± 95%: the half-width of its 95% "
            "Student-t interval over the seeds")


def comparison_table(results: experiments.Results, final: int | None = None,
                     field: str = experiments.RETURN) -> str:
    """Each pair of settings as text (Results.compare): their varied
    settings, the difference of their final values, the half-width of its
    95% Welch t interval over the seeds and Welch's p-value; a line below
    says what the numbers are. Empty for fewer than two settings."""
    pairs = results.compare(final=final, field=field)
    if not pairs:
        return ""
    keys = _keys(results)

    def values(index):
        return ",".join(str(results.settings[index].get(key)) for key in keys)

    header = [",".join(keys), "vs " + ",".join(keys), "difference", "± 95% Welch", "p"]
    rows = [[values(pair["first"]), values(pair["second"]), f"{pair['difference']:.4f}", f"{pair['ci95']:.4f}",
             f"{pair['p']:.3g}"] for pair in pairs]
    return (_table(header, rows) + f"\n\ndifference: the first setting's final {field} minus the second's; "
            "± 95% Welch: the half-width of the 95% Welch t interval of that difference over the seeds (the "
            "settings' variances not taken as equal); p: the two-sided p-value of Welch's t-test")


def main(argv: list[str] | None = None) -> int:
    p = parser()
    args = p.parse_args(argv)
    settings = _settings(args, p)
    for option, path in (("--out", args.out), ("--plot", args.plot)):
        if path:
            _check_writable(p, option, path)
    client = args.scheduler or ("serial" if args.serial else None)
    try:
        run, settings = _learner_run(args.agent, settings)
        results = experiments.sweep(run, settings, args.seeds, client=client, workers=args.workers,
                                    connect_timeout=args.connect_timeout)
    except ConnectionError as error:
        p.exit(1, f"{p.prog}: error: {error}\n")
    if args.out:
        results.to_csv(args.out)
    if args.plot:
        from . import plot
        plot.learning_curves(results, args.plot, smooth=args.smooth, field=args.field)
    print(summary_table(results, args.threshold, args.final, args.field))
    comparison = comparison_table(results, args.final, args.field)
    if comparison:
        print("\n" + comparison)
    return 0


if __name__ == "__main__":
    sys.exit(main())
