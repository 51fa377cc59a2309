"""Pictures with matplotlib's Agg canvas (no display needed), for papers:
learning curves of a sweep with their 95% bands, a grid's value map with
its policy's arrows and a colour bar, the crawler's velocity. A file's
suffix picks the format: .png or .svg. Labels are laid out so that none is
cut off at the picture's edge.

The grid is drawn as the window draws it: black background (a value map's
is white by default), white cell edges (black on white), grey walls, an
inner square on exit cells, arrowheads for the policy's moves; on a colour
map's cells numbers and arrows black or white, whichever contrasts more. Values take a colour-blind-safe
diverging map centred on zero (ColorBrewer's red-blue by default), or with
colours="window" the window's red (below zero) and green (above) scaled by
the largest value of that sign.
"""
from __future__ import annotations

import pathlib
from typing import Sequence, Tuple

import numpy as np
from matplotlib import colormaps
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.colors import Normalize
from matplotlib.figure import Figure
from matplotlib.patches import Circle, Polygon, Rectangle

from ._mdplab import EAST, EXIT, NORTH, SOUTH, WEST

FORMATS = (".png", ".svg")
DPI = 100
BACKGROUND = (0.0, 0.0, 0.0)
EDGE = (1.0, 1.0, 1.0)
WALL = (0.5, 0.5, 0.5)
LOCATION = (0.0, 0.0, 1.0)
EXIT_ACTION = EXIT
# The value map's colours by default: diverging, safe for colour-blind readers.
COLORMAP = "RdBu"
WHITE = (1.0, 1.0, 1.0)
BLACK = (0.0, 0.0, 0.0)
WINDOW_TEXT = WHITE


def _figure(size, layout=None):
    width, height = size
    figure = Figure(figsize=(width / DPI, height / DPI), dpi=DPI, layout=layout)
    FigureCanvasAgg(figure)
    return figure


def _save(figure, path):
    path = pathlib.Path(path)
    if path.suffix.lower() not in FORMATS:
        raise ValueError(f"a picture's file ends in {' or '.join(FORMATS)}, not {path.name!r}")
    figure.savefig(path, format=path.suffix.lower()[1:], dpi=DPI, facecolor=figure.get_facecolor())


def moving_average(values: np.ndarray, window: int) -> np.ndarray:
    """The mean of each `window` consecutive values along the last axis: one
    per episode from the window-th on."""
    values = np.asarray(values, dtype=float)
    if window <= 1:
        return values
    if window > values.shape[-1]:
        raise ValueError(f"a moving average over {window} episodes needs at least {window} episodes")
    sums = np.cumsum(values, axis=-1)
    sums = np.concatenate([np.zeros(values.shape[:-1] + (1,)), sums], axis=-1)
    return (sums[..., window:] - sums[..., :-window]) / window


Curve = Tuple[str, np.ndarray, np.ndarray, np.ndarray]
# The mark of the end of training: a dashed grey line between the last
# episode that learns and the first that does not.
TRAINING_END = (0.3, 0.3, 0.3)


def _curve_label(results, index):
    """The setting's varied values; its agent alone when nothing varies (the title names the rest)."""
    from .results import AGENT
    return results.label(index) if results.varied() else str(results.settings[index].get(AGENT, ""))


def curves(results, threshold=None, smooth: int = 1, field: str = "return") -> list[Curve]:
    """What learning_curves draws: per setting (label, mean, lower, upper)
    of a field per episode (the discounted return by default; any of
    mdplab.experiments.FIELDS the results keep), the band the 95% Student-t
    interval of the mean over the seeds. smooth > 1: each seed's values are
    first averaged over that many consecutive episodes (one value per
    episode from the smooth-th on)."""
    from .results import interval
    out: list[Curve] = []
    for index in range(len(results.settings)):
        mean, band = interval(moving_average(results.values(index, field), smooth))
        band = np.nan_to_num(band)
        out.append((_curve_label(results, index), mean, mean - band, mean + band))
    return out


def default_title(results) -> str:
    """What a picture of the results is titled by default: the settings
    alike in every run that some run reads ("layout=BookGrid, ...": a
    grid's noise but not the crawler's episode length, SARSA(lambda)'s
    ``lambda_`` but not Q-learning's)."""
    from .runs import common_settings
    return ", ".join(f"{key}={value}" for key, value in common_settings(results.settings, results.varied()).items())


def training_ends(results) -> dict[int, list[int]]:
    """{the last training episode: the settings' indices} of the settings
    that read "train" and stop learning before their last episode."""
    from .runs import settings_read
    ends: dict[int, list[int]] = {}
    for index, setting in enumerate(results.settings):
        train = setting.get("train") if "train" in settings_read(setting) else None
        if train is not None and 0 < int(train) < results.values(index).shape[1]:
            ends.setdefault(int(train), []).append(index)
    return ends


def _mark_training_ends(ax, results, lines):
    """A dashed line after each last training episode, in the legend; in its
    curves' colour when the settings stop at different episodes."""
    ends = training_ends(results)
    for train, indices in ends.items():
        colour = TRAINING_END if len(ends) == 1 else lines[indices[0]].get_color()
        ax.axvline(train + 0.5, color=colour, linestyle="--", linewidth=1,
                   label=f"training ends after episode {train}")


def _fit(text, pixels, fontsize):
    """The text broken into lines of at most `pixels` (about 0.6 em a character)."""
    import textwrap
    return textwrap.fill(text, max(12, int(pixels / (0.6 * fontsize * DPI / 72)))) if text else text


def _label(ax, xlabel, ylabel, title=None):
    """Axis labels and title broken to fit the figure, so none runs past its edge."""
    width, height = ax.figure.get_size_inches() * DPI
    ax.set_xlabel(_fit(xlabel, 0.9 * width, 10), fontsize=10)
    ax.set_ylabel(_fit(ylabel, 0.7 * height, 9), fontsize=9)
    if title:
        ax.set_title(_fit(title, 0.75 * width, 9), fontsize=9)  # centred on the axes, right of the y label


def _finish(figure, ax, path):
    """Saves the picture drawn: the figure made here, or the caller's axes' figure."""
    if path is not None:
        _save(figure if figure is not None else ax.figure, path)


def _axes(ax, size):
    """(the figure made here, or None; the axes to draw on): the caller's, else a new picture's."""
    if ax is not None:
        return None, ax
    figure = _figure(size, layout="constrained")
    return figure, figure.add_subplot()


def _draw(ax, results, drawn, smooth, ylabel, title_text, labels=None):
    """The curves with their bands, the end of training, labels, legend and grid."""
    lines = []
    for index, (label, mean, lower, upper) in enumerate(drawn):
        episodes = np.arange(max(smooth, 1), max(smooth, 1) + len(mean))  # each window's last episode
        line, = ax.plot(episodes, mean, label=labels[index] if labels else label, linewidth=1.2)
        ax.fill_between(episodes, lower, upper, color=line.get_color(), alpha=0.25, linewidth=0)
        lines.append(line)
    _mark_training_ends(ax, results, lines)
    _label(ax, "episode", ylabel, title_text if title_text is not None else default_title(results))
    ax.legend(fontsize=8, title=f"moving average over {smooth} episodes" if smooth > 1 else None,
              title_fontsize=8)
    ax.grid(alpha=0.3)


def learning_curves(results, path=None, size=(800, 500), title=None, ax=None, smooth: int = 1,
                    field: str = "return") -> list[Curve]:
    """The mean of a field per episode (the discounted return by default,
    or "undiscounted", "length", "truncated") with its 95% band over the
    seeds, one line per setting, the legend naming the varied settings (and
    the moving average, when smooth > 1), a dashed line where training ends
    (after the setting's "train" episodes), the title the settings alike in
    every run that the runs read (default_title). Draws on `ax` when given (a
    matplotlib Axes of your own figure; path then optional), else on a
    picture of `size` pixels saved to path. Returns the curves() drawn."""
    from .results import FIELD_MEANINGS
    data = curves(results, smooth=smooth, field=field)
    figure, ax = _axes(ax, size)
    _draw(ax, results, data, smooth, f"mean {FIELD_MEANINGS.get(field, field)} ({len(results.seeds)} seeds, 95% band)",
          title)
    _finish(figure, ax, path)
    return data


def crawler_velocity(results, path=None, size=(800, 500), ax=None, smooth: int = 1,
                     title: str | None = None) -> list[Curve]:
    """The crawler's velocity per episode, per setting: each seed's
    undiscounted return (the distance the body moved) over the episode's
    steps, the mean over the seeds with its 95% Student-t band, the legend
    giving each setting's seeds, the end of training and the title as in
    learning_curves. Returns (label, velocity, lower, upper) per setting."""
    from .results import interval
    figure, ax = _axes(ax, size)
    drawn: list[Curve] = []
    for index in range(len(results.settings)):
        per_step = results.values(index, "undiscounted") / results.values(index, "length")
        velocity, band = interval(moving_average(per_step, smooth))
        band = np.nan_to_num(band)
        drawn.append((_curve_label(results, index), velocity, velocity - band, velocity + band))
    _draw(ax, results, drawn, smooth, "velocity (undiscounted distance per step, 95% band)", title,
          labels=[f"{label} ({len(results.seeds)} seeds)" for label, *_ in drawn])
    _finish(figure, ax, path)
    return drawn


def value_color(value, low, high):
    """The window's colour of a value, low and high the extremes with zero among them."""
    red = value * 0.65 / low if value < 0 and low < 0 else 0.0
    green = value * 0.65 / high if value > 0 and high > 0 else 0.0
    return (red, green, 0.0)


def _cells(env):
    """{(x, y): state index} of the grid's open cells, the exits' set, the width and height."""
    from .frames import grid_cells
    return grid_cells(env)


def _arrow(action, x, y, colour):
    tips = {NORTH: ((0, 0.45), (0.05, 0.4), (-0.05, 0.4)), SOUTH: ((0, -0.45), (0.05, -0.4), (-0.05, -0.4)),
            WEST: ((-0.45, 0), (-0.4, 0.05), (-0.4, -0.05)), EAST: ((0.45, 0), (0.4, 0.05), (0.4, -0.05))}
    if action not in tips:
        return None
    return Polygon([(x + 0.5 + dx, y + 0.5 + dy) for dx, dy in tips[action]], closed=True, facecolor=colour,
                   edgecolor=colour)


def luminance(colour) -> float:
    """The relative luminance of an sRGB colour (components 0 to 1): its
    components made linear, weighted by how bright each looks."""
    linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in colour[:3]]
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]


def text_colour(colour):
    """Black or white, whichever contrasts more with the colour (the larger
    ratio of luminances, each plus 0.05 for the glare of a screen)."""
    light = luminance(colour) + 0.05
    return BLACK if light / (luminance(BLACK) + 0.05) >= (luminance(WHITE) + 0.05) / light else WHITE


def _painter(values, colours):
    """(value -> colour, the map and its norm for a colour bar, or None)."""
    if values is None:
        return (lambda value: BACKGROUND), None
    low, high = min(0.0, float(np.min(values))), max(0.0, float(np.max(values)))
    if colours == "window":
        return (lambda value: value_color(value, low, high)), None
    reach = max(abs(low), abs(high)) or 1.0
    cmap, norm = colormaps[colours], Normalize(-reach, reach)  # zero in the middle of the map
    return (lambda value: cmap(norm(value))[:3]), (cmap, norm)


def draw_grid(axes, env, values=None, policy=None, current=None, colours="window", background=BACKGROUND):
    """Draws the grid world on axes in cell units, (0, 0) the bottom-left
    cell; colours: "window" or a matplotlib colour map's name for the values.
    Returns the colour bar's (map, norm), None for the window's colours."""
    cells, exits, width, height = _cells(env)
    shown = None if values is None else np.asarray(values, dtype=float)
    paint, scale = _painter(shown, colours)
    edge = text_colour(background)
    axes.set_facecolor(background)
    axes.set_xlim(-0.75, width + 0.75)
    axes.set_ylim(-0.75, height + 0.75)
    axes.set_aspect("equal")
    axes.set_axis_off()
    axes.add_patch(Rectangle((-0.75, -0.75), width + 1.5, height + 1.5, facecolor=background, edgecolor="none"))
    for x in range(width):
        for y in range(height):
            index = cells.get((x, y))
            color = WALL if index is None else (background if shown is None else paint(shown[index]))
            axes.add_patch(Rectangle((x, y), 1, 1, facecolor=color, edgecolor=edge, linewidth=1.5))
            if index is None:
                continue
            # The window writes white on its dark reds and greens; a colour map's cells take the ink that contrasts more.
            ink = WINDOW_TEXT if colours == "window" and shown is not None else text_colour(color)
            if (x, y) in exits:
                axes.add_patch(Rectangle((x + 0.1, y + 0.1), 0.8, 0.8, fill=False, edgecolor=ink, linewidth=1))
            if policy is not None and policy[index] >= 0:
                arrow = _arrow(env.actions[int(policy[index])], x, y, ink)
                if arrow is not None:
                    axes.add_patch(arrow)
            if current is not None and current == index:
                axes.add_patch(Circle((x + 0.5, y + 0.5), 0.1, facecolor=LOCATION, edgecolor=LOCATION))
            if shown is not None:
                axes.text(x + 0.5, y + 0.5, f"{shown[index]:.2f}", color=ink, ha="center", va="center",
                          family="monospace", weight="bold", fontsize=10)
    return scale


def _grid_figure(env, values, policy, current, cell, colours="window", background=BACKGROUND, title=None,
                 colorbar=False):
    _, _, width, height = _cells(env)
    grid_width, grid_height = round((width + 1.5) * cell), round((height + 1.5) * cell)
    extra = max(round(1.5 * cell), 120) if colorbar else 0  # the colour bar and its tick labels
    figure = _figure((grid_width + extra, grid_height))
    figure.set_facecolor(background)
    axes = figure.add_axes((0, 0, grid_width / (grid_width + extra), 1))
    scale = draw_grid(axes, env, values, policy, current, colours, background)
    ink = text_colour(background)
    if title:  # in the top margin, above the grid
        figure.text(grid_width / 2 / (grid_width + extra), 1 - 0.375 * cell / grid_height, title, color=ink,
                    ha="center", va="center", fontsize=12, wrap=True)
    if colorbar and scale is not None:
        from matplotlib.cm import ScalarMappable
        left = (grid_width + 0.1 * extra) / (grid_width + extra)
        bar = figure.add_axes((left, 0.75 * cell / grid_height, 0.15 * extra / (grid_width + extra),
                               height * cell / grid_height))
        colour_bar = figure.colorbar(ScalarMappable(norm=scale[1], cmap=scale[0]), cax=bar)
        colour_bar.set_label("value", color=ink)
        bar.tick_params(colors=ink)
        colour_bar.outline.set_edgecolor(ink)
    return figure


def values(env, values: Sequence[float], policy: Sequence[int] | None, path, cell: int = 80,
           title: str | None = None, colours: str = COLORMAP, background: str = "white",
           colorbar: bool | None = None) -> None:
    """The grid coloured by values (one per state, as value_iteration
    returns) with the policy's arrows (an action index per state, -1 for
    none), walls and exits drawn as in the window; cell: a cell's side in
    pixels. colours: a matplotlib colour map centred on zero (ColorBrewer's
    colour-blind-safe "RdBu" by default) or "window" for the window's red
    and green; background "white" (for print and notebooks) or "black"
    (the window's); a colour bar on the right (by default for a colour
    map); a title above the grid. Each cell's number and arrow are black or
    white, whichever contrasts more with the cell (text_colour)."""
    if background not in ("black", "white"):
        raise ValueError(f"background is 'black' or 'white', not {background!r}")
    if colours != "window" and colours not in colormaps:
        raise ValueError(f"colours is 'window' or a matplotlib colour map, not {colours!r}")
    colorbar = colours != "window" if colorbar is None else colorbar
    figure = _grid_figure(env, values, policy, None, cell, colours, BLACK if background == "black" else WHITE, title,
                          colorbar)
    _save(figure, path)


def _image(figure):
    figure.canvas.draw()
    return np.asarray(figure.canvas.buffer_rgba())[:, :, :3].copy()


def grid_image(env, values=None, policy=None, current=None, cell=80):
    """The grid as an (height, width, 3) uint8 RGB array, current (a state index) marked."""
    return _image(_grid_figure(env, values, policy, current, cell))


def crawler_image(arm, hand, arms, hands, position, size=(360, 300)):
    """The crawler's joint state as an RGB array: the (arm, hand) grid of
    positions with the current one marked, and the body's position."""
    figure = _figure(size)
    figure.set_facecolor(BACKGROUND)
    axes = figure.add_axes((0.1, 0.12, 0.85, 0.78))
    axes.set_facecolor(BACKGROUND)
    axes.set_xlim(-0.5, hands - 0.5)
    axes.set_ylim(-0.5, arms - 0.5)
    for x in range(hands):
        for y in range(arms):
            axes.add_patch(Rectangle((x - 0.5, y - 0.5), 1, 1, facecolor=BACKGROUND, edgecolor=WALL, linewidth=0.5))
    axes.add_patch(Circle((hand, arm), 0.35, facecolor=LOCATION, edgecolor=EDGE))
    axes.set_xlabel("hand", color=EDGE)
    axes.set_ylabel("arm", color=EDGE)
    axes.tick_params(colors=EDGE)
    axes.set_title(f"position {position:.2f}", color=EDGE)
    return _image(figure)
