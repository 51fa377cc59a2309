"""Planning by sampling, in C++: Monte Carlo tree search (UCT) on a tabular
model (a TabularMDP, or a GridWorld taken as one), once from a state
(mcts) or step after step of an episode, the tree kept (MctsAgent)."""
import math
from typing import Any, Optional

import numpy as np

from . import _mdplab
from .realtime import _seed, _whole
from .tabular import as_tabular

# Simulations per decision when not told otherwise.
MCTS_SIMULATIONS: int = _mdplab.MCTS_SIMULATIONS
# UCB1's exploration constant when not told otherwise: sqrt(2), right for returns within [0, 1].
MCTS_EXPLORATION: float = _mdplab.MCTS_EXPLORATION
# The most steps of one simulation when not told otherwise.
MCTS_DEPTH: int = _mdplab.MCTS_DEPTH


def _search(model: Any, discount: float, simulations: int, exploration: float, depth: int,
            seed: Optional[int]) -> tuple[Any, Any]:
    """(the TabularMDP, a new search over it), the settings checked."""
    discount = float(discount)
    if not 0.0 <= discount <= 1.0:
        raise ValueError(f"discount must be between 0 and 1, not {discount!r}")
    exploration = float(exploration)
    if not (math.isfinite(exploration) and exploration >= 0.0):
        raise ValueError(f"exploration must be a finite number, 0 or more, not {exploration!r}")
    tabular = as_tabular(model)
    search = _mdplab.MctsSearch(tabular.compiled, discount, _whole("simulations", simulations, 0), exploration,
                                _whole("depth", depth, 1), _seed(seed))
    return tabular, search


def _state(tabular: Any, state: Any, name: str = "state") -> int:
    """A state of the model, as an int; ValueError or TypeError naming it otherwise."""
    state = _whole(name, state, 0)
    if state >= tabular.num_states:
        raise ValueError(f"{name} must be one of the model's {tabular.num_states} states, not {state!r}")
    if not tabular.action_mask[state].any():
        raise ValueError(f"{name} {state} offers no action to search from")
    return state


def mcts(model: Any, discount: float, state: Optional[int] = None, simulations: int = MCTS_SIMULATIONS,
         exploration: float = MCTS_EXPLORATION, depth: int = MCTS_DEPTH,
         seed: Optional[int] = None) -> tuple[int, np.ndarray, np.ndarray]:
    """Monte Carlo tree search from a state: (action, means, visits).

    Each of the simulations walks the tree from state (None: the model's
    start), in each state taking an action not yet tried there (the lowest
    first) or else the one of the largest mean + exploration * sqrt(ln N / n)
    (N the state's visits, n the action's), and draws its outcome from the
    model with a generator seeded by seed (None: a seed from the system).
    The first state outside the tree joins it and random actions play on
    from there. A simulation ends in a state that offers no action or after
    depth steps; its discounted return from each step on goes into that
    step's mean. Nodes are the states as drawn along the way, so a state met
    by two paths has two nodes.

    action is the root's most visited action (ties: the larger mean, then
    the lower action); means[a] is the mean discounted return after taking
    a at the root, visits[a] the simulations that did, NaN and 0 for the
    actions the state does not offer. The means of the actions searched
    most approach their optimal Q-values as simulations grow, slowly: every
    return since the first simulation counts. Ctrl-C raises KeyboardInterrupt.
    """
    tabular, search = _search(model, discount, simulations, exploration, depth, seed)
    start = _state(tabular, tabular.start if state is None else state)
    action = search.search(start)
    means, visits = search.root_values()
    return int(action), means, visits


class MctsAgent:
    """Chooses each action of an episode by Monte Carlo tree search (as
    mcts does) on a model (a TabularMDP, or a GridWorld taken as one), and
    keeps the subtree below the step taken for the next decision: act(state)
    searches, observe(action, next_state) tells it where the step led.
    play(env) does both through a whole episode of an environment with the
    model's states and actions (the GridWorld itself, or a TabularEnv of the
    TabularMDP). One generator seeded by seed draws every simulation.
    """

    def __init__(self, model: Any, discount: float, simulations: int = MCTS_SIMULATIONS,
                 exploration: float = MCTS_EXPLORATION, depth: int = MCTS_DEPTH, seed: Optional[int] = None):
        self._tabular, self._search = _search(model, discount, simulations, exploration, depth, seed)

    def act(self, state: int) -> int:
        """The action search from state chooses (the tree kept where its root is state)."""
        return int(self._search.search(_state(self._tabular, state)))

    def observe(self, action: int, next_state: int) -> None:
        """After action led to next_state: keeps the subtree there as the tree."""
        self._search.advance(_whole("action", action, 0), _whole("next_state", next_state, 0))

    @property
    def root_values(self) -> tuple[np.ndarray, np.ndarray]:
        """(means, visits) of the last search's root by action, as mcts returns them."""
        return self._search.root_values()

    @property
    def tree_size(self) -> int:
        """Nodes in the tree."""
        return int(self._search.tree_size)

    def play(self, env: Any, seed: Optional[int] = None) -> tuple[float, int]:
        """One episode of env from env.reset(seed=seed), each action by search:
        (the sum of its rewards, its steps). It ends when env says so
        (terminated or truncated)."""
        if env.observation_space.n != self._tabular.num_states or env.action_space.n != self._tabular.num_actions:
            raise ValueError(f"env has {env.observation_space.n} states and {env.action_space.n} actions, the model "
                             f"{self._tabular.num_states} and {self._tabular.num_actions}")
        state, _ = env.reset(seed=seed)
        total, steps = 0.0, 0
        while True:
            action = self.act(state)
            state, reward, terminated, truncated, _ = env.step(action)
            total += float(reward)
            steps += 1
            if terminated or truncated:
                return total, steps
            self.observe(action, state)
