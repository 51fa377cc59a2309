"""The environments' rgb_array frames, drawn in NumPy: the grid's agree in
layout with mdplab.plot's matplotlib picture (size, the colour at every
cell's centre and on every cell's edges, the dot on the current cell), and
the crawler's show the robot where the window draws its body, arm and hand."""
import numpy as np
import pytest

import mdplab
from mdplab import frames, plot


def _centre(cell, height, size=frames.CELL):
    x, y = cell
    return int((x + frames.MARGIN + 0.5) * size), int((height - 1 - y + frames.MARGIN + 0.5) * size)


@pytest.mark.parametrize("layout", ["BookGrid", "BridgeGrid", "MazeGrid", [["S", "#", 1], [" ", " ", -1]]])
def test_grid_frames_agree_in_layout_with_the_matplotlib_picture(layout):
    env = mdplab.GridWorld(layout, render_mode="rgb_array")
    observation, _ = env.reset(seed=1)
    new = env.render()
    old = plot.grid_image(env, current=observation)
    assert new.shape == old.shape and new.dtype == np.uint8
    cells, exits, width, height = frames.grid_cells(env)
    for x in range(width):
        for y in range(height):
            column, row = _centre((x, y), height)
            # The centre: wall grey, open black, the current cell's blue dot.
            np.testing.assert_allclose(new[row, column], old[row, column], atol=2, err_msg=str((layout, x, y)))
            # The middle of each edge is white in both.
            half = frames.CELL // 2
            for dx, dy in ((-half, 0), (half, 0), (0, -half), (0, half)):
                assert (new[row + dy, column + dx] == 255).all() and (old[row + dy, column + dx] > 200).all()
            if (x, y) in exits:  # the exit's inner square, a tenth of a cell in
                inset = column - half + frames.CELL // 10
                assert (new[row, inset] == 255).all() and (old[row, inset] > 150).all()
    column, row = _centre(env.state_of(observation), height)
    assert tuple(new[row, column]) == frames.LOCATION


def test_the_dot_follows_the_agent_and_leaves_no_trace():
    env = mdplab.GridWorld("BookGrid", render_mode="rgb_array")
    first, _ = env.reset(seed=3)
    before = env.render()
    after_obs = first
    while after_obs == first:
        after_obs, *_ = env.step(env.action_space.sample(mask=env.action_masks()[first]))
    after = env.render()
    height = frames.grid_cells(env)[3]
    for obs, image, other in ((first, before, after), (after_obs, after, before)):
        column, row = _centre(env.state_of(obs), height)
        assert tuple(image[row, column]) == frames.LOCATION and tuple(other[row, column]) != frames.LOCATION
    assert np.count_nonzero((before != after).any(axis=2)) == 2 * np.count_nonzero(frames._grid_still(env, 80)[2])


def _covered_by(point, segment, width):
    """Whether a thick line of that width from segment[0] to segment[1]
    (drawn later) reaches point, a pixel of slack for rounding."""
    start, end = np.asarray(segment[0], dtype=float), np.asarray(segment[1], dtype=float)
    along = end - start
    t = np.clip(np.dot(np.asarray(point) - start, along) / max(np.dot(along, along), 1e-12), 0.0, 1.0)
    return bool(np.hypot(*(start + t * along - point)) <= width / 2 + 1.5)


def test_the_crawler_frame_shows_the_robot_as_the_window_draws_it():
    env = mdplab.Crawler(max_steps=50, render_mode="rgb_array")
    _, info = env.reset(seed=2)
    env.action_space.seed(2)  # the same walk every run, one that stays on the scene
    for step in range(30):
        image = env.render()
        assert image.shape == (frames.SCENE[1], frames.SCENE[0], 3)
        arm, hand = env.state_of(env._core.current)
        shapes = frames.robot_points(arm, hand, 9, 13, info["position"])
        body = np.mean(shapes["body"], axis=0)
        assert tuple(image[int(body[1]), int(body[0])]) == frames.BODY, step
        for part, colour in (("arm", frames.ARM), ("hand", frames.HAND)):
            middle = np.mean(shapes[part], axis=0)
            if part == "arm" and _covered_by(middle, shapes["hand"], frames.HAND_WIDTH):
                continue  # the hand folds back over the arm and is drawn on top
            assert tuple(image[int(middle[1]), int(middle[0])]) == colour, (step, part)
        assert tuple(image[-1, 0]) == frames.GROUND and tuple(image[0, 0]) == frames.SCENE_BACKGROUND
        _, _, _, _, info = env.step(env.action_space.sample(mask=info["action_mask"]))
