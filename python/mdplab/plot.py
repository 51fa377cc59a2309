"""Pictures with matplotlib's Agg canvas (no display needed): learning curves
of a sweep, a grid's value map with its policy's arrows, the crawler's
velocity. A file's suffix picks the format: .png or .svg.

The grid is drawn as the window draws it: black background, white cell
edges, grey walls, an inner square on exit cells, the value as red (below
zero) or green (above) scaled by the largest value of that sign, arrowheads
for the policy's moves, a blue dot on the current cell.
"""
import pathlib

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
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


def _figure(size):
    width, height = size
    figure = Figure(figsize=(width / DPI, height / DPI), dpi=DPI)
    FigureCanvasAgg(figure)
    return figure


def _save(figure, path):
    path = pathlib.Path(path)
    if path.suffix.lower() not in FORMATS:
        raise ValueError(f"a picture's file ends in {' or '.join(FORMATS)}, not {path.name!r}")
    figure.savefig(path, format=path.suffix.lower()[1:], dpi=DPI, facecolor=figure.get_facecolor())


def curves(results, threshold=None):
    """What learning_curves draws: per setting (label, mean, lower, upper) of
    the return per episode, the band the 95% confidence interval of the mean."""
    out = []
    for index, row in enumerate(results.summary(threshold=threshold)):
        band = np.nan_to_num(row["ci95"])
        out.append((results.label(index), row["mean"], row["mean"] - band, row["mean"] + band))
    return out


def learning_curves(results, path, size=(800, 500), title=None):
    """Mean return per episode with its 95% band, one line per setting, the
    legend naming the varied settings; returns the curves() drawn."""
    data = curves(results)
    figure = _figure(size)
    axes = figure.add_subplot()
    for label, mean, lower, upper in data:
        episodes = np.arange(1, len(mean) + 1)
        line, = axes.plot(episodes, mean, label=label, linewidth=1.2)
        axes.fill_between(episodes, lower, upper, color=line.get_color(), alpha=0.25, linewidth=0)
    axes.set_xlabel("episode")
    axes.set_ylabel(f"mean return ({len(results.seeds)} seeds, 95% band)")
    axes.set_title(title or ", ".join(f"{k}={v}" for k, v in results.settings[0].items()
                                       if k not in results.varied()) or None, fontsize=9)
    axes.legend(fontsize=8)
    axes.grid(alpha=0.3)
    figure.tight_layout()
    _save(figure, path)
    return data


def crawler_velocity(results, path, size=(800, 500)):
    """The crawler's velocity per episode, per setting: the discount-weighted
    mean distance per step, return * (1 - d) / (1 - d ** steps) (return / steps
    when d is 1), mean over the seeds. Returns (label, velocity) per setting."""
    from .experiments import DEFAULTS
    figure = _figure(size)
    axes = figure.add_subplot()
    drawn = []
    for index, setting in enumerate(results.settings):
        discount = float(setting.get("discount", DEFAULTS["discount"]))
        steps = int(setting.get("steps", DEFAULTS["steps"]))
        weight = steps if discount == 1 else (1 - discount ** steps) / (1 - discount)
        velocity = results.returns(index).mean(axis=0) / weight
        axes.plot(np.arange(1, len(velocity) + 1), velocity, label=results.label(index), linewidth=1.2)
        drawn.append((results.label(index), velocity))
    axes.set_xlabel("episode")
    axes.set_ylabel("velocity (distance per step)")
    axes.legend(fontsize=8)
    axes.grid(alpha=0.3)
    figure.tight_layout()
    _save(figure, path)
    return drawn


def value_color(value, low, high):
    """The window's colour of a value, low and high the extremes with zero among them."""
    red = value * 0.65 / low if value < 0 and low < 0 else 0.0
    green = value * 0.65 / high if value > 0 and high > 0 else 0.0
    return (red, green, 0.0)


def _cells(env):
    """{(x, y): state index} of the grid's open cells, the exits' set, the width and height."""
    cells = {}
    for index in range(env.observation_space.n):
        cell = env.state_of(index)
        if not isinstance(cell, str):
            cells[tuple(cell)] = index
    exit_action = env.actions.index(EXIT_ACTION)
    masks = env.action_masks()
    exits = {cell for cell, index in cells.items() if masks[index][exit_action]}
    width = max(x for x, _ in cells) + 1
    height = max(y for _, y in cells) + 1
    return cells, exits, width, height


def _arrow(action, x, y):
    tips = {NORTH: ((0, 0.45), (0.05, 0.4), (-0.05, 0.4)), SOUTH: ((0, -0.45), (0.05, -0.4), (-0.05, -0.4)),
            WEST: ((-0.45, 0), (-0.4, 0.05), (-0.4, -0.05)), EAST: ((0.45, 0), (0.4, 0.05), (0.4, -0.05))}
    if action not in tips:
        return None
    return Polygon([(x + 0.5 + dx, y + 0.5 + dy) for dx, dy in tips[action]], closed=True, facecolor=EDGE,
                   edgecolor=EDGE)


def draw_grid(axes, env, values=None, policy=None, current=None):
    """Draws the grid world on axes in cell units, (0, 0) the bottom-left cell."""
    cells, exits, width, height = _cells(env)
    shown = np.zeros(env.observation_space.n) if values is None else np.asarray(values, dtype=float)
    low, high = (min(0.0, shown.min()), max(0.0, shown.max())) if values is not None else (-1.0, 1.0)
    axes.set_facecolor(BACKGROUND)
    axes.set_xlim(-0.75, width + 0.75)
    axes.set_ylim(-0.75, height + 0.75)
    axes.set_aspect("equal")
    axes.set_axis_off()
    axes.add_patch(Rectangle((-0.75, -0.75), width + 1.5, height + 1.5, facecolor=BACKGROUND, edgecolor="none"))
    for x in range(width):
        for y in range(height):
            index = cells.get((x, y))
            color = WALL if index is None else value_color(shown[index], low, high)
            axes.add_patch(Rectangle((x, y), 1, 1, facecolor=color, edgecolor=EDGE, linewidth=1.5))
            if index is None:
                continue
            if (x, y) in exits:
                axes.add_patch(Rectangle((x + 0.1, y + 0.1), 0.8, 0.8, fill=False, edgecolor=EDGE, linewidth=1))
            if policy is not None and policy[index] >= 0:
                arrow = _arrow(env.actions[int(policy[index])], x, y)
                if arrow is not None:
                    axes.add_patch(arrow)
            if current is not None and current == index:
                axes.add_patch(Circle((x + 0.5, y + 0.5), 0.1, facecolor=LOCATION, edgecolor=LOCATION))
            if values is not None:
                axes.text(x + 0.5, y + 0.5, f"{shown[index]:.2f}", color=EDGE, ha="center", va="center",
                          family="monospace", weight="bold", fontsize=10)
    return width, height


def _grid_figure(env, values, policy, current, cell):
    _, _, width, height = _cells(env)
    figure = _figure((round((width + 1.5) * cell), round((height + 1.5) * cell)))
    figure.set_facecolor(BACKGROUND)
    axes = figure.add_axes((0, 0, 1, 1))
    draw_grid(axes, env, values, policy, current)
    return figure


def values(env, values, policy, path, cell=80):
    """The grid coloured by values (one per state, as value_iteration returns)
    with the policy's arrows (an action index per state, -1 for none), walls
    and exits drawn as in the window; cell: a cell's side in pixels."""
    _save(_grid_figure(env, values, policy, None, cell), path)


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
