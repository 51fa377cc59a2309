"""The pictures: the learning curves draw the summary of the CSV they came
from, files have the size asked for and are not blank, the value map and the
environments' rgb_array images colour cells as the window does; and the
sweep command line, its errors and its summary."""
import os
import subprocess
import sys

import numpy as np
import pytest
from matplotlib import image
from scipy import stats

import mdplab
from mdplab import experiments, plot

CELL = 80
MARGIN = 0.75  # cells of black around the grid


@pytest.fixture(scope="module")
def results():
    return experiments.sweep(experiments.q_learning_run, {"epsilon": [0.1, 0.5], "episodes": [40]}, [1, 2, 3],
                             client="serial")


def test_the_curves_drawn_are_the_summary_recomputed_from_the_csv(results, tmp_path):
    results.to_csv(tmp_path / "runs.csv")
    drawn = plot.learning_curves(results, tmp_path / "curves.png")
    again = experiments.read_csv(tmp_path / "runs.csv").summary()
    assert [label for label, *_ in drawn] == ["epsilon=0.1", "epsilon=0.5"]
    for (_, mean, lower, upper), row in zip(drawn, again):
        np.testing.assert_allclose(mean, row["mean"], rtol=0, atol=1e-12)
        np.testing.assert_allclose(upper - mean, row["ci95"], atol=1e-12)
        np.testing.assert_allclose(mean - lower, row["ci95"], atol=1e-12)


@pytest.mark.parametrize("size", [(640, 400), (300, 500)])
def test_a_png_has_the_size_asked_for_and_is_not_blank(results, tmp_path, size):
    path = tmp_path / "curves.png"
    plot.learning_curves(results, path, size=size)
    pixels = image.imread(path)[:, :, :3]
    assert pixels.shape[:2] == (size[1], size[0])
    colours = np.unique(pixels.reshape(-1, 3), axis=0)
    assert len(colours) > 20, "the picture is (nearly) one colour"


def test_the_suffix_picks_the_format(results, tmp_path):
    plot.learning_curves(results, tmp_path / "curves.svg")
    assert (tmp_path / "curves.svg").read_text().lstrip().startswith("<?xml")
    with open(tmp_path / "curves.png", "wb"):
        pass
    plot.learning_curves(results, tmp_path / "curves.png")
    assert (tmp_path / "curves.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    with pytest.raises(ValueError, match=r"\.png or \.svg"):
        plot.learning_curves(results, tmp_path / "curves.jpg")


def _pixel(pixels, height, x, y):
    """The colour at cell coordinates (x, y), y up from the grid's bottom edge."""
    row = int((height + MARGIN - y) * CELL)
    column = int((x + MARGIN) * CELL)
    return pixels[row, column, :3]


def test_the_value_map_colours_exits_as_the_window_does(tmp_path):
    env = mdplab.GridWorld("BookGrid")
    values, policy, _ = mdplab.value_iteration(env, discount=0.9, iterations=100)
    plot.values(env, values, policy, tmp_path / "values.png", cell=CELL, colours="window", background="black")
    pixels = image.imread(tmp_path / "values.png")
    assert pixels.shape[:2] == ((3 + 2 * MARGIN) * CELL, (4 + 2 * MARGIN) * CELL)
    # The window: the largest value 0.65 green, the smallest 0.65 red; a wall grey.
    top, bottom = values.max(), values.min()
    assert values[env.index_of((3, 2))] == top and values[env.index_of((3, 1))] == bottom
    atol = 1.5 / 255
    np.testing.assert_allclose(_pixel(pixels, 3, 3.5, 2.8), (0, 0.65, 0), atol=atol)
    np.testing.assert_allclose(_pixel(pixels, 3, 3.5, 1.8), (0.65, 0, 0), atol=atol)
    np.testing.assert_allclose(_pixel(pixels, 3, 1.5, 1.5), (0.5, 0.5, 0.5), atol=atol)
    # The exit's inner square is drawn, white, 0.1 cell in from its edge.
    np.testing.assert_allclose(_pixel(pixels, 3, 3.5, 2.9), (1, 1, 1), atol=0.2)


def test_rgb_array_marks_the_current_cell():
    env = mdplab.GridWorld("BookGrid", noise=0.0, render_mode="rgb_array")
    env.reset(seed=3)
    first = env.render()
    assert first.dtype == np.uint8 and first.shape == ((3 + 2 * MARGIN) * CELL, (4 + 2 * MARGIN) * CELL, 3)
    blue = (0, 0, 255)
    np.testing.assert_array_equal(_pixel(first, 3, 0.5, 0.5), blue)
    env.step(env.actions.index("north"))
    moved = env.render()
    np.testing.assert_array_equal(_pixel(moved, 3, 0.5, 1.5), blue)
    assert not np.array_equal(_pixel(moved, 3, 0.5, 0.5), blue)
    crawler = mdplab.Crawler(max_steps=5, render_mode="rgb_array")
    crawler.reset(seed=1)
    picture = crawler.render()
    assert picture.ndim == 3 and picture.shape[2] == 3
    assert (picture == blue).all(axis=2).any()


def test_crawler_velocity_is_the_undiscounted_distance_per_step_with_its_band(tmp_path):
    runs = experiments.sweep(experiments.q_learning_run,
                             {"layout": ["Crawler"], "steps": [10], "episodes": [6], "discount": [1.0, 0.5]},
                             [1, 2, 3], client="serial")
    drawn = plot.crawler_velocity(runs, tmp_path / "velocity.png")
    for index, (label, velocity, lower, upper) in enumerate(drawn):
        per_step = runs.records(index)["undiscounted"] / 10
        np.testing.assert_allclose(velocity, per_step.mean(axis=0))
        half = stats.t.ppf(0.975, 2) * per_step.std(axis=0, ddof=1) / np.sqrt(3)
        np.testing.assert_allclose(upper - velocity, half)
        np.testing.assert_allclose(velocity - lower, half)
    assert image.imread(tmp_path / "velocity.png").shape[:2] == (500, 800)


def test_learning_curves_draw_on_an_axes_smoothed_and_named_by_their_return(results):
    figure = plot._figure((900, 400), layout="constrained")
    left, right = figure.subplots(1, 2)
    drawn = plot.learning_curves(results, ax=left, smooth=5)
    plot.learning_curves(results, ax=right, field="undiscounted")
    assert left.get_ylabel().replace("\n", " ").startswith("mean discounted return (3 seeds")
    assert right.get_ylabel().replace("\n", " ").startswith("mean undiscounted return (3 seeds")
    assert left.get_legend().get_title().get_text() == "moving average over 5 episodes"
    for index, (_, mean, lower, upper) in enumerate(drawn):
        table = results.returns(index)
        smoothed = np.array([[row[i:i + 5].mean() for i in range(len(row) - 4)] for row in table])
        np.testing.assert_allclose(mean, smoothed.mean(axis=0))
        np.testing.assert_allclose(upper - mean, stats.t.ppf(0.975, 2) * smoothed.std(axis=0, ddof=1) / np.sqrt(3))
    np.testing.assert_array_equal(left.lines[0].get_xdata(), np.arange(5, 41))


@pytest.mark.parametrize("size", [(300, 220), (800, 500)])
def test_no_label_is_cut_off_at_the_pictures_edge(results, tmp_path, size):
    long_title = "Q-learning on BookGrid, noise 0.2, living reward 0, twenty seeds, a title longer than the picture"
    for draw in (lambda path: plot.learning_curves(results, path, size=size, title=long_title),
                 lambda path: plot.crawler_velocity(results, path, size=size)):
        draw(tmp_path / "picture.png")
        pixels = image.imread(tmp_path / "picture.png")[:, :, :3]
        border = np.concatenate([pixels[0], pixels[-1], pixels[:, 0], pixels[:, -1]])
        assert (border > 0.95).all(), "something is drawn up to the picture's edge"


def test_the_value_map_has_a_colour_bar_a_title_and_a_colour_blind_safe_map(tmp_path):
    env = mdplab.GridWorld("BookGrid")
    values, policy, _ = mdplab.value_iteration(env, discount=0.9, iterations=100)
    pictures = {}
    for name, options in {"plain": {}, "titled": {"title": "Values"}, "black": {"background": "black"}}.items():
        plot.values(env, values, policy, tmp_path / f"{name}.png", cell=CELL, **options)
        pictures[name] = image.imread(tmp_path / f"{name}.png")[:, :, :3]
    plain = pictures["plain"]
    grid_width = int((4 + 2 * MARGIN) * CELL)
    assert plain.shape[0] == (3 + 2 * MARGIN) * CELL and plain.shape[1] > grid_width  # room for the colour bar
    assert len(np.unique(plain[:, grid_width:].reshape(-1, 3), axis=0)) > 20  # the bar's many colours
    reach = np.abs(values).max()
    from matplotlib import colormaps
    for cell, value in (((3.5, 2.8), values[env.index_of((3, 2))]), ((3.5, 1.8), values[env.index_of((3, 1))])):
        expected = colormaps[plot.COLORMAP]((value + reach) / (2 * reach))[:3]
        np.testing.assert_allclose(_pixel(plain, 3, *cell), expected, atol=2 / 255)
    # White by default, for print and notebooks: black cell edges, a title in the top margin.
    top = slice(0, int(MARGIN * CELL) - 5)
    assert (plain[0, 0] == 1).all() and (plain[top, :grid_width] == 1).all()
    assert not (pictures["titled"][top, :grid_width] == 1).all()
    np.testing.assert_allclose(_pixel(plain, 3, 1.0, 0.5), (0, 0, 0), atol=0.3)
    black = pictures["black"]  # the window's background, white cell edges
    assert (black[top, :grid_width] == 0).all()
    np.testing.assert_allclose(_pixel(black, 3, 1.0, 0.5), (1, 1, 1), atol=0.3)
    with pytest.raises(ValueError, match="background"):
        plot.values(env, values, policy, tmp_path / "x.png", background="grey")


def _sweep(tmp_path, *args):
    return subprocess.run([sys.executable, "-m", "mdplab.sweep", *args], capture_output=True, text=True,
                          cwd=tmp_path, timeout=240, env=os.environ)


def test_the_command_line_writes_the_csv_the_picture_and_a_summary(tmp_path):
    done = _sweep(tmp_path, "--layout", "BookGrid", "--agent", "q", "--epsilon", "0.1,0.3", "--alpha", "0.5",
                  "--episodes", "20", "--seeds", "1-3", "--out", "runs.csv", "--plot", "curves.png",
                  "--threshold", "0.2", "--workers", "2")
    assert done.returncode == 0, done.stderr
    runs = experiments.read_csv(tmp_path / "runs.csv")
    assert runs == experiments.sweep(experiments.q_learning_run,
                                     {"layout": ["BookGrid"], "epsilon": [0.1, 0.3], "alpha": [0.5],
                                      "episodes": [20]}, [1, 2, 3], client="serial")
    assert image.imread(tmp_path / "curves.png").shape[:2] == (500, 800)
    lines = done.stdout.splitlines()
    assert lines[0].split()[:3] == ["epsilon", "seeds", "final"]
    for line, row in zip(lines[1:], runs.summary()):
        assert line.split()[:3] == [str(row["epsilon"]), "3", f"{row['final']:.4f}"]


@pytest.mark.parametrize("args, message", [
    (["--seeds", "9-2"], "seed range '9-2' is empty"),
    (["--seeds", "one"], "is not a seed range"),
    (["--epsilom", "0.1"], "unrecognized arguments: --epsilom"),
    (["--layout", "Moon"], "unknown layout 'Moon'"),
    (["--epsilon", "0.1,x"], "not a comma-separated list of float"),
    (["--episodes", "0"], "--episodes must be positive"),
    (["--alpha", "1.5"], "lie between 0 and 1"),
    (["--agent", "value", "--layout", "Crawler"], "not on the crawler"),
    (["--plot", "curves.jpg"], ".png or .svg"),
])
def test_the_command_line_refuses_bad_settings_with_exit_2(tmp_path, args, message):
    done = _sweep(tmp_path, *args)
    assert done.returncode == 2 and message in done.stderr, done.stderr
    assert done.stdout == ""


def test_the_command_line_help():
    done = subprocess.run([sys.executable, "-m", "mdplab.sweep", "--help"], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0
    assert all(option in done.stdout for option in ("--seeds", "--scheduler", "--epsilon", "--plot", "--out"))
