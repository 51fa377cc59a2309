"""Comparing the settings of a sweep: each pair's difference of final
values with its 95% Welch t interval and p-value, checked against SciPy's
Welch test on a small CSV, in Results and on the command line; and the
command line's --field and --smooth."""
import numpy as np
import pytest
from scipy import stats

from mdplab import experiments, plot, sweep

SEEDS = [1, 2, 3, 4, 5, 6]


def _written(tmp_path, finals, episodes=4):
    """Results read back from a CSV whose settings' seeds end on the given final
    values (each seed's episodes all alike), a setting per list."""
    rng = np.random.default_rng(3)
    records = [{"return": np.full(episodes, value), "undiscounted": np.full(episodes, value),
                "length": rng.integers(1, 9, episodes)} for values in finals for value in values]
    settings = [{"agent": "q", "epsilon": 0.1 * (i + 1)} for i in range(len(finals))]
    experiments.Results(settings, SEEDS[:len(finals[0])], records).to_csv(tmp_path / "runs.csv")
    return experiments.read_csv(tmp_path / "runs.csv")


def test_each_pair_is_welchs_test_of_scipy_with_its_interval(tmp_path):
    rng = np.random.default_rng(11)
    finals = [rng.normal(0, 1, 6), rng.normal(1, 2, 6), rng.normal(0.5, 0.3, 6)]
    pairs = _written(tmp_path, finals).compare(final=2)
    assert [(pair["first"], pair["second"]) for pair in pairs] == [(0, 1), (0, 2), (1, 2)]
    for pair in pairs:
        first, second = finals[pair["first"]], finals[pair["second"]]
        test = stats.ttest_ind(first, second, equal_var=False)
        assert pair["difference"] == pytest.approx(first.mean() - second.mean(), abs=1e-12)
        assert pair["t"] == pytest.approx(test.statistic, rel=1e-12)
        assert pair["p"] == pytest.approx(test.pvalue, rel=1e-12)
        assert pair["final_episodes"] == 2
        # Shifted to either end of the interval, the first differs from the second at p = 0.05 exactly.
        for end in (pair["difference"] - pair["ci95"], pair["difference"] + pair["ci95"]):
            assert stats.ttest_ind(first - end, second, equal_var=False).pvalue == pytest.approx(0.05, rel=1e-6)


def test_the_difference_can_be_clear_where_the_settings_intervals_overlap(tmp_path):
    results = _written(tmp_path, [[-0.9, -2.2, 0.4, -1.5, 0.3, -1.3], [1.1, 2.3, 0.2, 1.6, -0.1, 1.7]])
    low, high = results.summary(final=1)
    assert high["final"] - high["final_ci95"] < low["final"] + low["final_ci95"]  # the intervals overlap
    pair, = results.compare(final=1)
    assert pair["difference"] + pair["ci95"] < 0 and pair["p"] < 0.05


@pytest.mark.parametrize("finals", [[[1.0], [2.0]], [[1.0, 1.0], [2.0, 2.0]]])
def test_a_difference_without_spread_or_seeds_has_no_interval(tmp_path, finals):
    pair, = _written(tmp_path, finals).compare()
    assert pair["difference"] == -1.0 and np.isnan(pair["ci95"]) and np.isnan(pair["p"])


def _main(capsys, *args):
    """The command line run in this process: (exit status, standard output, standard error)."""
    try:
        status = sweep.main(list(args))
    except SystemExit as end:
        status = end.code
    out, err = capsys.readouterr()
    return status, out, err


@pytest.mark.parametrize("args, message", [
    (["--smooth", "0", "--plot", "c.png"], "--smooth must be positive"),
    (["--smooth", "two", "--plot", "c.png"], "argument --smooth: invalid int value: 'two'"),
    (["--smooth", "30", "--episodes", "20,40", "--plot", "c.png"], "--smooth 30 is more than the 20 episodes"),
    (["--smooth", "5"], "--smooth smooths the curves of --plot"),
    (["--field", "value"], "argument --field: invalid choice: 'value'"),
])
def test_the_command_line_refuses_bad_smoothing_and_fields(capsys, tmp_path, monkeypatch, args, message):
    monkeypatch.chdir(tmp_path)
    status, out, err = _main(capsys, *args)
    assert status == 2 and message in err and out == ""


def test_the_command_line_plots_and_sums_up_the_field_asked_for(capsys, tmp_path, monkeypatch):
    drawn = {}
    monkeypatch.setattr(plot, "learning_curves", lambda results, path, **options: drawn.update(options))
    status, out, err = _main(capsys, "--agent", "q,sarsa", "--episodes", "12", "--seeds", "1-3", "--serial",
                             "--field", "length", "--smooth", "4", "--final", "3", "--plot",
                             str(tmp_path / "c.png"))
    assert status == 0, err
    assert drawn == {"smooth": 4, "field": "length"}
    results = experiments.sweep(experiments.learning_run, {"agent": ["q", "sarsa"], "episodes": [12]}, [1, 2, 3],
                                client="serial")
    lines = out.splitlines()
    assert lines[0].split()[:4] == ["agent", "seeds", "final", "length"]
    for line, row in zip(lines[1:3], results.summary(final=3, field="length")):
        assert line.split()[2:4] == [f"{row['final']:.4f}", f"{row['final_ci95']:.4f}"]
    pair, = results.compare(final=3, field="length")
    compared = lines[lines.index("agent  vs agent  difference  ± 95% Welch      p") + 1].split()
    assert compared == ["q", "sarsa", f"{pair['difference']:.4f}", f"{pair['ci95']:.4f}", f"{pair['p']:.3g}"]
    assert "episode length (steps)" in out and "Welch's t-test" in out
