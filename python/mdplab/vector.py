"""Batched environments: many copies of a grid world or of the crawler
stepped by one C++ call, with NumPy arrays in and out, as Gymnasium's
vector environments (gymnasium.vector.VectorEnv).

    envs = mdplab.VectorGridWorld("BookGrid", num_envs=1024, max_steps=100)
    observations, info = envs.reset(seed=0)     # copy i seeded with 0 + i
    actions = envs.action_space.sample()        # or any integer array of shape (num_envs,)
    observations, rewards, terminated, truncated, info = envs.step(actions)

Copy i follows GridWorld(...).reset(seed=s + i) step for step under the same
actions, as gymnasium.vector.SyncVectorEnv over such grid worlds does, infos
included. After a copy's episode ends (terminated or truncated), its next
step ignores its action, resets it and returns its first observation with
reward 0 (next-step autoreset, metadata["autoreset_mode"]).
"""
from __future__ import annotations

import os
from typing import Any, Callable, Optional, Sequence, Union, cast

import numpy as np
from gymnasium.vector import AutoresetMode, VectorEnv
from gymnasium.vector.utils import batch_space

from ._env import checked_seed, core_seed, whole
from .crawler import Crawler
from .gridworld import GridWorld
from .spaces import Discrete

Step = tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, dict]

_INT64 = np.dtype(np.int64)


def _integer_actions(actions: Any) -> Any:
    """Actions as an integer array for the C++ step, which would otherwise
    truncate floats and take booleans: refused with ValueError naming their type."""
    array = np.asarray(actions)
    if array.dtype.kind not in "iu":
        raise ValueError(f"actions must be integers, not an array of {array.dtype}")
    return array


def _limit(max_steps: Optional[int]) -> Optional[int]:
    if max_steps is not None and not 0 < whole("max_steps", max_steps) < 2**63:
        raise ValueError(f"max_steps must be None or positive (at most 2**63 - 1), not {max_steps}")
    return None if max_steps is None else int(max_steps)


def _count(num_envs: int) -> int:
    if not 0 < whole("num_envs", num_envs) < 2**31:
        raise ValueError(f"num_envs must be positive (at most 2**31 - 1), not {num_envs}")
    return int(num_envs)


class _VectorEnv(VectorEnv):
    """What both batched environments share: spaces, masks, reset and step,
    rendering, the single environment's attributes, closing and pickling."""

    metadata: dict[str, Any] = {"autoreset_mode": AutoresetMode.NEXT_STEP, "render_modes": ["ansi", "rgb_array"],
                                "render_fps": 4}

    # What each kind sets before it builds its copies.
    _num_envs: int
    max_steps: Optional[int]
    # The settings set_attr changes, the copies going on from where they are,
    # each with what takes its value.
    _settable: dict[str, Callable[[Any], Any]] = {"max_steps": _limit}

    def _settle(self, render_mode: Optional[str]) -> None:
        """Checks what every kind takes: the render mode, no step before a reset."""
        if render_mode is not None and render_mode not in self.metadata["render_modes"]:
            raise ValueError(f"render_mode must be None or one of {self.metadata['render_modes']}, not {render_mode!r}")
        self.render_mode = render_mode
        self._seeded = False

    def _attach(self, single) -> None:
        """Takes the single environment the copies repeat and makes its C++ batch."""
        self._single = single
        try:
            self._core = single.batch_core(self._num_envs, self.max_steps)
        except MemoryError:
            raise ValueError(f"num_envs={self._num_envs}: the copies need more memory than there is") from None
        self._masks = single.action_masks()
        self.single_observation_space = Discrete(single.observation_space.n)
        self.single_action_space = Discrete(single.action_space.n)
        self.observation_space = batch_space(self.single_observation_space, self._num_envs)
        self.action_space = batch_space(self.single_action_space, self._num_envs)
        # Every copy reports every key of info: Gymnasium's "_key" marks, all set.
        self._all = np.ones(self._num_envs, dtype=bool)
        self._all.flags.writeable = False

    @property
    def num_envs(self) -> int:  # type: ignore[override]
        return self._core.num_envs

    def reset(self, *, seed: Optional[Union[int, Sequence[int]]] = None,
              options: Optional[dict] = None) -> tuple[np.ndarray, dict]:
        """Every copy back to its start: (observations (N,) int64, info). A
        seed s seeds copy i with s + i (a list: copy i with the list's i-th);
        without one a first reset seeds them from the system and later ones
        go on drawing."""
        if seed is not None or not self._seeded:
            self._seed(seed)
        observations = self._core.reset()
        return observations, self._info(observations, self._core.masks_of(observations))

    def _seed(self, seed: Optional[Union[int, Sequence[int]]]) -> None:
        if isinstance(seed, (list, tuple)):
            if len(seed) != self.num_envs:
                raise ValueError(f"one seed per environment: {self.num_envs}, not {len(seed)}")
            seeds = [checked_seed(s) for s in seed]
        else:
            first = checked_seed(cast(Optional[int], seed))
            seeds = [first + i for i in range(self.num_envs)]
            super().reset(seed=first)  # Gymnasium's np_random from the seed
        if hasattr(self._core, "seed"):
            self._core.seed([core_seed(s) for s in seeds])
        self._seeded = True

    def step(self, actions: Union[np.ndarray, Sequence[int]]) -> Step:
        """One step of every copy: (observations, rewards, terminated,
        truncated, info), NumPy arrays of shape (N,); info["action_mask"] is
        (N, A). actions: integers, one per copy."""
        if not self._seeded:
            raise RuntimeError("call reset() before the first step")
        if type(actions) is not np.ndarray or actions.dtype is not _INT64:
            actions = _integer_actions(actions)
        observations, rewards, terminated, truncated, masks = self._core.step(actions)
        return observations, rewards, terminated, truncated, self._info(observations, masks)

    def _info(self, observations: np.ndarray, masks: np.ndarray) -> dict:
        return {"action_mask": masks, "_action_mask": self._all}

    def action_masks(self) -> np.ndarray:
        """(states, actions) 0/1 array: which actions each state offers."""
        return self._masks

    def render(self) -> Optional[tuple]:
        """Each copy's current state as the single environment draws it in
        render_mode (a text, an RGB array), one per copy; None without a render_mode."""
        if self.render_mode is None:
            return None
        return tuple(self._single._draw(self.render_mode, int(state), **where)
                     for state, where in zip(self._core.states, self._whereabouts()))

    def _whereabouts(self) -> list[dict[str, Any]]:
        """What each copy's drawing needs beside its state."""
        return [{}] * self.num_envs

    def get_attr(self, name: str) -> tuple:
        """The single environment's attribute `name` (its layout, noise,
        actions, ...), once per copy, as SyncVectorEnv gives each of its environments'."""
        return (getattr(self._single, name),) * self.num_envs

    def call(self, name: str, *args: Any, **kwargs: Any) -> tuple:
        """The single environment's method `name` called with the arguments
        (its attribute, if not callable), the result once per copy: what
        every copy would answer alike (state_of, action_masks, ...)."""
        found = getattr(self._single, name)
        return (found(*args, **kwargs) if callable(found) else found,) * self.num_envs

    def set_attr(self, name: str, values: Any) -> None:
        """Changes a setting the copies share (_settable: max_steps, and a
        grid world's noise and living_reward), each copy going on from its
        state, generator and step count. values: one value, or a list or
        tuple of one per copy, all alike."""
        if name not in self._settable:
            raise AttributeError(f"{type(self).__name__} can set {', '.join(self._settable)}, not {name!r}")
        if isinstance(values, (list, tuple)):
            if len(values) != self.num_envs or any(value != values[0] for value in values):
                raise ValueError(f"the copies share {name}: one value for all {self.num_envs}, not {values!r}")
            values = values[0]
        saved, before = self._core.save_state(), getattr(self, name)
        setattr(self, name, self._settable[name](values))
        try:
            self._build()
        except Exception:
            setattr(self, name, before)
            raise
        self._core.restore_state(saved)

    def close_extras(self, **kwargs: Any) -> None:
        """Nothing to release."""

    def __enter__(self) -> "_VectorEnv":
        return self

    def __exit__(self, *exception: Any) -> None:
        self.close()

    def _build(self) -> None:
        """Makes the C++ copies and what is derived from them (each kind its own)."""
        raise NotImplementedError

    def __getstate__(self) -> dict[str, Any]:
        derived = ("_single", "_core", "_masks", "_all")  # remade from the settings
        state = {key: value for key, value in self.__dict__.items() if key not in derived}
        state["_core_state"] = self._core.save_state()
        return state

    def __setstate__(self, state: dict[str, Any]) -> None:
        """Restores a pickled batch, its settings checked as the constructor checks them."""
        state = dict(state)
        saved = state.pop("_core_state")
        self.__dict__.update(state)
        self._num_envs = _count(self._num_envs)
        self.max_steps = _limit(self.max_steps)
        self._build()
        try:
            self._core.restore_state(saved)
        except TypeError:  # a part of another type than saved
            raise ValueError("the saved state of the vector environment is damaged") from None

    def __repr__(self) -> str:
        return f"<{type(self).__name__} {self.num_envs} x {self._single!r}>"


class VectorGridWorld(_VectorEnv):
    """num_envs copies of GridWorld(layout, noise, living_reward, max_steps),
    stepped together in C++. Any action steps, as in GridWorld: one a cell
    does not offer stays there and pays the living reward. render_mode
    "ansi" or "rgb_array": render() gives each copy's table or picture."""

    _settable = {**_VectorEnv._settable, "noise": float, "living_reward": float}

    def __init__(self, layout: Union[str, os.PathLike, Sequence[Sequence]] = "BookGrid", num_envs: int = 1,
                 noise: float = 0.2, living_reward: float = 0.0, max_steps: Optional[int] = None,
                 render_mode: Optional[str] = None) -> None:
        self.layout = layout
        self.noise = float(noise)
        self.living_reward = float(living_reward)
        self.max_steps = _limit(max_steps)
        self._num_envs = _count(num_envs)
        self._settle(render_mode)
        self._build()

    def _build(self) -> None:
        single = GridWorld(self.layout, noise=self.noise, living_reward=self.living_reward,
                           max_steps=self.max_steps, render_mode=self.render_mode)
        self.layout = single.layout
        self._attach(single)


class VectorCrawler(_VectorEnv):
    """num_envs copies of Crawler(max_steps), stepped together in C++;
    info["position"] holds each body's x. The crawler draws nothing: a seed
    changes no step, and reset(seed=...) puts every body back at its start,
    as Crawler.reset(seed=...) does. render_mode "ansi" or "rgb_array":
    render() gives each robot's line or picture."""

    metadata: dict[str, Any] = {**_VectorEnv.metadata, "render_fps": 30}

    def __init__(self, num_envs: int = 1, max_steps: Optional[int] = None, render_mode: Optional[str] = None) -> None:
        self.max_steps = _limit(max_steps)
        self._num_envs = _count(num_envs)
        self._settle(render_mode)
        self._build()

    def _build(self) -> None:
        self._attach(Crawler(max_steps=self.max_steps, render_mode=self.render_mode))

    def _seed(self, seed: Optional[Union[int, Sequence[int]]]) -> None:
        if seed is not None:  # new robots: every body at its start
            self._core = self._single.batch_core(self._num_envs, self.max_steps)
        super()._seed(seed)

    def _info(self, observations: np.ndarray, masks: np.ndarray) -> dict:
        return {"action_mask": masks, "_action_mask": self._all, "position": self._core.positions,
                "_position": self._all}

    def _whereabouts(self) -> list[dict[str, Any]]:
        return [{"position": float(x)} for x in self._core.positions]
