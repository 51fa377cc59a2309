"""Sweeps give the same numbers wherever their runs went: in this process, on
a local process pool, on a Dask cluster, and on a Dask cluster that loses a
worker half-way; the tidy CSV reads back as written and the summary is the
statistics of its rows."""
import io
import math
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import mdplab
from mdplab import experiments

SETTINGS = {"layout": ["BookGrid"], "epsilon": [0.1, 0.5], "episodes": [30]}
SEEDS = [1, 2, 3, 4]


@pytest.fixture(scope="module")
def serial():
    return experiments.sweep(experiments.q_learning_run, SETTINGS, SEEDS, client="serial")


@pytest.fixture(scope="module")
def cluster():
    distributed = pytest.importorskip("dask.distributed")
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                       silence_logs=40)
    client = distributed.Client(cluster, timeout=60)
    try:
        yield client
    finally:
        client.close(timeout=30)
        cluster.close(timeout=30)


def test_a_run_is_the_programs_run_under_its_seed(serial):
    env = mdplab.GridWorld("BookGrid")
    for index, epsilon in enumerate(SETTINGS["epsilon"]):
        for row, seed in enumerate(SEEDS):
            _, returns = mdplab.q_learning(env, 30, epsilon, 0.5, 0.9, seed=seed)
            np.testing.assert_array_equal(serial.returns(index)[row], returns)
    # Different seeds and settings really give different runs: equal results below mean something.
    assert not np.array_equal(serial.returns(0)[0], serial.returns(0)[1])
    assert not np.array_equal(serial.returns(0), serial.returns(1))


def test_the_pool_gives_the_serial_results(serial):
    assert experiments.sweep(experiments.q_learning_run, SETTINGS, SEEDS, workers=2) == serial


def test_dask_gives_the_serial_results_by_client_and_by_address(serial, cluster):
    assert experiments.sweep(experiments.q_learning_run, SETTINGS, SEEDS, client=cluster) == serial
    address = cluster.scheduler.address
    assert experiments.sweep(experiments.q_learning_run, SETTINGS, SEEDS, client=address) == serial


def test_a_worker_killed_mid_sweep_still_gives_the_complete_serial_results(serial, cluster):
    # Each run sleeps a while first, so a worker dies with runs under way.
    slow = {**SETTINGS, "slow": [0.6]}
    pids = cluster.run(os.getpid, wait=True)
    victim = sorted(pids.values())[0]
    killed_at = []

    def kill_soon():
        time.sleep(1.0)
        os.kill(victim, signal.SIGKILL)
        killed_at.append(time.monotonic())

    killer = threading.Thread(target=kill_soon)
    killer.start()
    results = experiments.sweep(experiments.q_learning_run, slow, SEEDS, client=cluster)
    finished = time.monotonic()
    killer.join(timeout=30)
    assert killed_at and killed_at[0] < finished, "the worker was killed after the sweep had ended"
    assert victim not in cluster.run(os.getpid, wait=True).values()
    assert [s["slow"] for s in results.settings] == [0.6, 0.6]
    expected = [{k: v for k, v in s.items() if k != "slow"} for s in results.settings]
    assert expected == serial.settings
    assert all(np.array_equal(results.returns(i), serial.returns(i)) for i in range(2))


@pytest.mark.parametrize("settings, expanded", [
    ({"a": [1, 2], "b": ["x", "y"]}, [{"a": 1, "b": "x"}, {"a": 1, "b": "y"}, {"a": 2, "b": "x"}, {"a": 2, "b": "y"}]),
    ({"a": 3, "b": [0.5]}, [{"a": 3, "b": 0.5}]),
    ([{"a": 1}, {"a": 2, "b": 0}], [{"a": 1}, {"a": 2, "b": 0}]),
])
def test_settings_expand_to_their_cross_product_or_stay_a_list(settings, expanded):
    assert experiments.expand(settings) == expanded


def test_unknown_settings_are_refused():
    with pytest.raises(ValueError, match="unknown setting.*epsilom"):
        experiments.q_learning_run({"epsilom": 0.1}, 1)


def test_the_crawler_and_value_iteration_runs_are_pure_functions_of_settings_and_seed():
    for run, settings in [(experiments.q_learning_run, {"layout": "Crawler", "steps": 20, "episodes": 5}),
                          (experiments.value_iteration_run, {"layout": "BridgeGrid", "episodes": 6})]:
        first, again, other = run(settings, 7), run(settings, 7), run(settings, 8)
        assert sorted(first) == sorted(experiments.FIELDS)
        for field in experiments.FIELDS:
            assert first[field].shape == (settings["episodes"],)
            np.testing.assert_array_equal(first[field], again[field])
        assert not np.array_equal(first["return"], other["return"])


@pytest.mark.parametrize("settings, message", [({"stopping": "sup"}, 'unknown stopping rule: "sup"'),
                                               ({"tolerance": -1.0}, "tolerance must be 0 or more"),
                                               ({"tolerance": 1e-3, "stopping": "span", "discount": 1.0},
                                                "span rule: the discount must be in")])
def test_a_value_run_hands_its_tolerance_and_stopping_rule_to_value_iteration(settings, message):
    with pytest.raises(ValueError, match=message):
        experiments.value_iteration_run({"layout": "MazeGrid", "episodes": 1, **settings}, 5)


def test_the_csv_reads_back_as_written(serial, tmp_path):
    path = tmp_path / "runs.csv"
    serial.to_csv(path)
    lines = path.read_text().splitlines()
    assert lines[0] == ("agent,layout,noise,living_reward,episodes,epsilon,alpha,discount,train,steps,max_steps,"
                        "version,seed,episode,return,undiscounted,length,truncated")
    assert len(lines) == 1 + 2 * 4 * 30
    assert experiments.read_csv(path) == serial


def test_the_summary_is_the_statistics_of_the_csv_rows(serial, tmp_path):
    path = tmp_path / "runs.csv"
    serial.to_csv(path)
    rows = {}
    for line in path.read_text().splitlines()[1:]:
        cells = line.split(",")
        epsilon, episode, value = cells[5], cells[13], cells[14]
        rows.setdefault((float(epsilon), int(episode)), []).append(float(value))
    threshold = 0.3
    for row in serial.summary(threshold=threshold, final=5):
        by_episode = [rows[(row["epsilon"], episode)] for episode in range(1, 31)]
        mean = [sum(v) / len(v) for v in by_episode]
        std = [math.sqrt(sum((x - m) ** 2 for x in v) / (len(v) - 1)) for v, m in zip(by_episode, mean)]
        np.testing.assert_allclose(row["mean"], mean)
        np.testing.assert_allclose(row["std"], std)
        # Student's t for 3 degrees of freedom at 97.5%.
        np.testing.assert_allclose(row["ci95"], 3.182446 * np.array(std) / 2, rtol=1e-6)
        assert row["final"] == pytest.approx(sum(mean[-5:]) / 5)
        reached = [e for e, m in enumerate(mean, start=1) if m >= threshold]
        assert row["episodes_to_threshold"] == (reached[0] if reached else None)
        assert row["n"] == 4


class _Terminal(io.StringIO):
    def isatty(self):
        return True


@pytest.mark.parametrize("stream, shown", [(_Terminal(), True), (io.StringIO(), False)])
def test_progress_is_shown_on_a_terminal_only(stream, shown):
    experiments.sweep(experiments.q_learning_run, {"episodes": [2]}, [1, 2, 3], client="serial", progress=stream)
    text = stream.getvalue()
    assert ("3/3 runs" in text and "runs/s" in text and "s left" in text) == shown
    assert bool(text) == shown


def test_the_command_line_sweeps_on_a_scheduler_by_its_address(serial, cluster, tmp_path):
    done = subprocess.run([sys.executable, "-m", "mdplab.sweep", "--epsilon", "0.1,0.5", "--episodes", "30",
                           "--seeds", "1-4", "--out", "runs.csv", "--scheduler", cluster.scheduler.address],
                          capture_output=True, text=True, cwd=tmp_path, timeout=240)
    assert done.returncode == 0, done.stderr
    assert experiments.read_csv(tmp_path / "runs.csv") == serial
