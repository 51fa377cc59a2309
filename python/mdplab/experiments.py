"""Sweeps: one learner over a grid of settings and many seeds, serially, on a
local process pool or on a Dask cluster, with the same numbers wherever a run
went; the results as a tidy table (CSV) and a summary per setting.

    from mdplab import experiments
    results = experiments.sweep(experiments.q_learning_run,
                                {"layout": ["BookGrid"], "epsilon": [0.1, 0.3], "episodes": [500]},
                                seeds=range(1, 21))
    results.to_csv("runs.csv")
    for row in results.summary(): print(row)

Every run is a pure function of (settings, seed): it builds its own
environment and seeds its own generator, so a run gives the same returns in
this process, in a pool's process or on a Dask worker, and a task Dask reruns
after losing a worker gives the same returns again.
"""
import concurrent.futures
import csv
import itertools
import math
import os
import sys
import time

import numpy as np

from ._mdplab import DEFAULT_ITERATIONS

# What q_learning_run and value_iteration_run take when a setting is missing;
# the learning rates are the tilescape program's defaults.
DEFAULTS = {"layout": "BookGrid", "noise": 0.2, "living_reward": 0.0, "episodes": 100, "epsilon": 0.3,
            "alpha": 0.5, "discount": 0.9, "train": None, "steps": 100, "slow": 0.0}

# The name of the crawling robot where a grid layout goes.
CRAWLER = "Crawler"

# The most seeds a sweep takes: every run's returns are kept in memory.
MAX_SEEDS = 1_000_000

_RETURN = "return"
_SEED = "seed"
_EPISODE = "episode"


def _check_settings(settings, allowed):
    unknown = sorted(set(settings) - set(allowed))
    if unknown:
        raise ValueError(f"unknown setting(s) {', '.join(unknown)}: known are {', '.join(sorted(allowed))}")
    return {**DEFAULTS, **settings}


def _pause(setting):
    # A run made slower on purpose, for tests that must act while runs are under way.
    if setting:
        time.sleep(float(setting))


def q_learning_run(settings, seed):
    """The returns of one Q-learning run: settings name the layout (a grid
    layout or "Crawler"), noise, living_reward, episodes, epsilon, alpha,
    discount and train (as mdplab.q_learning, but every episode by default), steps (the crawler's episode
    length); missing ones take DEFAULTS. On a grid layout the run is
    `tilescape -t -a q ... --seed SEED`'s."""
    return learning_run(settings, seed)


# ---- learners by name (learning_run): the agent setting and its own settings ----

# The learner a learning run takes when no agent is named, and the settings
# of the two learners that take more than the rates.
LEARNER_DEFAULTS = {"agent": "q", "lambda_": 0.9, "planning_steps": 10}


def learning_run(settings, seed):
    """The returns of one run of a tabular learner: settings as q_learning_run's,
    plus "agent" (tilescape's -a name: q, sarsa, expectedsarsa, doubleq,
    sarsalambda, montecarlo, dynaq; q by default), "lambda_" (sarsalambda's
    trace decay) and "planning_steps" (dynaq's). On a grid layout the run is
    `tilescape -t -a AGENT ... --seed SEED`'s."""
    from . import Crawler, GridWorld
    from .solvers import run_learner
    s = _check_settings(settings, {**DEFAULTS, **LEARNER_DEFAULTS})
    s = {**LEARNER_DEFAULTS, **s}
    _pause(s["slow"])
    if s["layout"] == CRAWLER:
        env = Crawler(max_steps=int(s["steps"]))
    else:
        env = GridWorld(s["layout"], noise=s["noise"], living_reward=s["living_reward"])
    # Learning throughout unless told otherwise: a greedy policy frozen early
    # can circle away from every exit, and then its episode never ends.
    train = int(s["episodes"]) if s["train"] is None else int(s["train"])
    _, returns = run_learner(s["agent"], env, int(s["episodes"]), s["epsilon"], s["alpha"], s["discount"],
                             seed=int(seed), train=train, lambda_=s["lambda_"], planning_steps=s["planning_steps"])
    return np.asarray(returns, dtype=float)

# ---- end of learners by name ----


def value_iteration_run(settings, seed):
    """The returns of episodes that follow the greedy policy of value
    iteration (settings "iterations", 100 by default, and "discount") on a
    grid layout; the seed drives the moves' noise."""
    from . import GridWorld, value_iteration
    s = _check_settings(settings, {**DEFAULTS, "iterations": DEFAULT_ITERATIONS})
    _pause(s["slow"])
    env = GridWorld(s["layout"], noise=s["noise"], living_reward=s["living_reward"])
    _, policy, _ = value_iteration(env, s["discount"], iterations=int(s.get("iterations", DEFAULT_ITERATIONS)))
    returns = np.empty(int(s["episodes"]))
    observation, _ = env.reset(seed=int(seed))
    for episode in range(len(returns)):
        if episode:
            observation, _ = env.reset()
        total, weight, ended = 0.0, 1.0, False
        while not ended:
            observation, reward, terminated, truncated, _ = env.step(int(policy[observation]))
            total += weight * reward
            weight *= s["discount"]
            ended = terminated or truncated
        returns[episode] = total
    return returns


def expand(settings):
    """The settings of each run: a dict of lists gives their cross product (the
    first key varying slowest), a list of dicts is taken as it is."""
    if isinstance(settings, dict):
        keys = list(settings)
        values = [v if isinstance(v, (list, tuple, range)) else [v] for v in settings.values()]
        return [dict(zip(keys, combination)) for combination in itertools.product(*values)]
    return [dict(setting) for setting in settings]


def _call(run, setting, seed):
    return np.asarray(run(setting, seed), dtype=float)


class _Progress:
    """Runs done, runs per second and time left, on standard error when it is a terminal."""

    def __init__(self, total, stream=None):
        self.total, self.done, self.start = total, 0, time.monotonic()
        self.stream = stream if stream is not None else sys.stderr
        self.shown = hasattr(self.stream, "isatty") and self.stream.isatty()

    def step(self):
        self.done += 1
        if not self.shown:
            return
        elapsed = max(time.monotonic() - self.start, 1e-9)
        rate = self.done / elapsed
        left = (self.total - self.done) / rate
        self.stream.write(f"\r{self.done}/{self.total} runs, {rate:.1f} runs/s, {left:.0f} s left ")
        if self.done == self.total:
            self.stream.write("\n")
        self.stream.flush()


def _serial(run, tasks, progress):
    out = []
    for setting, seed in tasks:
        out.append(_call(run, setting, seed))
        progress.step()
    return out


def _call_many(run, tasks):
    return [_call(run, setting, seed) for setting, seed in tasks]


def _pool(run, tasks, progress, workers):
    # Runs go in chunks, several per process, so that short runs are not
    # outweighed by handing each one to a process.
    size = max(1, len(tasks) // (workers * 8))
    out = [None] * len(tasks)
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        futures = {pool.submit(_call_many, run, tasks[i:i + size]): i for i in range(0, len(tasks), size)}
        for future in concurrent.futures.as_completed(futures):
            first = futures[future]
            for offset, returns in enumerate(future.result()):
                out[first + offset] = returns
                progress.step()
    return out


def _dask(run, tasks, progress, client, connect_timeout):
    from dask.distributed import Client, as_completed
    own = isinstance(client, str)
    if own:
        try:
            client = Client(client, timeout=connect_timeout)
        except OSError as error:  # distributed's time-out is an OSError too
            raise ConnectionError(f"cannot reach the scheduler {client}: {error}") from None
    try:
        # pure=False: every task runs, even two with equal arguments, so the count is the runs'.
        futures = client.map(_call, [run] * len(tasks), [s for s, _ in tasks], [seed for _, seed in tasks],
                             pure=False)
        index = {future.key: i for i, future in enumerate(futures)}
        out = [None] * len(tasks)
        for future in as_completed(futures):
            out[index[future.key]] = future.result()
            progress.step()
        return out
    finally:
        if own:
            client.close()


def _bounded_seeds(seeds):
    """The seeds as a list of ints, drawn lazily: ValueError for more than
    MAX_SEEDS, before they fill the memory."""
    if hasattr(seeds, "__len__") and len(seeds) > MAX_SEEDS:
        raise ValueError(f"a sweep takes at most {MAX_SEEDS} seeds, not {len(seeds)}")
    bounded = [int(seed) for seed in itertools.islice(seeds, MAX_SEEDS + 1)]
    if len(bounded) > MAX_SEEDS:
        raise ValueError(f"a sweep takes at most {MAX_SEEDS} seeds")
    return bounded


def sweep(run, settings, seeds, client=None, workers=None, progress=None, connect_timeout=10):
    """Runs run(setting, seed) for every setting (see expand) and seed: a
    Results. client: None for a local process pool of `workers` processes
    (one per core by default), "serial" for this process, a
    dask.distributed.Client or a scheduler's address ("tcp://HOST:8786").
    run must be picklable (a module's function) for the pool and Dask.
    progress: the stream for the progress line (standard error by default;
    shown only on a terminal). seeds: at most MAX_SEEDS. connect_timeout:
    the seconds to reach a scheduler given by address (ConnectionError
    after them)."""
    settings = expand(settings)
    seeds = _bounded_seeds(seeds)
    tasks = [(setting, seed) for setting in settings for seed in seeds]
    meter = _Progress(len(tasks), progress)
    if isinstance(client, str) and client == "serial":
        returns = _serial(run, tasks, meter)
    elif client is None:
        returns = _pool(run, tasks, meter, workers or os.cpu_count())
    else:
        returns = _dask(run, tasks, meter, client, connect_timeout)
    return Results(settings, seeds, returns)


def _t_quantile(n):
    """The 97.5% quantile of Student's t with n - 1 degrees of freedom (the 95% interval's factor)."""
    if n < 2:
        return math.nan
    try:
        from scipy import stats
        return float(stats.t.ppf(0.975, n - 1))
    except ImportError:
        return 1.959964  # the normal's, a close bound for many seeds


class Results:
    """The returns of a sweep: returns(i) is a (seeds, episodes) array for the
    i-th setting; rows() the tidy table, one row per setting, seed and episode."""

    def __init__(self, settings, seeds, returns):
        self.settings = [dict(s) for s in settings]
        self.seeds = list(seeds)
        flat = list(returns)
        if len(flat) != len(self.settings) * len(self.seeds):
            raise ValueError("one returns array per setting and seed")
        n = len(self.seeds)
        self._returns = [np.stack([np.asarray(r, dtype=float) for r in flat[i * n:(i + 1) * n]])
                         if n else np.empty((0, 0)) for i in range(len(self.settings))]

    def returns(self, index):
        return self._returns[index]

    def keys(self):
        """Every setting's name, in the order first seen."""
        return list(dict.fromkeys(key for setting in self.settings for key in setting))

    def varied(self):
        """The names of the settings that differ between the sweep's settings."""
        return [key for key in self.keys() if len({repr(s.get(key)) for s in self.settings}) > 1]

    def label(self, index):
        """The setting's varied values, "epsilon=0.1, alpha=0.5"; its values when none varies."""
        keys = self.varied() or self.keys()
        return ", ".join(f"{key}={self.settings[index].get(key)}" for key in keys)

    def __eq__(self, other):
        return (isinstance(other, Results) and self.settings == other.settings and self.seeds == other.seeds
                and all(np.array_equal(a, b) for a, b in zip(self._returns, other._returns)))

    def __repr__(self):
        return f"<Results {len(self.settings)} settings x {len(self.seeds)} seeds>"

    def rows(self):
        """The tidy table: dicts of the settings, seed, episode (from 1) and return."""
        for setting, table in zip(self.settings, self._returns):
            for seed, returns in zip(self.seeds, table):
                for episode, value in enumerate(returns, start=1):
                    yield {**setting, _SEED: seed, _EPISODE: episode, _RETURN: value}

    def to_csv(self, path):
        """Writes the tidy table; returns are written with repr, so read_csv gives the same floats."""
        keys = self.keys()
        with open(path, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(keys + [_SEED, _EPISODE, _RETURN])
            for row in self.rows():
                writer.writerow([_text(row.get(key)) for key in keys]
                                + [row[_SEED], row[_EPISODE], repr(float(row[_RETURN]))])

    def summary(self, threshold=None, final=None):
        """One dict per setting: its settings, the seeds (n), per episode the
        mean, std (sample standard deviation) and ci95 (half-width of the 95%
        interval of the mean) of the return, final (the mean return of the
        last `final` episodes, a tenth of them by default) and, given a
        threshold, episodes_to_threshold (the first episode whose mean return
        reaches it, None if none does)."""
        out = []
        for setting, table in zip(self.settings, self._returns):
            n, episodes = table.shape
            mean = table.mean(axis=0)
            std = table.std(axis=0, ddof=1) if n > 1 else np.zeros(episodes)
            ci95 = _t_quantile(n) * std / math.sqrt(n) if n > 1 else np.full(episodes, math.nan)
            last = final or max(1, episodes // 10)
            row = {**setting, "n": n, "mean": mean, "std": std, "ci95": ci95,
                   "final": float(mean[-last:].mean()) if episodes else math.nan}
            if threshold is not None:
                reached = np.flatnonzero(mean >= threshold)
                row["episodes_to_threshold"] = int(reached[0]) + 1 if reached.size else None
            out.append(row)
        return out


def _text(value):
    return "" if value is None else repr(value) if isinstance(value, float) else str(value)


def _value(text):
    """A setting's value from its CSV text: int, float, None (empty) or the text."""
    if text == "":
        return None
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


def read_csv(path):
    """The Results a to_csv wrote."""
    with open(path, newline="") as source:
        reader = csv.reader(source)
        header = next(reader)
        keys = header[:-3]
        runs = {}
        for row in reader:
            setting = tuple(_value(text) for text in row[:-3])
            seed, episode, value = int(row[-3]), int(row[-2]), float(row[-1])
            runs.setdefault(setting, {}).setdefault(seed, []).append((episode, value))
    settings = list(runs)
    seeds = list(runs[settings[0]]) if settings else []
    returns = [[v for _, v in sorted(runs[setting][seed])] for setting in settings for seed in seeds]
    return Results([dict(zip(keys, s)) for s in settings], seeds, returns)
