"""Your own MDP: a tabular model from transition and reward arrays, solved
in C++ (mdplab.value_iteration, policy_iteration, ...), and an environment
over it for the learners.

    P = [scipy.sparse.csr_matrix(...), ...]   # P[a][s, s'], one per action
    R = np.array(...)                          # R[s, a]
    mdp = mdplab.TabularMDP(P, R)
    values, policy, report = mdplab.policy_iteration(mdp, discount=0.95)
"""
from __future__ import annotations

import copyreg
import io
import zipfile
from typing import Any, Optional

import numpy as np

from . import _mdplab
from ._env import Env, at_most, entry_id, learner_seed
from ._model import as_matrices, check_dense

_FORMAT = 1
_INT32_LIMIT = 2**31
# A row summing to 1 within this offers its action, renormalised: rows
# normalised in float32 are off by up to about 1e-7. Rows within the
# rounding of doubles (1e-9, as the model checks them) are kept as given.
ROW_SUM_TOLERANCE = 1e-6
_ROUNDING = 1e-9


def _renormalised(probabilities, sums):
    """Scales each row's probabilities (sums: one per row, broadcast to the
    entries) to sum to 1 where they are within ROW_SUM_TOLERANCE of it;
    other rows are left for the model to refuse by name."""
    near = (np.abs(sums - 1.0) > _ROUNDING) & (np.abs(sums - 1.0) <= ROW_SUM_TOLERANCE)
    return np.where(near, probabilities / np.where(near, sums, 1.0), probabilities)


def _is_sparse(matrix):
    return hasattr(matrix, "tocsr") and hasattr(matrix, "format")


def _is_sparse_sequence(value):
    return isinstance(value, (list, tuple)) and len(value) > 0 and all(_is_sparse(m) for m in value)


def _csr_rows(action, matrix, states):
    """(row starts, next states, probabilities, None) of one action's matrix,
    copied: the model then holds arrays nobody else can change under it
    (a next state moved outside the model would be read past its end); the
    copy is without stored zeros, so that a row of zeros is one that offers
    nothing."""
    if matrix.shape != (states, states):
        raise ValueError(f"transitions: action {action}'s matrix is {matrix.shape}, not ({states}, {states})")
    matrix = matrix.tocsr()
    try:  # arrays changed by hand may not be a matrix at all: a row end far past the entries
        matrix.check_format(full_check=True)
    except ValueError as error:
        raise ValueError(f"transitions: action {action}'s matrix is malformed: {error}") from None
    if np.any(matrix.data == 0):
        matrix = matrix.copy()
        matrix.eliminate_zeros()
    indices = matrix.indices
    if indices.dtype != np.int32 and indices.size and (indices.min() < 0 or indices.max() >= _INT32_LIMIT):
        raise ValueError(f"transitions: action {action} has a next state outside 0..{states - 1}")
    data = np.asarray(matrix.data, dtype=np.float64)
    sums = np.repeat(np.asarray(matrix.sum(axis=1), dtype=np.float64).ravel(), np.diff(matrix.indptr))
    return (np.array(matrix.indptr, dtype=np.int64), np.array(indices, dtype=np.int32), _renormalised(data, sums),
            None)


def _indices(path, name, data, limit):
    """An index array of a saved model, refused unless its entries are
    whole numbers from 0 below limit (an int64 of 2**32 + 1 is not 1)."""
    array = data[name]
    if array.dtype.kind not in "iu":
        raise ValueError(f"{path}: {name} holds {array.dtype}, not whole numbers")
    if array.size and (int(array.min()) < 0 or int(array.max()) >= limit):
        bad = int(array.min()) if int(array.min()) < 0 else int(array.max())
        raise ValueError(f"{path}: {name} holds {bad}, outside 0..{limit - 1}")
    return array


def _numbers(path, name, data):
    """An array of numbers of a saved model, refused unless it holds numbers."""
    array = data[name]
    if array.dtype.kind not in "biuf":
        raise ValueError(f"{path}: {name} holds {array.dtype}, not numbers")
    return array


def _check_expected_rewards(path, core):
    """Refuses rewards per transition that do not weigh, with their
    probabilities, to the expected reward R[s, a] saved beside them."""
    expected_rewards = core.rewards()
    for a in range(core.num_actions):
        row_starts, next_states, probabilities, rewards = core.rows(a)
        counts = np.diff(row_starts)
        weighed = np.bincount(np.repeat(np.arange(core.num_states), counts), weights=probabilities * rewards,
                              minlength=core.num_states)
        given = expected_rewards[:, a]
        off = (counts > 0) & (np.abs(weighed - given) > 1e-9 * np.maximum(1.0, np.maximum(np.abs(weighed),
                                                                                              np.abs(given))))
        if off.any():
            s = int(np.argmax(off))
            raise ValueError(f"{path}: action {a}, state {s}: the rewards per transition weigh to {weighed[s]!r}, "
                             f"but rewards holds {given[s]!r}")


def _first_bad(mask):
    """The index of the first True of a boolean array."""
    return tuple(int(i) for i in np.argwhere(mask)[0])


def _expected_rewards(matrices, rewards, states, actions):
    """R[s, a] from rewards given per pair (S, A) or per transition (a
    sequence of A sparse (S, S) matrices or an (A, S, S) array)."""
    per_transition = _is_sparse_sequence(rewards)
    if not per_transition:
        rewards = np.asarray(rewards, dtype=np.float64)
        if rewards.shape == (states, actions):
            return np.array(rewards, order="C")  # the model's own
        if rewards.shape != (actions, states, states):
            raise ValueError(f"rewards: shape {rewards.shape} is neither (states, actions) = {(states, actions)} "
                             f"nor that of the transitions, {(actions, states, states)}")
    elif len(rewards) != actions:
        raise ValueError(f"rewards: {len(rewards)} matrices for {actions} actions")
    expected = np.zeros((states, actions))
    for a, (p, r) in enumerate(zip(matrices, rewards)):
        if _is_sparse(r):
            if r.shape != (states, states):
                raise ValueError(f"rewards: action {a}'s matrix is {r.shape}, not ({states}, {states})")
            r = r.tocoo()
            bad = ~np.isfinite(r.data)
            if bad.any():
                k = _first_bad(bad)[0]
                raise ValueError(f"rewards: action {a}, state {r.row[k]}: the reward of next state {r.col[k]} "
                                 f"is not finite ({r.data[k]})")
        elif not np.isfinite(r).all():
            s, t = _first_bad(~np.isfinite(r))
            raise ValueError(f"rewards: action {a}, state {s}: the reward of next state {t} is not finite ({r[s, t]})")
        expected[:, a] = np.asarray(p.multiply(r).sum(axis=1)).ravel()
    return expected


def _build(transitions, rewards, start):
    if isinstance(start, (bool, np.bool_)) or not isinstance(start, (int, np.integer)):
        raise ValueError(f"start must be a state index, not {start!r}")
    start = int(start)
    if start < 0:
        raise ValueError(f"the start state {start} is negative")
    if start >= 2**63:
        raise ValueError(f"the start state {start} is outside any model's states")
    if _is_sparse_sequence(transitions):
        matrices = [m.tocsr() for m in transitions]
        states, actions = matrices[0].shape[0], len(matrices)
        rows = [_csr_rows(a, m, states) for a, m in enumerate(matrices)]
        expected = _expected_rewards(matrices, rewards, states, actions)
        return _mdplab.TabularModel.from_rows(states, rows, expected, start)
    dense = np.asarray(transitions, dtype=np.float64)
    if dense.ndim != 3 or dense.shape[1] != dense.shape[2]:
        raise ValueError(f"transitions: a dense array is (actions, states, states), not of shape {dense.shape}; "
                         "sparse ones are a sequence of SciPy (states, states) matrices, one per action")
    actions, states, _ = dense.shape
    rewards = np.asarray(rewards, dtype=np.float64)
    if rewards.shape not in ((states, actions), dense.shape):
        raise ValueError(f"rewards: shape {rewards.shape} is neither (states, actions) = {(states, actions)} "
                         f"nor that of the transitions, {dense.shape}")
    dense = _renormalised(dense, dense.sum(axis=2, keepdims=True))
    return _mdplab.TabularModel.from_dense(dense, rewards, start)


class TabularMDP:
    """A Markov decision process given by its arrays: states 0..S-1, actions
    0..A-1.

    transitions: a dense (A, S, S) array, P[a, s, s'] (action first; for
    Q[s, a, s'], state first, pass layout="sa" or see from_sa; with as many
    actions as states a dense array's layout must be said, layout="as" or
    layout="sa", since either reading would fit), or a sequence of A
    SciPy sparse (S, S) matrices, which stay sparse: the model keeps its own
    copy of their arrays (changing them afterwards leaves it as it was). rewards:
    R[s, a], the expected reward of taking a in s, or rewards per transition
    in the shape of the transitions (summed into R, weighted by the
    probabilities). A state offers an action where its row sums to 1 (within
    ROW_SUM_TOLERANCE, 1e-6, and is then scaled to sum to 1); a row of zeros means the action is not offered there, and a state
    that offers no action is terminal (value 0, policy -1). Anything else (a
    row summing otherwise, a negative or non-finite entry, shapes that do not
    match) raises ValueError naming the action, the state and what is wrong.
    """

    def __init__(self, transitions, rewards, start=0, layout=None):
        if layout not in (None, "as", "sa"):
            raise ValueError(f"layout is 'as' (P[a, s, s'], action first) or 'sa' (Q[s, a, s'], state first), "
                             f"not {layout!r}")
        if layout == "sa":
            self._core = TabularMDP.from_sa(transitions, rewards, start)._core
            return
        if layout is None and not _is_sparse_sequence(transitions):
            shape = np.shape(transitions)
            if len(shape) == 3 and shape[0] == shape[1] == shape[2]:
                raise ValueError(f"transitions: a dense {shape} array has as many actions as states, so it could be "
                                 "P[a, s, s'] (action first) or Q[s, a, s'] (state first): say which with "
                                 "layout='as' or layout='sa'")
        self._core = _build(transitions, rewards, start)

    @classmethod
    def from_sa(cls, transitions, rewards, start=0):
        """The model of transitions laid out by state first, Q[s, a, s']: a
        dense (S, A, S) array, or one SciPy sparse (S * A, S) matrix whose
        row s * A + a is the pair (s, a); rewards R[s, a] (S, A). The
        constructor's P is laid out by action first, P[a, s, s']."""
        if _is_sparse(transitions):
            pairs, states = transitions.shape
            if states == 0 or pairs % states:
                raise ValueError(f"transitions: a sparse matrix by state first is (states * actions, states), "
                                 f"not {transitions.shape}")
            actions = pairs // states
            rows = transitions.tocsr()
            return cls([rows[a::actions] for a in range(actions)], rewards, start)
        dense = np.asarray(transitions, dtype=np.float64)
        if dense.ndim != 3 or dense.shape[0] != dense.shape[2]:
            raise ValueError(f"transitions: a dense array by state first is (states, actions, states), "
                             f"not of shape {dense.shape}")
        return cls(dense.transpose(1, 0, 2), rewards, start, layout="as")

    @classmethod
    def from_compiled(cls, compiled):
        """The TabularMDP over a model compiled in C++ (an
        mdplab._mdplab.TabularModel, as GridWorld.to_tabular and load make
        one), taken as it is."""
        mdp = cls.__new__(cls)
        mdp._core = compiled
        return mdp

    @property
    def compiled(self):
        """The model compiled in C++ (mdplab._mdplab.TabularModel) that the solvers read."""
        return self._core

    @property
    def num_states(self):
        return self._core.num_states

    @property
    def num_actions(self):
        return self._core.num_actions

    @property
    def start(self):
        """The state episodes of a TabularEnv start from."""
        return self._core.start

    @property
    def action_mask(self):
        """(S, A) array of 0/1 (int8): which actions each state offers."""
        return self._core.action_mask()

    @property
    def rewards(self):
        """R[s, a], the expected rewards (read-only)."""
        return self._core.rewards()

    def transition_matrix(self, dense=True):
        """The transitions as given: P[a, s, s'], a dense (A, S, S) array
        (ValueError beyond mdplab.DENSE_LIMIT entries), or with dense=False
        a list of A SciPy CSR (S, S) matrices; rows that were renormalised
        come back renormalised. A copy: changing it leaves the model as it is."""
        check_dense(dense, self.num_states, self.num_actions)
        planes = [self._core.rows(a)[:3] for a in range(self.num_actions)]
        return as_matrices([tuple(np.array(part) for part in plane) for plane in planes], self.num_states, dense)

    def reward_matrix(self):
        """R[s, a], the expected rewards, as an (S, A) array of its own."""
        return np.array(self.rewards)

    def save(self, path):
        """Writes the model to a NumPy .npz file (TabularMDP.load reads it)."""
        arrays = {"format": _FORMAT, "states": self.num_states, "start": self.start, "rewards": self.rewards}
        for a in range(self.num_actions):
            row_starts, next_states, probabilities, rewards = self._core.rows(a)
            arrays.update({f"row_starts_{a}": row_starts, f"next_states_{a}": next_states,
                           f"probabilities_{a}": probabilities})
            if rewards is not None:
                arrays[f"transition_rewards_{a}"] = rewards
        arrays["actions"] = self.num_actions
        np.savez(path, **arrays)

    @classmethod
    def load(cls, path):
        """The model a save() wrote. A file whose arrays are not a model's
        raises ValueError: indices of another type than whole numbers or
        beyond what the model's arrays hold (never wrapped), or rewards per
        transition that do not weigh to the expected rewards `rewards` of
        their pair (within 1e-9 of the larger): the two are one model's."""
        try:
            with np.load(path, allow_pickle=False) as data:
                if int(data["format"]) != _FORMAT:
                    raise ValueError(f"{path}: not a TabularMDP file of format {_FORMAT}")
                actions = int(data["actions"])
                rows = [(_indices(path, f"row_starts_{a}", data, 2**63), _indices(path, f"next_states_{a}", data,
                                                                                  _INT32_LIMIT),
                         _numbers(path, f"probabilities_{a}", data),
                         _numbers(path, f"transition_rewards_{a}", data) if f"transition_rewards_{a}" in data else None)
                        for a in range(actions)]
                # An action no state offers has no transitions to reward.
                keep = all(row[3] is not None or len(row[1]) == 0 for row in rows)
                states, start = int(data["states"]), int(data["start"])
                if not (0 <= states < 2**63 and 0 <= start < 2**63):
                    raise ValueError(f"{path}: a model of {states} states starting in state {start}")
                core = _mdplab.TabularModel.from_rows(states, rows, _numbers(path, "rewards", data), start,
                                                      keep_transition_rewards=keep)
        except (KeyError, OSError, EOFError, zipfile.BadZipFile) as error:
            raise ValueError(f"{path}: not a readable TabularMDP file ({error})") from None
        if keep:
            _check_expected_rewards(path, core)
        return cls.from_compiled(core)

    # value_iteration on a model told neither iterations nor a tolerance
    # runs to this one: its values then within about tolerance / (1 -
    # discount) of the optimum.
    default_tolerance = 1e-9

    def run_value_iteration(self, discount: float, iterations: Optional[int], tolerance: Optional[float], kind: str,
                            stopping: str, threads: int = 1):
        """mdplab.value_iteration on this model, its arguments checked."""
        return _mdplab.tabular_value_iteration(self._core, discount, at_most("iterations", iterations, 2**63 - 1),
                                               tolerance, kind, stopping, threads)

    def __repr__(self):
        return (f"<TabularMDP {self.num_states} states, {self.num_actions} actions, "
                f"{self._core.transitions} transitions>")


def as_tabular(model):
    """The TabularMDP of a TabularMDP or a GridWorld (its to_tabular())."""
    model = getattr(model, "unwrapped", model)
    if isinstance(model, TabularMDP):
        return model
    if hasattr(model, "to_tabular"):
        return model.to_tabular()
    raise TypeError(f"needs a TabularMDP or a GridWorld, not {type(model).__name__}")


class TabularEnv(Env):
    """A TabularMDP as an environment: reset() puts it in the model's start
    state, step(a) samples the action's row with the environment's own
    generator and pays the expected reward R[s, a] (a grid world's
    to_tabular() pays each transition's own). An episode ends (terminated)
    in a state that offers no action, or is truncated after max_steps.
    Observations and actions are indices; info["action_mask"] marks the
    actions the state offers. Any action steps: one the state does not
    offer (a row of zeros in P) stays where it is and pays 0, since the
    model gives no reward for it; illegal_actions="raise" refuses it instead.
    render_mode "ansi" names the state, "rgb_array" draws the states as cells
    of a near-square grid, the current one blue. A copy or a pickle carries
    the model with it.
    """

    metadata = {"render_modes": ["ansi", "rgb_array"], "render_fps": 4}

    def __init__(self, mdp: TabularMDP, max_steps: Optional[int] = None, render_mode: Optional[str] = None,
                 illegal_actions: str = "stay") -> None:
        if not isinstance(mdp, TabularMDP):
            raise TypeError(f"TabularEnv needs a TabularMDP, not {type(mdp).__name__}")
        self.mdp = mdp
        super().__init__(self._make_core(), max_steps=max_steps, render_mode=render_mode,
                         illegal_actions=illegal_actions)

    _step_learner = _mdplab.TabularLearner

    def _make_core(self):
        return _mdplab.TabularEnvCore(self.mdp.compiled)

    def state_of(self, index):
        """A state is its own index: the index (IndexError outside the model)."""
        index = int(index)
        if not 0 <= index < self.observation_space.n:
            raise IndexError(f"state index {index} is outside [0, {self.observation_space.n})")
        return index

    def index_of(self, state):
        """The index of a state: the state itself."""
        return self.state_of(state)

    def _draw(self, mode: str, state: int, **whereabouts: Any):
        if mode == "ansi":
            return f"state {state}\n"
        from .frames import tabular_frame
        return tabular_frame(self, current=state)

    def _default_id(self) -> str:
        return entry_id("TabularEnv")

    def _spec_kwargs(self) -> dict[str, Any]:
        """The model too: mdplab.make(env.spec.id, **env.spec.kwargs) makes this one again."""
        return {"mdp": self.mdp, **self._settings()}

    def run_learner_episodes(self, episodes: int, steps: Optional[int], rates: tuple[float, float, float],
                             seed: Optional[int], train: Optional[int], **learner: Any):
        """Whole episodes of a learner (mdplab.run_learner's, its arguments
        checked), each ended in a state that offers no action or after
        `steps` steps: (q_table, returns). seed=None: the environment's own
        generator draws."""
        if steps is None:
            raise ValueError("an episode of a TabularEnv may never reach a terminal state: give it max_steps "
                             "for q_learning")
        q_table, returns, _ = _mdplab.tabular_q_learning(self._core, int(episodes), steps, *rates, learner_seed(seed), train,
                                                         **learner)
        return q_table, returns


def _model_of(saved: bytes) -> TabularMDP:
    return TabularMDP.load(io.BytesIO(saved))


def _model_pickled(mdp: TabularMDP):
    """A model pickles, and deep-copies, as the bytes of its save(): a
    TabularEnv with it, and gymnasium.make, which copies an entry's kwargs."""
    saved = io.BytesIO()
    mdp.save(saved)
    return _model_of, (saved.getvalue(),)


copyreg.pickle(TabularMDP, _model_pickled)
