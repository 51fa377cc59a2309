"""What the pictures say about a run: titles name only the settings the
runs read (a grid's noise, not the crawler's episode length; SARSA(lambda)'s
lambda_, not Q-learning's), learning curves mark where training ends, and a
value map's numbers contrast with their cells."""
import numpy as np
import pytest

import mdplab
from mdplab import experiments, plot


def _results(run, settings, episodes=12, seeds=(1, 2)):
    """Results of made-up episodes for the settings, recorded as a sweep records them."""
    rng = np.random.default_rng(5)
    recorded = [experiments.recorded_settings(run, setting) for setting in settings]
    records = [{"return": rng.normal(size=episodes), "undiscounted": rng.normal(size=episodes),
                "length": np.full(episodes, 4)} for _ in recorded for _ in seeds]
    return experiments.Results(recorded, seeds, records)


def _axes():
    return plot._figure((800, 500), layout="constrained").add_subplot()


def _title_settings(ax):
    return {part.split("=")[0] for part in ax.get_title().replace("\n", " ").split(", ")}


@pytest.mark.parametrize("run, setting, shown, hidden", [
    (experiments.q_learning_run, {}, {"agent", "noise", "living_reward", "max_steps", "epsilon", "alpha", "train"},
     {"steps", "lambda_", "planning_steps", "iterations"}),
    (experiments.learning_run, {"agent": "sarsalambda"}, {"lambda_", "noise", "epsilon"},
     {"steps", "planning_steps"}),
    (experiments.learning_run, {"agent": "dynaq"}, {"planning_steps", "epsilon"}, {"steps", "lambda_"}),
    (experiments.learning_run, {"agent": "sarsa", "layout": "Crawler"}, {"layout", "steps", "epsilon", "train"},
     {"noise", "living_reward", "max_steps", "lambda_", "planning_steps"}),
    (experiments.value_iteration_run, {}, {"iterations", "discount", "noise", "max_steps"},
     {"epsilon", "alpha", "train", "steps"}),
])
def test_the_title_names_the_settings_the_run_reads_alone(run, setting, shown, hidden):
    ax = _axes()
    plot.learning_curves(_results(run, [setting]), ax=ax)
    named = _title_settings(ax)
    assert shown <= named and not hidden & named, ax.get_title()


def test_the_title_keeps_a_setting_one_compared_learner_reads_and_leaves_out_the_varied_one():
    ax = _axes()
    plot.learning_curves(_results(experiments.learning_run, [{"agent": "q"}, {"agent": "sarsalambda"}]), ax=ax)
    named = _title_settings(ax)
    assert "lambda_" in named and "agent" not in named and "planning_steps" not in named
    assert [line.get_label() for line in ax.lines[:2]] == ["agent=q", "agent=sarsalambda"]


def _training_marks(ax):
    """{x: label} of the vertical lines drawn on the axes."""
    return {line.get_xdata()[0]: line.get_label() for line in ax.lines
            if len(set(line.get_xdata())) == 1 and len(line.get_xdata()) == 2}


@pytest.mark.parametrize("trains, marks", [
    ([5], {5.5: "training ends after episode 5"}),
    ([5, 8], {5.5: "training ends after episode 5", 8.5: "training ends after episode 8"}),
    ([12], {}),  # learns in every episode
])
def test_learning_curves_mark_the_end_of_training_in_the_legend(trains, marks):
    results = _results(experiments.q_learning_run, [{"train": train} for train in trains])
    for draw in (plot.learning_curves, plot.crawler_velocity):
        ax = _axes()
        draw(results, ax=ax, smooth=3)
        assert _training_marks(ax) == marks
        legend = [text.get_text() for text in ax.get_legend().get_texts()]
        assert all(label in legend for label in marks.values())


def _contrast(first, second):
    def luminance(colour):
        linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in colour[:3]]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    light, dark = sorted((luminance(first) + 0.05, luminance(second) + 0.05), reverse=True)
    return light / dark


@pytest.mark.parametrize("colours", ["RdBu", "viridis", "Greys"])
def test_each_number_on_a_value_map_contrasts_with_its_cell(colours):
    env = mdplab.GridWorld("BookGrid")
    values = np.linspace(-1, 1, env.observation_space.n)  # dark, light and middle cells
    ax = plot._figure((600, 450)).add_axes((0, 0, 1, 1))
    plot.draw_grid(ax, env, values, colours=colours, background=plot.WHITE)
    cells = {(round(p.get_x(), 3), round(p.get_y(), 3)): p.get_facecolor() for p in ax.patches
             if p.get_width() == 1}
    inks = set()
    for text in ax.texts:
        x, y = text.get_position()
        cell = cells[(round(x - 0.5, 3), round(y - 0.5, 3))]
        assert _contrast(text.get_color(), cell) >= 4.5, (text.get_text(), cell)
        inks.add(tuple(text.get_color()))
    assert inks == {plot.BLACK, plot.WHITE}  # dark cells and light ones


@pytest.mark.parametrize("cell, ink", [((0.02, 0.19, 0.38), plot.WHITE), ((0.4, 0.0, 0.12), plot.WHITE),
                                       ((0.97, 0.97, 0.97), plot.BLACK), ((0.26, 0.57, 0.77), plot.BLACK),
                                       ((0.5, 0.5, 0.5), plot.BLACK), ((0.3, 0.3, 0.3), plot.WHITE)])
def test_the_text_colour_is_the_one_of_greater_contrast(cell, ink):
    assert plot.text_colour(cell) == ink
    other = plot.BLACK if ink == plot.WHITE else plot.WHITE
    assert _contrast(ink, cell) >= _contrast(other, cell)
