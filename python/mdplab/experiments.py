"""Sweeps: one learner over a grid of settings and many seeds, serially, on a
local process pool or on a Dask cluster, with the same numbers wherever a run
went; the results as a tidy table (CSV), a summary per setting and a comparison
of each pair of settings::

    from mdplab import experiments
    results = experiments.sweep(experiments.q_learning_run,
                                {"layout": ["BookGrid"], "epsilon": [0.1, 0.3], "episodes": [500]},
                                seeds=range(1, 21))
    results.to_csv("runs.csv")
    for row in results.summary(): print(row)
    for pair in results.compare(): print(results.label(pair["first"]), "-", results.label(pair["second"]), pair)

Every run is a pure function of (settings, seed): it builds its own
environment and seeds its own generator, so a run gives the same returns in
this process, in a pool's process or on a Dask worker, and a task Dask reruns
after losing a worker gives the same returns again.

The runs are in mdplab.runs, where they go in mdplab.executors, what they
give in mdplab.results; this module gathers them under one name.
"""
from ._mdplab import DEFAULT_ITERATIONS
from .executors import MAX_SEEDS, expand, pool_size, sweep
from .results import (AGENT, FIELD_MEANINGS, FIELDS, RETURN, VERSION, Results, interval, read_csv,
                      recorded_settings, t_quantile, welch)
from .runs import (AGENT_READS, CRAWLER, CRAWLER_READS, DEFAULT_TRAINING, DEFAULTS, GRID_READS, LEARNER_DEFAULTS,
                   MCTS_DEFAULTS, RTDP_DEFAULTS, mcts_run, SLOW, VALUE_DEFAULTS, common_settings, learning_run, q_learning_run, rtdp_run,
                   settings_read, value_iteration_run)

# In the order of the API page: the runs and their settings, where they go, what they give.
__all__ = ["DEFAULT_ITERATIONS", "DEFAULT_TRAINING", "DEFAULTS", "SLOW", "CRAWLER", "q_learning_run",
           "LEARNER_DEFAULTS", "learning_run", "VALUE_DEFAULTS", "value_iteration_run", "RTDP_DEFAULTS", "rtdp_run",
           "MCTS_DEFAULTS", "mcts_run", "GRID_READS",
           "CRAWLER_READS", "AGENT_READS", "settings_read", "common_settings", "MAX_SEEDS", "expand", "pool_size",
           "sweep", "RETURN", "FIELDS", "FIELD_MEANINGS", "AGENT", "VERSION", "recorded_settings", "t_quantile",
           "interval", "welch", "Results", "read_csv"]
