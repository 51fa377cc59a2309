"""Where a sweep's runs go: serially in this process, on a local process
pool or on a Dask cluster, each run a pure function of (settings, seed) so
that its numbers are the same wherever it went; the progress line; the
seeds a sweep takes."""
from __future__ import annotations

import concurrent.futures
import itertools
import os
import sys
import time
from typing import Any, Callable, Iterable, Mapping

from .results import Results, as_record, recorded_settings

# The most seeds a sweep takes: every run's returns are kept in memory.
MAX_SEEDS = 1_000_000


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
    return as_record(run(setting, seed))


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
