"""What a sweep keeps: per setting and seed each episode's fields (FIELDS),
the settings as recorded, the Results that hold them with their summary
and their comparison, the tidy table to and from CSV, and the 95%
intervals of the statistics."""
from __future__ import annotations

import itertools
import math
from typing import Any, Callable, Iterable, Mapping

import numpy as np

# What a Results keeps per episode, in the CSV's column order: the
# discounted return, the undiscounted return, the steps taken and whether
# the step limit ended the episode. A run returning a bare array gives the
# first alone.
RETURN = "return"
FIELDS = (RETURN, "undiscounted", "length", "truncated")
FIELD_TYPES = {RETURN: np.float64, "undiscounted": np.float64, "length": np.int64, "truncated": np.bool_}
# What each field measures, in words: for axis labels and summaries.
FIELD_MEANINGS = {RETURN: "discounted return", "undiscounted": "undiscounted return", "length": "episode length (steps)",
                  "truncated": "share of episodes truncated"}

# The columns of the CSV beside the settings.
AGENT = "agent"
VERSION = "version"
_SEED = "seed"
_EPISODE = "episode"


def recorded_settings(run: Callable, setting: Mapping[str, Any]) -> dict[str, Any]:
    """What a Results records of a run's setting: the agent (the setting's
    own "agent", else the run's `agent` attribute, else its name), then
    every setting the run takes with its default (the run's `defaults`
    attribute), then the setting's own values."""
    agent = setting.get(AGENT, getattr(run, "agent", getattr(run, "__name__", type(run).__name__)))
    return {AGENT: agent, **getattr(run, "defaults", {}), **setting}


def as_record(out: Any) -> dict[str, np.ndarray]:
    """A run's answer as {field: 1-D array}: a bare array is its returns."""
    if not isinstance(out, Mapping):
        return {RETURN: np.asarray(out, dtype=float)}
    unknown = sorted(set(out) - set(FIELDS))
    if RETURN not in out or unknown:
        raise ValueError(f"a run returns its returns or a dict of {', '.join(FIELDS)} holding {RETURN!r}, "
                         f"not one with {', '.join(map(str, out))}")
    return {field: np.asarray(out[field], dtype=FIELD_TYPES[field]) for field in FIELDS if field in out}


def t_quantile(n: int) -> float:
    """The 97.5% quantile of Student's t with n - 1 degrees of freedom (the
    factor of a 95% interval over n values), from SciPy; NaN below 2."""
    if n < 2:
        return math.nan
    return float(_stats().t.ppf(0.975, n - 1))


def interval(values: np.ndarray, axis: int = 0) -> tuple[np.ndarray, np.ndarray]:
    """(mean, half-width of the 95% Student-t interval of the mean) over
    `axis`: the values are one per seed. The half-width is NaN for one seed."""
    values = np.asarray(values, dtype=float)
    n = values.shape[axis]
    mean = values.mean(axis=axis)
    if n < 2:
        return mean, np.full_like(mean, math.nan)
    return mean, t_quantile(n) * values.std(axis=axis, ddof=1) / math.sqrt(n)


def _stats():
    try:
        from scipy import stats
    except ImportError:
        raise ImportError("the 95% intervals need SciPy: install Debian's python3-scipy") from None
    return stats


def welch(first: np.ndarray, second: np.ndarray) -> dict[str, float]:
    """Welch's comparison of two means (one value per seed each, their
    variances not assumed equal): the difference of the means (first minus
    second), the half-width ci95 of its 95% Welch t interval, Welch's t, its
    degrees of freedom df (Welch-Satterthwaite) and the two-sided p-value of
    SciPy's ttest_ind(equal_var=False). NaN where fewer than two values or
    no spread leave them undefined."""
    first, second = np.asarray(first, dtype=float), np.asarray(second, dtype=float)
    difference = float(first.mean() - second.mean()) if first.size and second.size else math.nan
    out = {"difference": difference, "ci95": math.nan, "t": math.nan, "df": math.nan, "p": math.nan}
    if first.size < 2 or second.size < 2:
        return out
    shares = first.var(ddof=1) / first.size, second.var(ddof=1) / second.size
    error = math.sqrt(shares[0] + shares[1])
    if error == 0:
        return out
    df = error ** 4 / (shares[0] ** 2 / (first.size - 1) + shares[1] ** 2 / (second.size - 1))
    stats = _stats()
    test = stats.ttest_ind(first, second, equal_var=False)
    out.update(ci95=float(stats.t.ppf(0.975, df) * error), t=float(test.statistic), df=float(df),
               p=float(test.pvalue))
    return out


def _finals(values: np.ndarray, final: int | None) -> tuple[np.ndarray, int]:
    """Each seed's mean over its last K episodes of a (seeds, episodes)
    array, and K: `final`, a tenth of the episodes by default."""
    seeds, episodes = values.shape
    last = min(final or max(1, episodes // 10), max(episodes, 1))
    return (values[:, -last:].mean(axis=1) if episodes else np.full(seeds, np.nan)), last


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
        flat = [as_record(r) for r in records]
        if len(flat) != len(self.settings) * len(self.seeds):
            raise ValueError("one record per setting and seed")
        n = len(self.seeds)
        fields = [field for field in FIELDS if all(field in r for r in flat)] or [RETURN]
        self._records = [{field: np.stack([r[field] for r in flat[i * n:(i + 1) * n]])
                          if n else np.empty((0, 0), dtype=FIELD_TYPES[field]) for field in fields}
                         for i in range(len(self.settings))]

    def returns(self, index: int) -> np.ndarray:
        """The discounted returns of the index-th setting, (seeds, episodes)."""
        return self.values(index, RETURN)

    def values(self, index: int, field: str = RETURN) -> np.ndarray:
        """One per-episode field of the index-th setting, (seeds, episodes);
        ValueError naming the fields kept when these results keep no such field."""
        if field not in self._records[index]:
            raise ValueError(f"these results keep no {field!r} per episode (they keep {', '.join(self.fields())})")
        return self._records[index][field]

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

    def summary(self, threshold: float | None = None, final: int | None = None,
                field: str = RETURN) -> list[dict[str, Any]]:
        """One dict per setting: its settings, the seeds (n), per episode the
        mean, std (sample standard deviation over the seeds) and ci95
        (half-width of the 95% Student-t interval of the mean over the
        seeds) of the field (the discounted return by default);
        final_episodes (K: `final`, a tenth of the episodes by default),
        final (the mean over the seeds of each seed's mean over its last K
        episodes) and final_ci95 (the half-width of the 95% Student-t
        interval of that mean over the seeds); given a threshold,
        episodes_to_threshold (the first episode whose mean reaches it, None
        if none does)."""
        out: list[dict[str, Any]] = []
        for index, setting in enumerate(self.settings):
            values = self.values(index, field).astype(float)
            n, episodes = values.shape
            mean, ci95 = interval(values)
            std = values.std(axis=0, ddof=1) if n > 1 else np.zeros(episodes)
            finals, last = _finals(values, final)
            final_mean, final_ci95 = interval(finals)
            row: dict[str, Any] = {**setting, "n": n, "mean": mean, "std": std, "ci95": ci95,
                                   "final_episodes": last, "final": float(final_mean),
                                   "final_ci95": float(final_ci95)}
            if threshold is not None:
                reached = np.flatnonzero(mean >= threshold)
                row["episodes_to_threshold"] = int(reached[0]) + 1 if reached.size else None
            out.append(row)
        return out

    def compare(self, final: int | None = None, field: str = RETURN) -> list[dict[str, Any]]:
        """One dict per pair of settings (first before second in settings'
        order): their indices first and second, final_episodes (K, as in
        summary) and welch() of their final values over the seeds (each
        seed's mean over its last K episodes of the field): the difference
        of the means (first minus second) with the half-width ci95 of its 95%
        Welch t interval, t, df and the p-value. Two settings' intervals in
        summary may overlap while this interval of their difference leaves
        out zero."""
        finals = [_finals(self.values(index, field).astype(float), final) for index in range(len(self.settings))]
        return [{"first": i, "second": j, "final_episodes": finals[i][1], **welch(finals[i][0], finals[j][0])}
                for i, j in itertools.combinations(range(len(self.settings)), 2)]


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
            records.append({field: rows[field].to_numpy(dtype=FIELD_TYPES[field]) for field in fields})
    return Results(settings, seeds or [], records, version=str(versions[0]) if len(versions) else None)
