"""rgb_array frames drawn straight into NumPy arrays, hundreds to thousands
per second: the grid as mdplab.plot draws it (and as the window does), the
crawler as its window draws the robot, a tabular model's states as cells.

A grid's still parts (background, cells, walls, exits) are drawn once per
environment and kept; a frame copies them and adds the current cell's dot.
"""
from __future__ import annotations

import math
import weakref
from typing import Any

import numpy as np

from ._mdplab import EXIT

# The colours of mdplab.plot and the window, as 0-255 RGB.
BACKGROUND = (0, 0, 0)
EDGE = (255, 255, 255)
WALL = (128, 128, 128)
LOCATION = (0, 0, 255)
# Pixels per cell, the picture's margin in cells, and the lines' widths in
# pixels (plot's 1.5 and 1 points at 100 dots per inch).
CELL = 80
MARGIN = 0.75
EDGE_WIDTH = 2
EXIT_WIDTH = 1
DOT_RADIUS = 0.1

# The crawler window's canvas and the Tk colours it draws the robot in.
SCENE = (1000, 200)
SCENE_BACKGROUND = (217, 217, 217)  # Tk's default canvas background, #d9d9d9
GROUND, BODY, ARM, HAND = (0, 0, 255), (0, 255, 0), (255, 165, 0), (255, 0, 0)
GROUND_HEIGHT, ROBOT_WIDTH, ROBOT_HEIGHT, ARM_LENGTH, HAND_LENGTH = 40, 80, 40, 60, 40
ARM_WIDTH, HAND_WIDTH = 5, 3
ARM_ANGLES = (-math.pi / 6, math.pi / 6)
HAND_ANGLES = (-0.8333333333333334 * math.pi, 0.0)

# A tabular model's picture: cells of at most TABLE_CELL pixels, the whole
# at most about TABLE_SIDE pixels a side while cells keep a pixel.
TABLE_CELL = 40
TABLE_SIDE = 800

_still: "weakref.WeakKeyDictionary[Any, tuple]" = weakref.WeakKeyDictionary()


def grid_cells(env) -> tuple[dict, set, int, int]:
    """{(x, y): state index} of the open cells, the exits, the width and height."""
    cells = {}
    for index in range(env.observation_space.n):
        cell = env.state_of(index)
        if not isinstance(cell, str):
            cells[tuple(cell)] = index
    exit_action = env.actions.index(EXIT)
    masks = env.action_masks()
    exits = {cell for cell, index in cells.items() if masks[index][exit_action]}
    return cells, exits, max(x for x, _ in cells) + 1, max(y for _, y in cells) + 1


def _box(image, left, top, right, bottom, colour):
    """Fills the pixels [left, right) x [top, bottom), clipped to the image."""
    h, w = image.shape[:2]
    image[max(0, top):min(h, bottom), max(0, left):min(w, right)] = colour


def _outline(image, left, top, right, bottom, width, colour):
    half = width / 2
    for a, b, c, d in ((left - half, top - half, right + half, top + half),
                       (left - half, bottom - half, right + half, bottom + half),
                       (left - half, top - half, left + half, bottom + half),
                       (right - half, top - half, right + half, bottom + half)):
        _box(image, *(math.floor(v + 0.5) for v in (a, b, c, d)), colour)


def _grid_still(env, cell):
    cells, exits, width, height = grid_cells(env)
    size = (round((height + 2 * MARGIN) * cell), round((width + 2 * MARGIN) * cell))
    image = np.zeros(size + (3,), dtype=np.uint8)
    image[:] = BACKGROUND
    corners = {}
    for x in range(width):
        for y in range(height):
            left, top = (x + MARGIN) * cell, (height - 1 - y + MARGIN) * cell
            corners[(x, y)] = (left, top)
            if (x, y) not in cells:
                _box(image, round(left), round(top), round(left + cell), round(top + cell), WALL)
    for (x, y), (left, top) in corners.items():
        _outline(image, left, top, left + cell, top + cell, EDGE_WIDTH, EDGE)
        if (x, y) in exits:
            _outline(image, left + 0.1 * cell, top + 0.1 * cell, left + 0.9 * cell, top + 0.9 * cell, EXIT_WIDTH, EDGE)
    centres = np.full((env.observation_space.n, 2), -1.0)
    for (x, y), index in cells.items():
        left, top = corners[(x, y)]
        centres[index] = (left + cell / 2, top + cell / 2)
    radius = DOT_RADIUS * cell
    span = np.arange(-math.ceil(radius), math.ceil(radius) + 1)
    dy, dx = np.meshgrid(span + 0.5, span + 0.5, indexing="ij")
    dot = dx * dx + dy * dy <= radius * radius
    return image, centres, dot, span


def _kept(env, key, draw):
    """The still parts of env's picture for `key`: drawn once, then kept."""
    still = _still.get(env)
    if still is None or still[0] != key:
        still = (key, draw())
        _still[env] = still
    return still[1]


def grid_frame(env, current: int | None = None, cell: int = CELL) -> np.ndarray:
    """The grid world as an (height, width, 3) uint8 RGB array: black
    background, white cell edges, grey walls, an inner square on exit
    cells, a blue dot on the state index `current` (none for the terminal
    state or None); the layout of mdplab.plot.grid_image."""
    image, centres, dot, span = _kept(env, ("grid", cell), lambda: _grid_still(env, cell))
    frame = image.copy()
    if current is not None and centres[current][0] >= 0:
        cx, cy = centres[current]
        rows, columns = int(math.floor(cy)) + span, int(math.floor(cx)) + span
        region = frame[rows[0]:rows[-1] + 1, columns[0]:columns[-1] + 1]
        region[dot] = LOCATION
    return frame


def _table_still(env, cell):
    """The model's still picture: a white-edged black cell per state, in
    reading order; grey for a state that offers no action (terminal)."""
    states = int(env.observation_space.n)
    columns = math.ceil(math.sqrt(states))
    rows = math.ceil(states / columns)
    edge = 1 if cell >= 4 else 0
    tiles = np.zeros((3, cell, cell, 3), dtype=np.uint8)  # no state, a state, a terminal state
    tiles[1:] = EDGE
    tiles[1, edge:cell - edge, edge:cell - edge] = BACKGROUND
    tiles[2, edge:cell - edge, edge:cell - edge] = WALL
    kinds = np.zeros(rows * columns, dtype=np.intp)
    kinds[:states] = np.where(env.action_masks().any(axis=1), 1, 2)
    image = tiles[kinds.reshape(rows, columns)].transpose(0, 2, 1, 3, 4).reshape(rows * cell, columns * cell, 3)
    return image, columns, edge


def tabular_frame(env, current: int | None = None) -> np.ndarray:
    """A TabularEnv's states as an (H, W, 3) uint8 RGB array: a cell per
    state in a near-square grid, state 0 at the top left, row after row;
    grey cells offer no action; the state index `current` filled blue."""
    columns = math.ceil(math.sqrt(int(env.observation_space.n)))
    cell = max(1, min(TABLE_CELL, TABLE_SIDE // columns))
    image, columns, edge = _kept(env, ("table", cell), lambda: _table_still(env, cell))
    frame = image.copy()
    if current is not None:
        top, left = (current // columns) * cell, (current % columns) * cell
        frame[top + edge:top + cell - edge, left + edge:left + cell - edge] = LOCATION
    return frame


def _thick_line(image, start, end, width, colour):
    """A line of `width` pixels from start to end (x, y), square ends as Tk's butt caps."""
    (x0, y0), (x1, y1) = start, end
    half = width / 2
    left, right = int(math.floor(min(x0, x1) - half)), int(math.ceil(max(x0, x1) + half))
    top, bottom = int(math.floor(min(y0, y1) - half)), int(math.ceil(max(y0, y1) + half))
    h, w = image.shape[:2]
    left, top, right, bottom = max(left, 0), max(top, 0), min(right, w), min(bottom, h)
    if left >= right or top >= bottom:
        return
    py, px = np.mgrid[top:bottom, left:right] + 0.5
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy) or 1.0
    along = ((px - x0) * dx + (py - y0) * dy) / length
    across = np.abs((px - x0) * dy - (py - y0) * dx) / length
    image[top:bottom, left:right][(along >= 0) & (along <= length) & (across <= half)] = colour


def _polygon(image, points, colour):
    """Fills a convex polygon given by its corners (x, y) in either order."""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    h, w = image.shape[:2]
    left, right = max(int(math.floor(min(xs))), 0), min(int(math.ceil(max(xs))), w)
    top, bottom = max(int(math.floor(min(ys))), 0), min(int(math.ceil(max(ys))), h)
    if left >= right or top >= bottom:
        return
    py, px = np.mgrid[top:bottom, left:right] + 0.5
    sides = [(px - a[0]) * (b[1] - a[1]) - (py - a[1]) * (b[0] - a[0])
             for a, b in zip(points, points[1:] + points[:1])]
    inside = np.logical_and.reduce([s >= 0 for s in sides]) | np.logical_and.reduce([s <= 0 for s in sides])
    image[top:bottom, left:right][inside] = colour


def robot_pose(arm: int, hand: int, arms: int, hands: int) -> tuple[float, float, float]:
    """(arm angle, hand angle, tilt) of the robot in the state (arm, hand)
    of a crawler cut into arms x hands positions; the tilt is the body's as
    the robot computes it."""
    arm_angle = ARM_ANGLES[0] + arm * (ARM_ANGLES[1] - ARM_ANGLES[0]) / (arms - 1)
    hand_angle = HAND_ANGLES[0] + hand * (HAND_ANGLES[1] - HAND_ANGLES[0]) / (hands - 1)
    tip_x = ARM_LENGTH * math.cos(arm_angle) + HAND_LENGTH * math.cos(hand_angle) + ROBOT_WIDTH
    tip_y = ARM_LENGTH * math.sin(arm_angle) + HAND_LENGTH * math.sin(hand_angle) + ROBOT_HEIGHT
    tilt = math.atan(-tip_y / tip_x) if tip_y < 0 else 0.0
    return arm_angle, hand_angle, tilt


def robot_points(arm: int, hand: int, arms: int, hands: int, position: float) -> dict[str, list]:
    """The window's shapes of the robot, in canvas pixels (y down): the
    body's four corners, the arm's and the hand's ends."""
    arm_angle, hand_angle, tilt = robot_pose(arm, hand, arms, hands)
    width, height = SCENE
    x1 = position % width
    y1 = height - GROUND_HEIGHT
    c, s = math.cos(tilt), math.sin(tilt)
    rear_bottom, front_bottom = (x1, y1), (x1 + ROBOT_WIDTH * c, y1 - ROBOT_WIDTH * s)
    rear_top = (x1 - ROBOT_HEIGHT * s, y1 - ROBOT_HEIGHT * c)
    front_top = (rear_top[0] + ROBOT_WIDTH * c, rear_top[1] - ROBOT_WIDTH * s)
    elbow = (front_top[0] + ARM_LENGTH * math.cos(tilt + arm_angle),
             front_top[1] - ARM_LENGTH * math.sin(tilt + arm_angle))
    tip = (elbow[0] + HAND_LENGTH * math.cos(tilt + hand_angle), elbow[1] - HAND_LENGTH * math.sin(tilt + hand_angle))
    return {"body": [rear_bottom, front_bottom, front_top, rear_top], "arm": [front_top, elbow],
            "hand": [elbow, tip]}


_scene = np.empty((SCENE[1], SCENE[0], 3), dtype=np.uint8)
_scene[:] = SCENE_BACKGROUND
_scene[SCENE[1] - GROUND_HEIGHT:] = GROUND
_scene.flags.writeable = False


def crawler_frame(arm: int, hand: int, arms: int, hands: int, position: float) -> np.ndarray:
    """The crawler's window as an (200, 1000, 3) uint8 RGB array: the blue
    ground, the green body tilted as the robot stands, the orange arm and the
    red hand, the body at its position wrapped around the scene's width (the
    window's read-out texts are left out)."""
    frame = _scene.copy()
    shapes = robot_points(arm, hand, arms, hands, position)
    _polygon(frame, shapes["body"], BODY)
    _thick_line(frame, shapes["arm"][0], shapes["arm"][1], ARM_WIDTH, ARM)
    _thick_line(frame, shapes["hand"][0], shapes["hand"][1], HAND_WIDTH, HAND)
    return frame
