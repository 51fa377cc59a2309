"""The grid world as an environment: a built-in layout, a layout file or rows
of cells."""
from __future__ import annotations

import os
from typing import Any, Optional, Sequence, Union, cast

from . import _mdplab
from ._env import Env

LAYOUTS = _mdplab.LAYOUTS
TERMINAL_STATE = "TERMINAL_STATE"


class GridWorld(Env):
    """A grid world: layout is a built-in name (LAYOUTS), the path of a layout
    file (the format of tilescape -g FILE) or rows of cells, top row first, each cell " ", "#" (wall), "S" (start) or an exit's whole-number
    reward. A move goes where meant with probability 1 - noise and to either
    side with noise / 2; "exit" (action 4) leaves an exit cell for the
    terminal state, state 0.

    Observations are state indices in the MDP's order: the terminal state,
    then the cells column by column from (0, 0). Actions: 0 north, 1 west,
    2 south, 3 east, 4 exit; info["action_mask"] marks those the state offers.
    Any action steps: one the cell does not offer (a move on an exit cell,
    whose only action is exit) stays there and pays the living reward, as
    bumping into a wall does; illegal_actions="raise" refuses it instead.
    """

    def __init__(self, layout: Union[str, os.PathLike, Sequence[Sequence]] = "BookGrid", noise: float = 0.2,
                 living_reward: float = 0.0, max_steps: Optional[int] = None, render_mode: Optional[str] = None,
                 illegal_actions: str = "stay") -> None:
        if isinstance(layout, os.PathLike):
            layout = os.fspath(layout)
        # Rows written as ASCII text go to C++ as they are, a character per cell.
        self._text_rows: Optional[list[str]] = None
        if isinstance(layout, str):
            if layout not in LAYOUTS and not os.path.exists(layout):
                raise ValueError(
                    f"unknown layout {layout!r}: use one of {', '.join(LAYOUTS)}, a layout file or rows of cells")
        else:
            rows = list(cast(Sequence[Sequence[Any]], layout))
            if rows and all(type(row) is str and row.isascii() for row in rows):
                self._text_rows = cast(list[str], rows)
            layout = [list(row) for row in rows]
        self.layout = layout
        self.noise = float(noise)
        self.living_reward = float(living_reward)
        super().__init__(self._make_core(), max_steps=max_steps, render_mode=render_mode,
                         illegal_actions=illegal_actions)

    def _make_core(self):
        text_rows = getattr(self, "_text_rows", None)  # absent from a world pickled without it
        if text_rows is not None:
            return _mdplab.GridWorldCore.from_text_rows(text_rows, noise=self.noise,
                                                        living_reward=self.living_reward)
        return _mdplab.GridWorldCore(self.layout, noise=self.noise, living_reward=self.living_reward)

    def state_of(self, index):
        """The cell (x, y) of a state index, or TERMINAL_STATE."""
        return self._core.state_of(int(index))

    def index_of(self, cell):
        """The state index of a cell (x, y), or of TERMINAL_STATE."""
        if isinstance(cell, str) and cell == TERMINAL_STATE:
            return self._core.terminal_index
        x, y = cell
        return self._core.index_of(int(x), int(y))

    def to_tabular(self):
        """The grid world as a TabularMDP: the same state and action indices,
        each transition with its own reward, so that value iteration on it
        gives the grid world's values to the last bit."""
        from .tabular import TabularMDP
        return TabularMDP._from_core(_mdplab.TabularModel.from_grid(self._core))

    def _render_text(self):
        return self._core.render(self._core.current)

    def _render_image(self):
        from .frames import grid_frame
        return grid_frame(self, current=self._core.current)

    def value_table(self, values, policy):
        """The value table the text display prints, for values and a policy
        (an action index per state, -1 for none) such as value_iteration returns."""
        return self._core.value_table(values, policy)
