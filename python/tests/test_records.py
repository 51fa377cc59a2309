"""What a sweep records and how it sums it up: the summary's intervals are
Student's t over the seeds, recomputed here from the CSV with SciPy; every
setting, the agent and the version reach the CSV; each episode keeps its
discounted and undiscounted return, its length and whether it was
truncated; one training default everywhere; the pool follows the CPUs the
process may use; --layout takes layout files."""
import csv
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest
from scipy import stats

import mdplab
from mdplab import experiments, sweep

SEEDS = [1, 2, 3, 4, 5]


@pytest.fixture(scope="module")
def results():
    return experiments.sweep(experiments.q_learning_run, {"epsilon": [0.1, 0.5], "episodes": [40]}, SEEDS,
                             client="serial")


def _csv_rows(path):
    with open(path, newline="") as source:
        return list(csv.DictReader(source))


def test_the_summary_intervals_are_students_t_over_the_seeds_recomputed_from_the_csv(results, tmp_path):
    path = tmp_path / "runs.csv"
    results.to_csv(path)
    rows = _csv_rows(path)
    for row in results.summary(final=7):
        mine = [r for r in rows if float(r["epsilon"]) == row["epsilon"]]
        table = np.array([[float(r["return"]) for r in mine if int(r["seed"]) == seed] for seed in SEEDS])
        per_seed = table[:, -7:].mean(axis=1)
        low, high = stats.t.interval(0.95, len(SEEDS) - 1, loc=per_seed.mean(), scale=stats.sem(per_seed))
        assert row["final_episodes"] == 7
        assert row["final"] == pytest.approx(per_seed.mean(), abs=1e-12)
        assert row["final_ci95"] == pytest.approx((high - low) / 2, rel=1e-12)
        low, high = stats.t.interval(0.95, len(SEEDS) - 1, loc=table.mean(axis=0), scale=stats.sem(table, axis=0))
        np.testing.assert_allclose(row["ci95"], (high - low) / 2, rtol=1e-12)
    # The interval of the final mean is not the mean of the per-episode intervals.
    last = results.summary(final=7)[0]
    assert last["final_ci95"] != pytest.approx(last["ci95"][-7:].mean(), rel=1e-3)


def test_the_command_lines_summary_prints_the_final_interval_and_its_k(tmp_path):
    done = subprocess.run([sys.executable, "-m", "mdplab.sweep", "--epsilon", "0.1,0.5", "--episodes", "40",
                           "--seeds", "1-5", "--final", "7", "--serial", "--out", "runs.csv"],
                          capture_output=True, text=True, cwd=tmp_path, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].split() == ["epsilon", "seeds", "final", "return", "±", "95%", "last", "K"]
    for line, row in zip(lines[1:3], experiments.read_csv(tmp_path / "runs.csv").summary(final=7)):
        assert line.split() == [str(row["epsilon"]), "5", f"{row['final']:.4f}", f"{row['final_ci95']:.4f}", "7"]
    assert "last K episodes" in done.stdout and "Student-t" in done.stdout


def test_the_csv_carries_every_setting_the_agent_the_version_and_each_episodes_record(results, tmp_path):
    path = tmp_path / "runs.csv"
    results.to_csv(path)
    rows = _csv_rows(path)
    assert len(rows) == 2 * len(SEEDS) * 40
    for key, value in {**experiments.DEFAULTS, "episodes": 40, "epsilon": 0.1}.items():
        rows_here = [r for r in rows if r["epsilon"] == "0.1"]
        assert {r[key] for r in rows_here} == {str(value)}, key
    assert {r["agent"] for r in rows} == {"q"} and {r["version"] for r in rows} == {mdplab.__version__}
    again = experiments.read_csv(path)
    assert again == results and again.fields() == list(experiments.FIELDS)


def test_each_episode_keeps_both_returns_its_length_and_its_truncation():
    grid = experiments.q_learning_run({"episodes": 60}, 3)
    _, returns, lengths = mdplab._mdplab.q_learning(mdplab.GridWorld("BookGrid")._core, 60, 0.3, 0.5, 0.9, seed=3)
    np.testing.assert_array_equal(grid["return"], returns)
    np.testing.assert_array_equal(grid["length"], lengths)
    # No living reward: the undiscounted return is the exit's, discounted once per step before the exit.
    assert set(np.unique(grid["undiscounted"])) <= {1.0, -1.0}
    np.testing.assert_allclose(grid["return"], grid["undiscounted"] * 0.9 ** (grid["length"] - 1), rtol=1e-12)
    assert not grid["truncated"].any()
    crawler = experiments.q_learning_run({"layout": "Crawler", "episodes": 4, "steps": 30, "discount": 1.0}, 3)
    np.testing.assert_array_equal(crawler["return"], crawler["undiscounted"])
    assert (crawler["length"] == 30).all() and crawler["truncated"].all()
    assert crawler["undiscounted"].std() > 0


def test_a_greedy_policy_caught_away_from_the_exits_is_truncated_at_max_steps():
    # Learning stops after 100 episodes; with this seed the greedy policy then
    # keeps the agent from every exit, and only the step limit ends its episodes.
    run = experiments.q_learning_run({"epsilon": 0.1, "episodes": 200, "max_steps": 300}, 2)
    stuck = run["truncated"]
    assert stuck[100:].any() and not stuck[:100].any()
    assert (run["length"][stuck] == 300).all() and (run["length"][~stuck] < 300).all()
    np.testing.assert_array_equal(run["undiscounted"][stuck], 0.0)


def test_one_training_default_for_the_runs_q_learning_and_the_agent():
    run = experiments.q_learning_run({"episodes": 150}, 9)
    _, default = mdplab.q_learning(mdplab.GridWorld("BookGrid"), 150, 0.3, 0.5, 0.9, seed=9)
    _, throughout = mdplab.q_learning(mdplab.GridWorld("BookGrid"), 150, 0.3, 0.5, 0.9, seed=9, train=150)
    np.testing.assert_array_equal(run["return"], default)
    assert not np.array_equal(default, throughout)
    assert experiments.DEFAULTS["train"] == 100
    import inspect
    assert inspect.signature(mdplab.QLearningAgent).parameters["train"].default == 100


def test_a_layout_file_is_a_layout_of_the_command_line(tmp_path):
    (tmp_path / "corridor.txt").write_text("S . . 1\n")
    done = subprocess.run([sys.executable, "-m", "mdplab.sweep", "--layout", "corridor.txt", "--episodes", "5",
                           "--seeds", "1-2", "--serial", "--out", "runs.csv"],
                          capture_output=True, text=True, cwd=tmp_path, timeout=120)
    assert done.returncode == 0, done.stderr
    read = experiments.read_csv(tmp_path / "runs.csv")
    assert read.settings[0]["layout"] == "corridor.txt"
    _, returns = mdplab.q_learning(mdplab.GridWorld(str(tmp_path / "corridor.txt")), 5, 0.3, 0.5, 0.9, seed=2)
    np.testing.assert_array_equal(read.returns(0)[1], returns)
    missing = subprocess.run([sys.executable, "-m", "mdplab.sweep", "--layout", "nowhere.txt"],
                             capture_output=True, text=True, cwd=tmp_path, timeout=60)
    assert missing.returncode == 2 and "unknown layout 'nowhere.txt'" in missing.stderr


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="no CPU affinity on this platform")
@pytest.mark.parametrize("cpus, pooled", [(1, False), (2, True)])
def test_the_pool_is_sized_by_the_cpus_the_process_may_use(cpus, pooled):
    available = sorted(os.sched_getaffinity(0))
    if len(available) < cpus:
        pytest.skip(f"needs {cpus} CPUs")
    # A pool that records its size instead of starting processes.
    script = textwrap.dedent(f"""
        import concurrent.futures, os
        from mdplab import experiments
        os.sched_setaffinity(0, {set(available[:cpus])!r})
        class Pool(concurrent.futures.ThreadPoolExecutor):
            def __init__(self, max_workers):
                print("pool", max_workers)
                super().__init__(max_workers)
        concurrent.futures.ProcessPoolExecutor = Pool
        results = experiments.sweep(experiments.q_learning_run, {{"episodes": 3}}, [1, 2])
        print("size", experiments.pool_size(), "runs", len(results.returns(0)))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    expected = (f"pool {cpus}\n" if pooled else "") + f"size {cpus} runs 2\n"
    assert done.stdout == expected


def test_the_csv_keeps_the_seeds_order_and_a_setting_of_none(tmp_path):
    results = experiments.sweep(experiments.q_learning_run, {"episodes": [5], "max_steps": [None, 50]}, [3, 1, 2],
                                client="serial")
    results.to_csv(tmp_path / "runs.csv")
    again = experiments.read_csv(tmp_path / "runs.csv")
    assert again.seeds == [3, 1, 2] and [s["max_steps"] for s in again.settings] == [None, 50]
    assert again == results
