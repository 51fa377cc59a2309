"""The grid world as an environment: a built-in layout, a layout file or rows
of cells."""
from __future__ import annotations

import functools
import os
from typing import Any, Optional, Sequence, Union, cast

from . import _mdplab
from ._env import Env, at_most, entry_id, learner_seed
from .tabular import TabularMDP

LAYOUTS = _mdplab.LAYOUTS
TERMINAL_STATE = "TERMINAL_STATE"


class GridWorld(Env):
    """A grid world: layout is a built-in name (LAYOUTS), the path of a layout
    file (the format of tilescape -g FILE) or rows of cells, top row first, each cell " ", "#" (wall), "S" (start) or an exit's whole-number
    reward. Rows written as ASCII text hold a cell per character, read as
    the characters of a layout file's rows are ("." or a space an open cell,
    a digit an exit paying it, ";" starting a comment), every space a cell:
    ["S  1"] is four cells. A move goes where meant with probability 1 - noise and to either
    side with noise / 2; "exit" (action 4) leaves an exit cell for the
    terminal state, state 0.

    Observations are state indices in the MDP's order: the terminal state,
    then the cells column by column from (0, 0). Actions: 0 north, 1 west,
    2 south, 3 east, 4 exit; info["action_mask"] marks those the state offers.
    Any action steps: on an exit cell, whose only action is exit, every
    action takes the exit (as transition_matrix says); elsewhere one the
    cell does not offer (exit on a move cell) stays there and pays the
    living reward, as bumping into a wall does. illegal_actions="raise"
    refuses such actions instead.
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
                layout = self._text_rows  # as given: a row's characters read as a layout file's
            else:
                layout = [list(row) for row in rows]
        self.layout = layout
        self.noise = float(noise)
        self.living_reward = float(living_reward)
        super().__init__(self._make_core(), max_steps=max_steps, render_mode=render_mode,
                         illegal_actions=illegal_actions)

    _step_learner = _mdplab.GridLearner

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
        return TabularMDP.from_compiled(_mdplab.TabularModel.from_grid(self._core))

    def _draw(self, mode: str, state: int, **whereabouts: Any):
        if mode == "ansi":
            return self._core.render(state)
        from .frames import grid_frame
        return grid_frame(self, current=state)

    def value_table(self, values, policy):
        """The value table the text display prints, for values and a policy
        (an action index per state, -1 for none) such as value_iteration returns."""
        return self._core.value_table(values, policy)

    def _default_id(self) -> str:
        """A built-in layout's own entry ("mdplab/<Layout>-v0"), else "mdplab/GridWorld-v0"."""
        return entry_id(self.layout if isinstance(self.layout, str) and self.layout in LAYOUTS else "GridWorld")

    def _spec_kwargs(self) -> dict[str, Any]:
        return {"layout": self.layout, "noise": self.noise, "living_reward": self.living_reward, **self._settings()}

    # ---- what mdplab's solvers, learners and batched worlds ask of a grid world ----

    def run_value_iteration(self, discount: float, iterations: Optional[int], tolerance: Optional[float], kind: str,
                            stopping: str, threads: int = 1):
        """mdplab.value_iteration on this world's MDP, its arguments checked:
        Gauss-Seidel sweeps and span stopping run on the world's TabularMDP."""
        if kind == "gauss_seidel" or stopping != "change":
            return self.to_tabular().run_value_iteration(discount, iterations, tolerance, kind, stopping, threads)
        return _mdplab.value_iteration(self._core, discount, at_most("iterations", iterations, 2**31 - 1), tolerance,
                                       kind, threads)

    def run_learner_episodes(self, episodes: int, steps: Optional[int], rates: tuple[float, float, float],
                             seed: Optional[int], train: Optional[int], **learner: Any):
        """Whole episodes of a learner (mdplab.run_learner's, its arguments
        checked), each ended after `steps` steps (None: only at the exit):
        (q_table, returns). seed=None: the world's own generator draws."""
        q_table, returns, _ = _mdplab.q_learning(self._core, int(episodes), *rates, learner_seed(seed), train, max_steps=steps,
                                                 **learner)
        return q_table, returns

    def run_learner_records(self, episodes: int, steps: Optional[int], rates: tuple[float, float, float], seed: int,
                            train: int, **learner: Any):
        """run_learner_episodes with each episode's record: (q_table,
        {discounted, undiscounted, steps, truncated})."""
        return _mdplab.q_learning_records(self._core, int(episodes), *rates, learner_seed(seed), train, max_steps=steps, **learner)

    def recipe(self):
        """What a learner on this world pickles in its place: the layout and
        the rates, which give the same states and actions."""
        return functools.partial(GridWorld, self.layout, noise=self.noise, living_reward=self.living_reward)

    def batch_core(self, num_envs: int, max_steps: Optional[int]):
        """The C++ batch of num_envs copies of this world that VectorGridWorld steps."""
        return _mdplab.VectorGridCore(self._core, num_envs, max_steps or 0)
