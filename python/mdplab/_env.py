"""What every environment of the package shares: seeding, the episode's step
count, truncation, the spaces, the legal-action masks and the model arrays."""
import numpy as np

from .spaces import Discrete

SEED_LIMIT = 2**32


def _core_seed(seed):
    """The 32-bit seed of the C++ generator: the seed itself below 2**32 (so
    reset(seed=N) draws as `tilescape --seed N` does), a hash of it above."""
    if seed < SEED_LIMIT:
        return seed
    return int(np.random.SeedSequence(seed).generate_state(1)[0])


def _shared_rows(masks):
    """A list of each state's mask row, one read-only view per distinct row
    shared by every state that has it: a view per state would cost each
    state a Python object (a gigabyte for ten million states)."""
    if masks.shape[1] > 8 or len(masks) == 0:
        return list(masks)
    codes = np.packbits(masks != 0, axis=1, bitorder="little")[:, 0]
    views = np.empty(256, dtype=object)
    for code in np.flatnonzero(np.bincount(codes, minlength=256)):
        views[code] = masks[int(np.argmax(codes == code))]
    return views[codes].tolist()


class Env:
    """An environment over a numbered C++ world (`_core`): observations are
    state indices, actions action indices, and `info["action_mask"]` marks the
    actions the current state offers."""

    metadata = {"render_modes": ["ansi", "rgb_array"]}

    def __init__(self, core, max_steps=None, render_mode=None):
        if render_mode is not None and render_mode not in self.metadata["render_modes"]:
            raise ValueError(f"render_mode must be None or one of {self.metadata['render_modes']}, not {render_mode!r}")
        if max_steps is not None and int(max_steps) <= 0:
            raise ValueError(f"max_steps must be None or positive, not {max_steps}")
        self._core = core
        self.max_steps = None if max_steps is None else int(max_steps)
        self.render_mode = render_mode
        self.observation_space = Discrete(core.state_count)
        self.action_space = Discrete(core.action_count)
        self.actions = list(core.actions)
        self._masks = core.action_masks()
        self._masks.flags.writeable = False
        self._mask_rows = _shared_rows(self._masks)  # made once: steps only look them up
        self._np_random = None
        self._steps = 0
        self._ended = True

    @property
    def unwrapped(self):
        return self

    @property
    def np_random(self):
        """A NumPy generator seeded with the environment, for the caller's own draws."""
        if self._np_random is None:
            self._seed(None)
        return self._np_random

    def _seed(self, seed):
        if seed is None:
            seed = int(np.random.SeedSequence().generate_state(1)[0])
        if not isinstance(seed, (int, np.integer)) or seed < 0:
            raise ValueError(f"a seed is a non-negative integer, not {seed!r}")
        seed = int(seed)
        if hasattr(self._core, "seed"):
            self._core.seed(_core_seed(seed))
        self._np_random = np.random.Generator(np.random.PCG64(seed))
        actions, observations = np.random.SeedSequence(seed).spawn(2)
        self.action_space.seed(actions)
        self.observation_space.seed(observations)

    def reset(self, *, seed=None, options=None):
        """Back to the start: (observation, info). A seed reseeds the
        environment's generator and its spaces; without one a first reset
        seeds them from the system and later ones go on drawing."""
        if seed is not None or self._np_random is None:
            self._seed(seed)
        observation = self._core.reset()
        self._steps = 0
        self._ended = False
        return observation, self._info(observation)

    def step(self, action):
        """(observation, reward, terminated, truncated, info). terminated: the
        episode reached the terminal state; truncated: max_steps ran out first."""
        if self._ended:
            raise RuntimeError("the episode has ended (or never started): call reset() first")
        if not self.action_space.contains(action):
            raise ValueError(f"action {action!r} is not in {self.action_space}")
        observation, reward, terminated = self._core.step(int(action))
        self._steps += 1
        truncated = not terminated and self._steps == self.max_steps
        self._ended = terminated or truncated
        return observation, reward, terminated, truncated, self._info(observation)

    def _info(self, observation):
        return {"action_mask": self._mask_rows[observation]}

    def render(self):
        """The text display's table of the current state (render_mode "ansi"), the
        picture of it as an RGB array (render_mode "rgb_array"); None otherwise."""
        if self.render_mode == "rgb_array":
            return self._render_image()
        if self.render_mode != "ansi":
            return None
        return self._render_text()

    def close(self):
        """Nothing to release: no window, no file."""

    def action_masks(self):
        """(states, actions) array of 0/1: which actions each state offers."""
        return self._masks

    def transition_matrix(self):
        """P[a][s, s'] per action: SciPy sparse matrices when SciPy is there,
        else a dense (actions, states, states) array. A state that does not
        offer an action repeats the row of its first offered action there, so
        the best value over the actions is unchanged; the terminal state stays
        where it is."""
        return _sparse_if_possible(self._core.model()[0])

    def reward_matrix(self):
        """R[a][s, s'] beside transition_matrix(), in the same form."""
        return _sparse_if_possible(self._core.model()[1])

    def __repr__(self):
        return f"<{type(self).__name__} {self.observation_space.n} states, {self.action_space.n} actions>"


def _sparse_if_possible(dense):
    try:
        from scipy import sparse
    except ImportError:
        return dense
    return [sparse.csr_matrix(plane) for plane in dense]
