"""Sweeps: one learner over a grid of settings and many seeds, serially, on a
local process pool or on a Dask cluster, with the same numbers wherever a run
went; the results as a tidy table (CSV) and a summary per setting::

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
from __future__ import annotations

import concurrent.futures
import itertools
import math
import os
import sys
import time
from typing import Any, Callable, Iterable, Mapping, Sequence

import numpy as np

from ._mdplab import DEFAULT_ITERATIONS

# The episodes after which Q-learning stops exploring and learning, unless
# told otherwise: the tilescape program's default, shared by q_learning,
# QLearningAgent, the sweep's runs and the sweep's command line.
DEFAULT_TRAINING = 100

# What q_learning_run and value_iteration_run take when a setting is missing;
# the learning rates are the tilescape program's defaults. max_steps ends a
# grid episode truncated after that many steps (None: never): once learning
# stops, a greedy policy can keep the agent in a corner away from every
# exit, and its episode would never end.
DEFAULTS = {"layout": "BookGrid", "noise": 0.2, "living_reward": 0.0, "episodes": 100, "epsilon": 0.3,
            "alpha": 0.5, "discount": 0.9, "train": DEFAULT_TRAINING, "steps": 100, "max_steps": 1000}

# A run made slower on purpose (seconds), for tests that must act while runs
# are under way; taken by the built-in runs, recorded only when given.
SLOW = "slow"

# The name of the crawling robot where a grid layout goes.
CRAWLER = "Crawler"

# The most seeds a sweep takes: every run's returns are kept in memory.
MAX_SEEDS = 1_000_000

# What a Results keeps per episode, in the CSV's column order: the
# discounted return, the undiscounted return, the steps taken and whether
# the step limit ended the episode. A run returning a bare array gives the
# first alone.
RETURN = "return"
FIELDS = (RETURN, "undiscounted", "length", "truncated")
_KINDS = {RETURN: np.float64, "undiscounted": np.float64, "length": np.int64, "truncated": np.bool_}

# The columns of the CSV beside the settings.
AGENT = "agent"
VERSION = "version"
_SEED = "seed"
_EPISODE = "episode"

# A setting the runs take as the crawler's episode length.
_STEPS = "steps"


def _check_settings(settings, allowed):
    unknown = sorted(set(settings) - set(allowed) - {SLOW})
    if unknown:
        raise ValueError(f"unknown setting(s) {', '.join(unknown)}: known are {', '.join(sorted(allowed))}")
    return {**allowed, **settings}


def _pause(setting):
    # A run made slower on purpose, for tests that must act while runs are under way.
    if setting:
        time.sleep(float(setting))


def _limit(max_steps):
    return None if max_steps is None else int(max_steps)


def _grid(layout, s):
    from . import GridWorld
    return GridWorld(layout, noise=s["noise"], living_reward=s["living_reward"], max_steps=_limit(s["max_steps"]))


def q_learning_run(settings: Mapping[str, Any], seed: int) -> dict[str, np.ndarray]:
    """One Q-learning run's records: settings name the layout (a grid
    layout, a layout file or "Crawler"), noise, living_reward, episodes,
    epsilon, alpha, discount, train (the episodes that explore and learn,
    DEFAULT_TRAINING as for mdplab.q_learning), steps (the crawler's
    episode length) and max_steps (a grid episode's longest, truncated
    there; None for no limit); missing ones take DEFAULTS. Returns per episode the
    discounted return ("return"), the undiscounted one, the steps taken
    ("length") and whether the step limit ended it ("truncated"). On a grid
    layout the run is `tilescape -t -a q ... --seed SEED`'s."""
    return learning_run(settings, seed)


# ---- learners by name (learning_run): the agent setting and its own settings ----

# The learner a learning run takes when no agent is named, and the settings
# of the two learners that take more than the rates.
LEARNER_DEFAULTS = {"agent": "q", "lambda_": 0.9, "planning_steps": 10}


def learning_run(settings: Mapping[str, Any], seed: int) -> dict[str, np.ndarray]:
    """The records of one run of a tabular learner: settings as q_learning_run's,
    plus "agent" (tilescape's -a name: q, sarsa, expectedsarsa, doubleq,
    sarsalambda, montecarlo, dynaq; q by default), ``lambda_`` (sarsalambda's
    trace decay) and ``planning_steps`` (dynaq's). On a grid layout the run is
    `tilescape -t -a AGENT ... --seed SEED`'s."""
    from . import Crawler, _mdplab
    s = _check_settings(settings, {**DEFAULTS, **LEARNER_DEFAULTS})
    _pause(s.get(SLOW))
    rates = (float(s["epsilon"]), float(s["alpha"]), float(s["discount"]), int(seed), int(s["train"]))
    agent, lambda_, planning_steps = str(s["agent"]), float(s["lambda_"]), int(s["planning_steps"])
    if s["layout"] == CRAWLER:
        _, records = _mdplab.crawler_q_learning_records(Crawler()._core, int(s["episodes"]), int(s[_STEPS]), *rates,
                                                        agent=agent, lambda_=lambda_, planning_steps=planning_steps)
    else:
        _, records = _mdplab.q_learning_records(_grid(s["layout"], s)._core, int(s["episodes"]), *rates,
                                                max_steps=_limit(s["max_steps"]), agent=agent, lambda_=lambda_,
                                                planning_steps=planning_steps)
    return {RETURN: records["discounted"], "undiscounted": records["undiscounted"], "length": records["steps"],
            "truncated": records["truncated"]}


learning_run.defaults = {**DEFAULTS, **LEARNER_DEFAULTS}  # type: ignore[attr-defined]

# ---- end of learners by name ----


q_learning_run.agent = "q"  # type: ignore[attr-defined]
q_learning_run.defaults = DEFAULTS  # type: ignore[attr-defined]

VALUE_DEFAULTS = {key: DEFAULTS[key] for key in ("layout", "noise", "living_reward", "episodes", "discount",
                                                 "max_steps")}
VALUE_DEFAULTS["iterations"] = DEFAULT_ITERATIONS


def value_iteration_run(settings: Mapping[str, Any], seed: int) -> dict[str, np.ndarray]:
    """The records (as q_learning_run's) of episodes that follow the greedy
    policy of value iteration (settings "iterations", 100 by default, and
    "discount") on a grid layout; the seed drives the moves' noise."""
    from . import value_iteration
    s = _check_settings(settings, {**DEFAULTS, **VALUE_DEFAULTS})
    _pause(s.get(SLOW))
    env = _grid(s["layout"], s)
    _, policy, _ = value_iteration(env, s["discount"], iterations=int(s["iterations"]))
    episodes = int(s["episodes"])
    out = {field: np.zeros(episodes, dtype=_KINDS[field]) for field in FIELDS}
    observation, _ = env.reset(seed=int(seed))
    for episode in range(episodes):
        if episode:
            observation, _ = env.reset()
        total, weight, ended = 0.0, 1.0, False
        while not ended:
            observation, reward, terminated, truncated, _ = env.step(int(policy[observation]))
            total += weight * reward
            weight *= s["discount"]
            out["undiscounted"][episode] += reward
            out["length"][episode] += 1
            out["truncated"][episode] = truncated
            ended = terminated or truncated
        out[RETURN][episode] = total
    return out


value_iteration_run.agent = "value"  # type: ignore[attr-defined]
value_iteration_run.defaults = VALUE_DEFAULTS  # type: ignore[attr-defined]


def recorded_settings(run: Callable, setting: Mapping[str, Any]) -> dict[str, Any]:
    """What a Results records of a run's setting: the agent (the setting's
    own "agent", else the run's `agent` attribute, else its name), then
    every setting the run takes with its default (the run's `defaults`
    attribute), then the setting's own values."""
    agent = setting.get(AGENT, getattr(run, "agent", getattr(run, "__name__", type(run).__name__)))
    return {AGENT: agent, **getattr(run, "defaults", {}), **setting}


def expand(settings: Mapping[str, Any] | Iterable[Mapping[str, Any]]) -> list[dict[str, Any]]:
    """The settings of each run: a dict of lists gives their cross product (the
    first key varying slowest), a list of dicts is taken as it is."""
    if isinstance(settings, dict):
        keys = list(settings)
        values = [v if isinstance(v, (list, tuple, range)) else [v] for v in settings.values()]
        return [dict(zip(keys, combination)) for combination in itertools.product(*values)]
    listed: Iterable[Mapping[str, Any]] = settings  # type: ignore[assignment]
    return [dict(setting) for setting in listed]


def _call(run, setting, seed):
    return _record(run(setting, seed))


def _record(out):
    """A run's answer as {field: 1-D array}: a bare array is its returns."""
    if not isinstance(out, Mapping):
        return {RETURN: np.asarray(out, dtype=float)}
    unknown = sorted(set(out) - set(FIELDS))
    if RETURN not in out or unknown:
        raise ValueError(f"a run returns its returns or a dict of {', '.join(FIELDS)} holding {RETURN!r}, "
                         f"not one with {', '.join(map(str, out))}")
    return {field: np.asarray(out[field], dtype=_KINDS[field]) for field in FIELDS if field in out}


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


def pool_size() -> int:
    """The CPUs this process may run on (its affinity), where the pool's
    processes go: os.cpu_count() would count every CPU of the machine."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # no affinity on this platform
        return os.cpu_count() or 1


def sweep(run: Callable, settings: Mapping[str, Any] | Iterable[Mapping[str, Any]], seeds: Iterable[int],
          client: Any = None, workers: int | None = None, progress: Any = None,
          connect_timeout: float = 10) -> Results:
    """Runs run(setting, seed) for every setting (see expand) and seed: a
    Results. client: None for a local process pool of `workers` processes
    (by default one per CPU this process may use, pool_size(); with one, the
    runs go serially in this process), "serial" for this process, a
    dask.distributed.Client or a scheduler's address ("tcp://HOST:8786").
    run must be picklable (a module's function) for the pool and Dask; it
    returns per-episode returns, or a dict of FIELDS' arrays as the built-in
    runs do. progress: the stream for the progress line (standard error by
    default; shown only on a terminal). seeds: at most MAX_SEEDS.
    connect_timeout: the seconds to reach a scheduler given by address
    (ConnectionError after them)."""
    expanded = expand(settings)
    bounded = _bounded_seeds(seeds)
    tasks = [(setting, seed) for setting in expanded for seed in bounded]
    meter = _Progress(len(tasks), progress)
    workers = workers or pool_size()
    if (isinstance(client, str) and client == "serial") or (client is None and workers == 1):
        records = _serial(run, tasks, meter)
    elif client is None:
        records = _pool(run, tasks, meter, workers)
    else:
        records = _dask(run, tasks, meter, client, connect_timeout)
    return Results([recorded_settings(run, setting) for setting in expanded], bounded, records)


def t_quantile(n: int) -> float:
    """The 97.5% quantile of Student's t with n - 1 degrees of freedom (the
    factor of a 95% interval over n values), from SciPy; NaN below 2."""
    if n < 2:
        return math.nan
    try:
        from scipy import stats
    except ImportError:
        raise ImportError("the 95% intervals need SciPy: install Debian's python3-scipy") from None
    return float(stats.t.ppf(0.975, n - 1))


def interval(values: np.ndarray, axis: int = 0) -> tuple[np.ndarray, np.ndarray]:
    """(mean, half-width of the 95% Student-t interval of the mean) over
    `axis`: the values are one per seed. The half-width is NaN for one seed."""
    values = np.asarray(values, dtype=float)
    n = values.shape[axis]
    mean = values.mean(axis=axis)
    if n < 2:
        return mean, np.full_like(mean, math.nan)
    return mean, t_quantile(n) * values.std(axis=axis, ddof=1) / math.sqrt(n)


def _version():
    from . import __version__
    return __version__


class Results:
    """The records of a sweep: records(i) maps each of FIELDS the runs gave to
    a (seeds, episodes) array for the i-th setting, returns(i) the
    discounted returns; rows() the tidy table, one row per setting, seed and
    episode. settings: the recorded settings (recorded_settings: the agent,
    defaults included); version: the package's that made the runs."""

    def __init__(self, settings: Iterable[Mapping[str, Any]], seeds: Iterable[int], records: Iterable[Any],
                 version: str | None = None):
        self.settings = [dict(s) for s in settings]
        self.seeds = list(seeds)
        self.version = version or _version()
        flat = [_record(r) for r in records]
        if len(flat) != len(self.settings) * len(self.seeds):
            raise ValueError("one record per setting and seed")
        n = len(self.seeds)
        fields = [field for field in FIELDS if all(field in r for r in flat)] or [RETURN]
        self._records = [{field: np.stack([r[field] for r in flat[i * n:(i + 1) * n]])
                          if n else np.empty((0, 0), dtype=_KINDS[field]) for field in fields}
                         for i in range(len(self.settings))]

    def returns(self, index: int) -> np.ndarray:
        """The discounted returns of the index-th setting, (seeds, episodes)."""
        return self._records[index][RETURN]

    def records(self, index: int) -> dict[str, np.ndarray]:
        """Every per-episode field kept for the index-th setting, each (seeds, episodes)."""
        return dict(self._records[index])

    def fields(self) -> list[str]:
        """The per-episode fields kept, in FIELDS' order."""
        return list(self._records[0]) if self._records else [RETURN]

    def keys(self) -> list[str]:
        """Every setting's name, in the order first seen."""
        return list(dict.fromkeys(key for setting in self.settings for key in setting))

    def varied(self) -> list[str]:
        """The names of the settings that differ between the sweep's settings."""
        return [key for key in self.keys() if len({repr(s.get(key)) for s in self.settings}) > 1]

    def label(self, index: int) -> str:
        """The setting's varied values, "epsilon=0.1, alpha=0.5"; its values when none varies."""
        keys = self.varied() or self.keys()
        return ", ".join(f"{key}={self.settings[index].get(key)}" for key in keys)

    def __eq__(self, other):
        return (isinstance(other, Results) and self.settings == other.settings and self.seeds == other.seeds
                and self.version == other.version and self.fields() == other.fields()
                and all(np.array_equal(a[f], b[f]) for a, b in zip(self._records, other._records) for f in a))

    def __repr__(self):
        return f"<Results {len(self.settings)} settings x {len(self.seeds)} seeds>"

    def rows(self) -> Iterable[dict[str, Any]]:
        """The tidy table: dicts of the settings, seed, episode (from 1) and the per-episode fields."""
        for setting, table in zip(self.settings, self._records):
            for row, seed in enumerate(self.seeds):
                for episode in range(table[RETURN].shape[1]):
                    yield {**setting, _SEED: seed, _EPISODE: episode + 1,
                           **{field: values[row, episode].item() for field, values in table.items()}}

    def to_frame(self):
        """The tidy table as a pandas DataFrame: the settings, the version,
        the seed, the episode (from 1) and the per-episode fields."""
        import pandas as pd
        keys = self.keys()
        blocks = []
        for setting, table in zip(self.settings, self._records):
            seeds, episodes = table[RETURN].shape
            columns = {key: [setting.get(key)] * (seeds * episodes) for key in keys}
            columns[VERSION] = self.version
            columns[_SEED] = np.repeat(np.asarray(self.seeds, dtype=np.int64), episodes)
            columns[_EPISODE] = np.tile(np.arange(1, episodes + 1, dtype=np.int64), seeds)
            columns.update({field: values.reshape(-1) for field, values in table.items()})
            blocks.append(pd.DataFrame(columns))
        if not blocks:
            return pd.DataFrame(columns=keys + [VERSION, _SEED, _EPISODE] + self.fields())
        return pd.concat(blocks, ignore_index=True)

    def to_csv(self, path) -> None:
        """Writes the tidy table (to_frame's columns): every setting, the
        version, the seed, the episode and the per-episode fields; floats
        are written with repr, so read_csv gives the same floats. The text
        is made a column at a time, not a row at a time."""
        keys, fields = self.keys(), self.fields()
        with open(path, "w", newline="") as out:
            out.write(",".join(keys + [VERSION, _SEED, _EPISODE] + fields) + "\n")
            for setting, table in zip(self.settings, self._records):
                seeds, episodes = table[RETURN].shape
                prefix = ",".join([_text(setting.get(key)) for key in keys] + [_text(self.version)])
                columns = [itertools.repeat(prefix, seeds * episodes),
                           itertools.chain.from_iterable(itertools.repeat(str(seed), episodes) for seed in self.seeds),
                           itertools.chain.from_iterable(itertools.repeat([str(e) for e in range(1, episodes + 1)],
                                                                          seeds))]
                columns += [map(_formatter(table[field]), table[field].reshape(-1).tolist()) for field in fields]
                out.writelines(map("{}\n".format, map(",".join, zip(*columns))))

    def summary(self, threshold: float | None = None, final: int | None = None) -> list[dict[str, Any]]:
        """One dict per setting: its settings, the seeds (n), per episode the
        mean, std (sample standard deviation over the seeds) and ci95
        (half-width of the 95% Student-t interval of the mean over the
        seeds) of the discounted return; final_episodes (K: `final`, a tenth
        of the episodes by default), final (the mean over the seeds of each
        seed's mean return over its last K episodes) and final_ci95 (the
        half-width of the 95% Student-t interval of that mean over the
        seeds); given a threshold, episodes_to_threshold (the first episode
        whose mean return reaches it, None if none does)."""
        out: list[dict[str, Any]] = []
        for setting, table in zip(self.settings, self._records):
            returns = table[RETURN]
            n, episodes = returns.shape
            mean, ci95 = interval(returns)
            std = returns.std(axis=0, ddof=1) if n > 1 else np.zeros(episodes)
            last = min(final or max(1, episodes // 10), max(episodes, 1))
            final_mean, final_ci95 = interval(returns[:, -last:].mean(axis=1) if episodes else np.full(n, np.nan))
            row: dict[str, Any] = {**setting, "n": n, "mean": mean, "std": std, "ci95": ci95,
                                   "final_episodes": last, "final": float(final_mean),
                                   "final_ci95": float(final_ci95)}
            if threshold is not None:
                reached = np.flatnonzero(mean >= threshold)
                row["episodes_to_threshold"] = int(reached[0]) + 1 if reached.size else None
            out.append(row)
        return out


def _formatter(values: np.ndarray) -> Callable[[Any], str]:
    """repr for floats (every digit), str for the rest."""
    if values.dtype.kind == "f":
        return repr
    return str


def _text(value):
    """A setting's CSV text: empty for None, repr for a float (every digit)."""
    text = "" if value is None else repr(value) if isinstance(value, float) else str(value)
    if any(mark in text for mark in ',"\n\r'):
        text = '"' + text.replace('"', '""') + '"'
    return text


def _setting_value(value):
    """A setting read back from the CSV: NaN (an empty cell) is None, NumPy scalars Python's."""
    if isinstance(value, float) and math.isnan(value):
        return None
    return value.item() if isinstance(value, np.generic) else value


def read_csv(path) -> Results:
    """The Results a to_csv wrote, read with pandas' reader (floats to the last digit)."""
    import pandas as pd
    table = pd.read_csv(path, float_precision="round_trip", keep_default_na=False, na_values=[""])
    columns = list(table.columns)
    if VERSION not in columns or _SEED not in columns or _EPISODE not in columns or RETURN not in columns:
        raise ValueError(f"{path}: not a sweep's table (no {VERSION}, {_SEED}, {_EPISODE} or {RETURN} column)")
    keys = columns[:columns.index(VERSION)]
    fields = [field for field in FIELDS if field in columns]
    versions = table[VERSION].unique()
    table = table.sort_values([_EPISODE], kind="stable")
    settings, records, seeds = [], [], None
    for values, group in table.groupby(keys, sort=False, dropna=False) if keys else [((), table)]:
        values = values if isinstance(values, tuple) else (values,)
        settings.append({key: _setting_value(v) for key, v in zip(keys, values)})
        by_seed = group.groupby(_SEED, sort=False)
        order = list(by_seed.groups)
        seeds = order if seeds is None else seeds
        for seed in seeds:
            rows = by_seed.get_group(seed)
            records.append({field: rows[field].to_numpy(dtype=_KINDS[field]) for field in fields})
    return Results(settings, seeds or [], records, version=str(versions[0]) if len(versions) else None)
