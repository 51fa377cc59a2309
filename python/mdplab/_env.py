"""What every environment of the package shares: Gymnasium's Env with
seeding, the episode's step count, truncation, the spaces, the legal-action
masks, rendering, the model arrays, copying and pickling, its registry
entry in Gymnasium's registry, and what a step-by-step learner on it needs."""
from __future__ import annotations

import dataclasses
import functools
from typing import Any, Callable, Optional, cast, overload

import gymnasium
import numpy as np
from gymnasium.envs.registration import EnvSpec

from ._model import model_matrices
from .spaces import Discrete

SEED_LIMIT = 2**32
ILLEGAL_ACTIONS = ("stay", "raise")
# The namespace of the package's ids in Gymnasium's registry.
NAMESPACE = "mdplab"


def core_seed(seed: int) -> int:
    """The 32-bit seed of the C++ generator: the seed itself below 2**32 (so
    reset(seed=N) draws as `tilescape --seed N` does), a hash of it above."""
    if seed < SEED_LIMIT:
        return seed
    return int(np.random.SeedSequence(seed).generate_state(1)[0])


@overload
def learner_seed(seed: int) -> int: ...


@overload
def learner_seed(seed: Optional[int]) -> Optional[int]: ...


def learner_seed(seed: Optional[int]) -> Optional[int]:
    """A learner's seed as its C++ generator takes it: None (the
    environment's draws), or an integer from 0 to 2**32 - 1; ValueError
    naming that range for anything else."""
    if seed is None:
        return None
    if isinstance(seed, (int, np.integer)) and not isinstance(seed, bool) and 0 <= seed < 2**32:
        return int(seed)
    raise ValueError(f"a learner's seed must be an integer from 0 to 2**32 - 1 ({2**32 - 1}), not {seed!r}")


def whole(name: str, value: Any) -> int:
    """int(value), ValueError naming it for an infinity or NaN (int() gives
    OverflowError or ValueError without the name)."""
    try:
        return int(value)
    except (OverflowError, ValueError):
        raise ValueError(f"{name} must be a whole number, not {value!r}") from None


@overload
def at_most(name: str, value: int, most: int) -> int: ...


@overload
def at_most(name: str, value: Optional[int], most: int) -> Optional[int]: ...


def at_most(name: str, value: Optional[int], most: int) -> Optional[int]:
    """A whole number given to a C++ call as it is, or ValueError past the
    call's own type (-most - 1 to most); the call refuses what is negative
    by name."""
    if value is None:
        return None
    number = whole(name, value)
    if number > most:
        raise ValueError(f"{name} must be at most {most}, not {value!r}")
    if number < -most - 1:
        raise ValueError(f"{name} must be 0 or more, not {value!r}")
    return number


def checked_seed(seed: Optional[int]) -> int:
    """A seed as a Python integer; None draws one from the system."""
    if seed is None:
        return int(np.random.SeedSequence().generate_state(1)[0])
    if not isinstance(seed, (int, np.integer)) or isinstance(seed, bool) or seed < 0:
        raise ValueError(f"a seed is a non-negative integer, not {seed!r}")
    return int(seed)


def entry_id(name: str) -> str:
    """The registry's id of the environment named `name`: "mdplab/<name>-v0"."""
    return f"{NAMESPACE}/{name}-v0"


def registered_spec(id: str, kwargs: dict[str, Any]) -> EnvSpec:
    """The registry's entry `id` with the keyword arguments that make an
    environment again, as gymnasium.make records it on the environment it makes."""
    entry = gymnasium.spec(id)
    return dataclasses.replace(entry, kwargs={**entry.kwargs, **kwargs}, max_episode_steps=None,
                               order_enforce=False, disable_env_checker=True, additional_wrappers=())


def _itself(env: "Env") -> "Env":
    """An environment rebuilt from its pickle: the recipe of one that pickles whole."""
    return env


class Env(gymnasium.Env):
    """A Gymnasium environment over a numbered C++ world (`_core`):
    observations are state indices, actions action indices (Discrete
    spaces), and `info["action_mask"]` marks the actions the current state
    offers.

    Every action of action_space steps: one the state does not offer leaves
    it where it is and takes a step (what it pays is the environment's
    no-op reward); illegal_actions="raise" refuses such actions with
    ValueError instead. An environment pickles and deep-copies with its
    state, its generators and its step count: the copy continues exactly as
    the original would. `with env:` closes it at the end.
    """

    metadata: dict[str, Any] = {"render_modes": ["ansi", "rgb_array"], "render_fps": 4}
    observation_space: Discrete
    action_space: Discrete
    # The registry entry gymnasium.make made the environment from, if any.
    _spec_id: Optional[str] = None

    def __init__(self, core, max_steps: Optional[int] = None, render_mode: Optional[str] = None,
                 illegal_actions: str = "stay") -> None:
        if render_mode is not None and render_mode not in self.metadata["render_modes"]:
            raise ValueError(f"render_mode must be None or one of {self.metadata['render_modes']}, not {render_mode!r}")
        if illegal_actions not in ILLEGAL_ACTIONS:
            raise ValueError(f"illegal_actions must be one of {', '.join(map(repr, ILLEGAL_ACTIONS))}, "
                             f"not {illegal_actions!r}")
        self.render_mode = render_mode
        self.illegal_actions = illegal_actions
        self.observation_space = Discrete(core.state_count)
        self.action_space = Discrete(core.action_count)
        self._attach(core)
        self.max_steps = max_steps

    def _attach(self, core) -> None:
        """Takes the C++ world and what is derived from it alone."""
        self._core = core
        core.refuses_illegal_actions = self.illegal_actions == "raise"
        self.actions = list(core.actions)
        self._masks = core.action_masks()
        self._masks.flags.writeable = False
        # The episode's step count and end live in C++ beside the world, with
        # one shared view per distinct mask row: env.step is one call.
        self._episode = core.episode(self._masks)
        self._episode_step = self._episode.step

    @property
    def max_steps(self) -> Optional[int]:
        """Steps after which an episode ends truncated (None: no limit)."""
        return self._episode.max_steps or None

    @max_steps.setter
    def max_steps(self, steps: Optional[int]) -> None:
        if steps is not None and not 0 < whole("max_steps", steps) < 2**63:
            raise ValueError(f"max_steps must be None or positive (at most 2**63 - 1), not {steps}")
        self._episode.max_steps = 0 if steps is None else int(steps)

    @property  # type: ignore[override]
    def spec(self) -> EnvSpec:
        """The entry of Gymnasium's registry this environment stands for
        (the one gymnasium.make made it from, else its kind's), with the
        keyword arguments that make it again as it stands:
        gymnasium.make(env.spec) or env.spec.make()."""
        return registered_spec(self._spec_id or self._default_id(), self._spec_kwargs())

    @spec.setter
    def spec(self, spec: Optional[EnvSpec]) -> None:
        # gymnasium.make records the entry it made the environment from.
        self._spec_id = spec.id if spec is not None and spec.id in gymnasium.registry else None

    def _default_id(self) -> str:
        """The id of the registry's entry for this kind of environment."""
        raise NotImplementedError

    def _spec_kwargs(self) -> dict[str, Any]:
        """The keyword arguments that make this environment again (its state aside)."""
        return self._settings()

    def _settings(self) -> dict[str, Any]:
        """The keyword arguments every environment is built with, as they stand."""
        return {"max_steps": self.max_steps, "render_mode": self.render_mode, "illegal_actions": self.illegal_actions}

    @property
    def np_random(self) -> np.random.Generator:
        """A NumPy generator seeded with the environment, for the caller's own draws."""
        if self._np_random is None:
            self._seed(None)
        return cast(np.random.Generator, self._np_random)

    @np_random.setter
    def np_random(self, generator: np.random.Generator) -> None:
        self._np_random, self._np_random_seed = generator, -1

    def _seed(self, seed: Optional[int]) -> None:
        seed = checked_seed(seed)
        if hasattr(self._core, "seed"):
            self._core.seed(core_seed(seed))
        super().reset(seed=seed)  # Gymnasium's np_random from the seed

    def _restart(self) -> None:
        """What a seeded reset puts back beside the generators (each kind its own)."""

    def reset(self, *, seed: Optional[int] = None, options: Optional[dict] = None) -> tuple[int, dict]:
        """Back to the start: (observation, info). A seed reseeds the
        environment's generators, its np_random and the C++ world's (not the
        spaces: action_space.seed(n) seeds those); without one a first reset
        seeds them from the system and later ones go on drawing."""
        if seed is not None:
            self._seed(seed)
            self._restart()
        elif self._np_random is None:
            self._seed(None)
        observation = self._episode.reset()
        return observation, self._info(observation)

    def step(self, action: int) -> tuple[int, float, bool, bool, dict]:
        """(observation, reward, terminated, truncated, info). terminated: the
        episode reached the terminal state; truncated: max_steps ran out first."""
        if type(action) is not int and type(action) is not np.int64:
            if not self.action_space.contains(action):
                raise ValueError(f"action {action!r} is not in {self.action_space}")
            action = int(action)
        try:
            return self._episode_step(action)  # RuntimeError once the episode has ended, until reset()
        except TypeError:  # an int beyond the C++ call's own
            raise ValueError(f"action {action!r} is not in {self.action_space}") from None

    def _info(self, observation: int) -> dict:
        return {"action_mask": self._episode.mask_row(observation)}

    def render(self):
        """The current state as render_mode draws it: the text display's
        table ("ansi"), a picture as an (H, W, 3) uint8 RGB array
        ("rgb_array"); None without a render_mode."""
        if self.render_mode is None:
            return None
        return self._draw(self.render_mode, self._core.current, **self._whereabouts())

    def _draw(self, mode: str, state: int, **whereabouts: Any):
        """State `state` drawn in render mode `mode` (each kind its own)."""
        raise NotImplementedError

    def _whereabouts(self) -> dict[str, Any]:
        """What a drawing needs beside the state (each kind its own)."""
        return {}

    def close(self) -> None:
        """Nothing to release: no window, no file."""

    def action_masks(self) -> np.ndarray:
        """(states, actions) array of 0/1: which actions each state offers."""
        return self._masks

    def transition_matrix(self, dense: bool = False):
        """P[a][s, s'] per action, describing what step does: SciPy CSR
        matrices when SciPy is there, else (indptr, indices, data) triples;
        with dense=True one (actions, states, states) array (refused above
        mdplab.DENSE_LIMIT entries). An action a state does not offer stays
        where it is; the terminal state stays where it is. With
        illegal_actions="raise" such an action cannot be taken, and its row
        repeats the row of the state's first offered action instead, so that
        the best value over the actions is the MDP's."""
        return model_matrices(self._core, "transitions", dense)

    def reward_matrix(self, dense: bool = False):
        """R[a][s, s'] beside transition_matrix(), in the same form: the
        reward of each transition (a not-offered action's stay pays the
        environment's no-op reward)."""
        return model_matrices(self._core, "rewards", dense)

    def _make_core(self):
        """A new C++ world like this one's, at its start."""
        raise NotImplementedError

    # ---- what mdplab's learners ask of an environment (mdplab.solvers) ----

    # The C++ step-by-step learner over this kind of world.
    _step_learner: Any = None

    def make_learner(self, agent: str, rates: tuple[float, float, float], seed: int, train: Optional[int],
                     **settings: Any):
        """The C++ learner named `agent` (tilescape's -a name) over this
        environment's states and actions, with rates (epsilon, alpha,
        discount), driven step by step: what QLearningAgent and its kin wrap."""
        return self._step_learner(self._core, *rates, seed=learner_seed(seed), train=train, agent=agent, **settings)

    def recipe(self) -> Callable[[], "Env"]:
        """A picklable callable that gives an environment with this one's
        states and actions, which a learner on it pickles in its place: by
        default this environment itself, pickled with its state."""
        return functools.partial(_itself, self)

    def __getstate__(self) -> dict[str, Any]:
        state = {key: value for key, value in self.__dict__.items()
                 if key not in ("_core", "actions", "_masks", "_episode", "_episode_step")}
        state["_core_state"] = self._core.save_state()
        state["_episode_state"] = (self._episode.steps, self._episode.max_steps, self._episode.ended)
        return state

    def __setstate__(self, state: dict[str, Any]) -> None:
        state = dict(state)
        saved = state.pop("_core_state")
        steps, max_steps, ended = state.pop("_episode_state")
        self.__dict__.update(state)
        try:
            self._attach(self._make_core())
            self._episode.restore(steps, max_steps, ended)
            if isinstance(saved, tuple):
                self._core.restore_state(*saved)
            else:
                self._core.restore_state(saved)
        except TypeError:  # a part of another type than saved
            raise ValueError(f"the saved state of the {type(self).__name__} is damaged") from None

    def __repr__(self) -> str:
        return f"<{type(self).__name__} {self.observation_space.n} states, {self.action_space.n} actions>"
