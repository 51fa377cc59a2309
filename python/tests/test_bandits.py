"""The bandit testbed from Python: its results per step and per run, their
intervals, seeds and threads, the checks of its settings, its pictures and
its sweep command."""
import csv
import subprocess
import sys

import numpy as np
import pytest
from matplotlib import image

from mdplab import bandit_plot, bandit_sweep, bandits, results

SMALL = {"runs": 60, "steps": 40}


@pytest.mark.parametrize("agent, settings", [
    ("epsilon_greedy", {"epsilon": 0.1}),
    ("epsilon_greedy", {"epsilon": 0.0, "alpha": 0.1, "initial": 5.0}),
    ("ucb", {"c": 1.0}),
    ("gradient", {"alpha": 0.2, "baseline": False}),
    ("thompson", {"prior_sd": 2.0}),
    ("thompson", {"family": "bernoulli"}),
    ("ucb", {"nonstationary": True, "arms": 3, "mean": -2.0}),
])
def test_every_agent_gives_its_curves_per_step_and_its_means_per_run(agent, settings):
    result = bandits.testbed(agent, **SMALL, **settings)
    for per_step in (result.average_reward, result.optimal_action, result.average_reward_ci95,
                     result.optimal_action_ci95):
        assert per_step.shape == (SMALL["steps"],) and np.all(np.isfinite(per_step))
    assert result.run_average_reward.shape == result.run_optimal_action.shape == (SMALL["runs"],)
    assert np.all((result.optimal_action >= 0) & (result.optimal_action <= 1))
    # The per-step means and the per-run means are two orders of one sum.
    assert result.average_reward.mean() == pytest.approx(result.run_average_reward.mean(), abs=1e-12)
    assert result.optimal_action.mean() == pytest.approx(result.run_optimal_action.mean(), abs=1e-12)
    assert result.settings == bandits.settings_of(agent, settings.get("family", "gaussian"),
                                                  **{k: v for k, v in settings.items()
                                                     if k in bandits.AGENT_SETTINGS[agent]})


def test_the_intervals_per_step_are_the_sweeps_student_t_intervals_over_the_runs():
    # With one step, each run's mean reward is its reward at that step.
    result = bandits.testbed("epsilon_greedy", runs=25, steps=1, epsilon=0.5)
    mean, ci95 = results.interval(result.run_average_reward)
    assert result.average_reward[0] == pytest.approx(mean)
    assert result.average_reward_ci95[0] == pytest.approx(ci95, rel=1e-9)
    optimal, optimal_ci95 = results.interval(result.run_optimal_action)
    assert result.optimal_action_ci95[0] == pytest.approx(optimal_ci95, rel=1e-9)
    assert result.mean_reward() == pytest.approx((mean, ci95))
    assert np.isnan(bandits.testbed("ucb", runs=1, steps=3).average_reward_ci95).all()


def test_a_seed_replays_its_runs_on_any_number_of_threads_and_another_seed_does_not():
    one = bandits.testbed("gradient", runs=50, steps=30, seed=4, threads=1)
    for threads in (2, 3):
        many = bandits.testbed("gradient", runs=50, steps=30, seed=4, threads=threads)
        np.testing.assert_array_equal(many.average_reward, one.average_reward)
        np.testing.assert_array_equal(many.run_optimal_action, one.run_optimal_action)
    other = bandits.testbed("gradient", runs=50, steps=30, seed=5)
    assert not np.array_equal(other.average_reward, one.average_reward)


def test_on_wandering_arms_a_constant_step_tracks_the_best_arm_better_than_sample_averages():
    settings = {"runs": 200, "steps": 5000, "epsilon": 0.1, "nonstationary": True, "seed": 1}
    averages = bandits.testbed("epsilon_greedy", **settings)
    constant = bandits.testbed("epsilon_greedy", alpha=0.1, **settings)
    assert constant.optimal_action[-1000:].mean() > averages.optimal_action[-1000:].mean() + 0.05


@pytest.mark.parametrize("call, error, message", [
    ({"agent": "softmax"}, ValueError, "unknown bandit agent 'softmax': choose from epsilon_greedy, ucb"),
    ({"agent": "ucb", "epsilon": 0.1}, TypeError, "ucb on gaussian arms takes c, not epsilon"),
    ({"agent": "thompson", "family": "bernoulli", "prior_sd": 2}, TypeError, "takes no settings, not prior_sd"),
    ({"agent": "ucb", "family": "poisson"}, ValueError, "family is one of gaussian, bernoulli, not 'poisson'"),
    ({"agent": "ucb", "c": "2"}, TypeError, "c must be a number, not '2'"),
    ({"agent": "gradient", "baseline": 1}, TypeError, "baseline must be True or False, not 1"),
    ({"agent": "ucb", "runs": 0}, ValueError, "runs must be from 1 to 2147483647, not 0"),
    ({"agent": "ucb", "steps": 2.5}, TypeError, "steps must be an integer, not 2.5"),
    ({"agent": "ucb", "arms": 2**31}, ValueError, "arms must be from 1 to 2147483647"),
    ({"agent": "ucb", "threads": 0}, ValueError, "threads must be from 1"),
    ({"agent": "ucb", "seed": 2**32}, ValueError, "the seed must be an integer from 0 to 2**32 - 1"),
    ({"agent": "ucb", "nonstationary": "yes"}, TypeError, "nonstationary must be True or False"),
    ({"agent": "epsilon_greedy", "epsilon": 1.5}, ValueError, "epsilon lies in [0, 1], not 1.5"),
    ({"agent": "epsilon_greedy", "alpha": 0.0}, ValueError, "step size alpha lies in (0, 1], not 0"),
    ({"agent": "gradient", "alpha": 2.0}, ValueError, "gradient bandit's step size alpha lies in (0, 1], not 2"),
    ({"agent": "ucb", "c": -1.0}, ValueError, "UCB's exploration c must be finite and not negative, not -1"),
    ({"agent": "thompson", "prior_sd": 0.0}, ValueError, "prior deviation must be finite and above 0"),
    ({"agent": "ucb", "mean": float("nan")}, ValueError, "the true values' mean must be finite"),
    ({"agent": "ucb", "family": "bernoulli", "mean": 1.0}, ValueError, "the mean is a setting of Gaussian arms"),
    ({"agent": "ucb", "family": "bernoulli", "nonstationary": True}, ValueError, "random walk"),
])
def test_settings_out_of_range_or_of_the_wrong_type_are_refused_naming_them(call, error, message):
    call = {"runs": 2, "steps": 2, **call}
    with pytest.raises(error) as raised:
        bandits.testbed(call.pop("agent"), **call)
    assert message in str(raised.value)


def test_the_parameter_study_measures_each_line_at_each_value(tmp_path):
    lines = [bandits.StudyLine("ucb", "ucb", "c", [0.5, 2.0]),
             bandits.StudyLine("optimistic", "epsilon_greedy", "initial", [1.0, 4.0], {"alpha": 0.1})]
    curves = bandits.parameter_study(lines, runs=40, steps=30, seed=2)
    assert [(c.label, list(c.values)) for c in curves] == [("ucb", [0.5, 2.0]), ("optimistic", [1.0, 4.0])]
    for curve, line in zip(curves, lines):
        for value, mean, ci95 in zip(curve.values, curve.mean, curve.ci95):
            alone = bandits.testbed(line.agent, runs=40, steps=30, seed=2, **line.fixed, **{line.varied: value})
            assert (mean, ci95) == alone.mean_reward()
    drawn = bandit_plot.parameter_study(curves, tmp_path / "study.png", size=(500, 300))
    assert drawn == curves and image.imread(tmp_path / "study.png").shape[:2] == (300, 500)
    with pytest.raises(ValueError, match="both varies and fixes c"):
        bandits.parameter_study([bandits.StudyLine("x", "ucb", "c", [1.0], {"c": 2.0})], runs=2, steps=2)


def test_the_classic_pictures_draw_each_result_and_refuse_other_formats(tmp_path):
    drawn_results = [bandits.testbed("ucb", **SMALL), bandits.testbed("epsilon_greedy", epsilon=0.1, **SMALL)]
    drawn = bandit_plot.testbed_curves(drawn_results, tmp_path / "curves.png", size=(600, 500))
    assert [label for label, *_ in drawn] == [r.label() for r in drawn_results]
    picture = image.imread(tmp_path / "curves.png")
    assert picture.shape[:2] == (500, 600) and picture.std() > 0.05
    with pytest.raises(ValueError, match="ends in .png or .svg"):
        bandit_plot.testbed_curves(drawn_results, tmp_path / "curves.jpg")
    with pytest.raises(ValueError, match="1 labels for 2 results"):
        bandit_plot.testbed_curves(drawn_results, labels=["one"])


def sweep_command(*args, cwd):
    return subprocess.run([sys.executable, "-m", "mdplab.bandit_sweep", *args], capture_output=True, text=True,
                          cwd=cwd, timeout=120)


def test_the_sweep_command_runs_each_agent_over_its_settings(tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    assert bandit_sweep.main(["--agent", "epsilon_greedy", "epsilon=0,1/10", "alpha=none,0.5", "--agent", "gradient",
                              "baseline=false", "--runs", "30", "--steps", "20", "--mean", "4", "--out", "table.csv",
                              "--plot", "curves.svg"]) == 0
    printed = capsys.readouterr().out
    labels = ["epsilon_greedy epsilon=0 alpha=None", "epsilon_greedy epsilon=0 alpha=0.5",
              "epsilon_greedy epsilon=0.1 alpha=None", "epsilon_greedy epsilon=0.1 alpha=0.5",
              "gradient baseline=False"]
    assert [line.rsplit(None, 4)[0].strip() for line in printed.splitlines()[1:6]] == labels
    with open(tmp_path / "table.csv") as table:
        rows = list(csv.DictReader(table))
    assert len(rows) == 5 * 20
    last = rows[-1]
    expected = bandits.testbed("gradient", runs=30, steps=20, mean=4.0, baseline=False)
    assert (last["agent"], last["baseline"], last["step"]) == ("gradient", "False", "20")
    assert float(last["average_reward"]) == expected.average_reward[-1]
    assert float(last["optimal_action_ci95"]) == expected.optimal_action_ci95[-1]
    assert (tmp_path / "curves.svg").stat().st_size > 0


def test_the_sweep_command_draws_the_parameter_study(tmp_path):
    done = sweep_command("--agent", "ucb", "c=1/4,1,4", "--agent", "epsilon_greedy", "epsilon=0", "alpha=0.1",
                         "initial=1,4", "--runs", "20", "--steps", "20", "--study", "study.png", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert image.imread(tmp_path / "study.png").std() > 0.05


@pytest.mark.parametrize("args, message", [
    (["--agent", "softmax"], "unknown agent 'softmax'"),
    (["--agent", "ucb", "epsilon=0.1"], "ucb takes c, not 'epsilon'"),
    (["--agent", "ucb", "c"], "settings are given as NAME=V1,V2,..., not 'c'"),
    (["--agent", "ucb", "c=1", "c=2"], "ucb's c is given twice"),
    (["--agent", "ucb", "c=two"], "ucb's c: 'two' is not a finite number"),
    (["--agent", "gradient", "baseline=maybe"], "gradient's baseline: 'maybe' is not a finite number (true or false)"),
    (["--agent", "ucb", "c=-1"], "UCB's exploration c must be finite and not negative, not -1"),
    (["--agent", "ucb", "--runs", "0"], "--runs lies between 1 and"),
    (["--agent", "ucb", "--seed", str(2**32)], "--seed lies between 0 and 4294967295"),
    (["--agent", "ucb", "--plot", "a.jpg"], "--plot names a .png or .svg file"),
    (["--agent", "ucb", "c=0,1", "--study", "s.png"], "--study draws ucb's c on a log axis: give values above 0"),
    (["--agent", "epsilon_greedy", "epsilon=0,0.1", "alpha=none,0.5", "--study", "s.png"],
     "--study draws each --agent against the one setting it varies: epsilon_greedy varies epsilon, alpha"),
    (["--agent", "ucb", "--family", "bernoulli", "--mean", "1"], "the mean is a setting of Gaussian arms"),
])
def test_the_sweep_command_refuses_bad_settings_before_any_run(tmp_path, monkeypatch, capsys, args, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(SystemExit) as ended:
        bandit_sweep.main([*args, "--runs" if "--runs" not in args else "--steps", "2"])
    assert ended.value.code == 2 and message in capsys.readouterr().err
    assert not list(tmp_path.iterdir())
