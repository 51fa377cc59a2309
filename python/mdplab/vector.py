"""Batched environments: many copies of a grid world or of the crawler
stepped by one C++ call, with NumPy arrays in and out.

    envs = mdplab.VectorGridWorld("BookGrid", num_envs=1024, max_steps=100)
    observations, info = envs.reset(seed=0)     # copy i seeded with 0 + i
    actions = rng.integers(0, envs.single_action_space.n, envs.num_envs)
    observations, rewards, terminated, truncated, info = envs.step(actions)

Copy i follows GridWorld(...).reset(seed=s + i) step for step under the same
actions. After a copy's episode ends (terminated or truncated), its next
step ignores its action, resets it and returns its first observation with
reward 0 (next-step autoreset).
"""
from __future__ import annotations

import os
from typing import Any, Optional, Sequence, Union

import numpy as np

from ._env import core_seed
from .crawler import Crawler
from .gridworld import GridWorld
from .spaces import Discrete

Step = tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, dict]


class _VectorEnv:
    """What both batched environments share: spaces, masks, reset and step,
    closing and pickling."""

    metadata = {"autoreset_mode": "next_step", "render_modes": [], "render_fps": 4}

    # What each kind sets before it builds its copies.
    _num_envs: int
    max_steps: Optional[int]

    def _attach(self, single) -> None:
        """Takes the single environment the copies repeat and makes its C++ batch."""
        self._single = single
        self._core = single.batch_core(self._num_envs, self.max_steps)
        self._masks = single.action_masks()
        self.single_observation_space = Discrete(single.observation_space.n)
        self.single_action_space = Discrete(single.action_space.n)

    @property
    def num_envs(self) -> int:
        return self._core.num_envs

    @property
    def unwrapped(self) -> "_VectorEnv":
        return self

    def reset(self, *, seed: Optional[int] = None, options: Optional[dict] = None) -> tuple[np.ndarray, dict]:
        """Every copy back to its start: (observations (N,) int64, info). A
        seed s seeds copy i with s + i; without one a first reset seeds them
        from the system and later ones go on drawing."""
        if seed is not None or not self._seeded:
            self._seed(seed)
        observations = self._core.reset()
        return observations, self._info(observations, self._core.masks_of(observations))

    def _seed(self, seed: Optional[int]) -> None:
        if seed is None:
            seed = int(np.random.SeedSequence().generate_state(1)[0])
        if not isinstance(seed, (int, np.integer)) or isinstance(seed, bool) or seed < 0:
            raise ValueError(f"a seed is a non-negative integer, not {seed!r}")
        if hasattr(self._core, "seed"):
            self._core.seed([core_seed(int(seed) + i) for i in range(self.num_envs)])
        self._seeded = True

    def step(self, actions: Union[np.ndarray, Sequence[int]]) -> Step:
        """One step of every copy: (observations, rewards, terminated,
        truncated, info), NumPy arrays of shape (N,); info["action_mask"] is (N, A)."""
        if not self._seeded:
            raise RuntimeError("call reset() before the first step")
        observations, rewards, terminated, truncated, masks = self._core.step(actions)
        return observations, rewards, terminated, truncated, self._info(observations, masks)

    def _info(self, observations: np.ndarray, masks: np.ndarray) -> dict:
        return {"action_mask": masks}

    def action_masks(self) -> np.ndarray:
        """(states, actions) 0/1 array: which actions each state offers."""
        return self._masks

    def close(self) -> None:
        """Nothing to release."""

    def __enter__(self) -> "_VectorEnv":
        return self

    def __exit__(self, *exception) -> None:
        self.close()

    def _build(self) -> None:
        """Makes the C++ copies and what is derived from them (each kind its own)."""
        raise NotImplementedError

    def __getstate__(self) -> dict[str, Any]:
        state = {key: value for key, value in self.__dict__.items() if key not in ("_single", "_core", "_masks")}
        state["_core_state"] = self._core.save_state()
        return state

    def __setstate__(self, state: dict[str, Any]) -> None:
        state = dict(state)
        saved = state.pop("_core_state")
        self.__dict__.update(state)
        self._build()
        self._core.restore_state(saved)

    def __repr__(self) -> str:
        return f"<{type(self).__name__} {self.num_envs} x {self._single!r}>"


def _limit(max_steps: Optional[int]) -> Optional[int]:
    if max_steps is not None and int(max_steps) <= 0:
        raise ValueError(f"max_steps must be None or positive, not {max_steps}")
    return None if max_steps is None else int(max_steps)


def _count(num_envs: int) -> int:
    if int(num_envs) <= 0:
        raise ValueError(f"num_envs must be positive, not {num_envs}")
    return int(num_envs)


class VectorGridWorld(_VectorEnv):
    """num_envs copies of GridWorld(layout, noise, living_reward, max_steps),
    stepped together in C++. Any action steps, as in GridWorld: one a cell
    does not offer stays there and pays the living reward."""

    def __init__(self, layout: Union[str, os.PathLike, Sequence[Sequence]] = "BookGrid", num_envs: int = 1,
                 noise: float = 0.2, living_reward: float = 0.0, max_steps: Optional[int] = None) -> None:
        self.layout = layout
        self.noise = float(noise)
        self.living_reward = float(living_reward)
        self.max_steps = _limit(max_steps)
        self._num_envs = _count(num_envs)
        self._seeded = False
        self._build()

    def _build(self) -> None:
        single = GridWorld(self.layout, noise=self.noise, living_reward=self.living_reward)
        self.layout = single.layout
        self._attach(single)


class VectorCrawler(_VectorEnv):
    """num_envs copies of Crawler(max_steps), stepped together in C++;
    info["position"] holds each body's x. The crawler draws nothing: a seed
    changes nothing."""

    metadata = {"autoreset_mode": "next_step", "render_modes": [], "render_fps": 30}

    def __init__(self, num_envs: int = 1, max_steps: Optional[int] = None) -> None:
        self.max_steps = _limit(max_steps)
        self._num_envs = _count(num_envs)
        self._seeded = False
        self._build()

    def _build(self) -> None:
        self._attach(Crawler())

    def _info(self, observations: np.ndarray, masks: np.ndarray) -> dict:
        return {"action_mask": masks, "position": self._core.positions}
