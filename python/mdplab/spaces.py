"""The environments' discrete spaces: Gymnasium's Discrete, sampled faster."""
from __future__ import annotations

import numbers
from typing import Any, Optional, Union

import numpy as np
from gymnasium import spaces

_INT8 = np.dtype(np.int8)
# Uniform draws are taken from the generator this many at a time: a sample
# then costs a lookup, not a call into NumPy.
_BATCH = 256


class Discrete(spaces.Discrete):
    """Gymnasium's Discrete space, the integers {start, ..., start + n - 1},
    whatever takes one takes it (wrappers, batching, flattening).

    sample() draws uniformly, or among the entries a 0/1 int8 mask marks, from
    the space's generator in batches of uniform numbers, each sample taking
    the next: the tutorials' loop env.step(env.action_space.sample(mask=...))
    costs a lookup per draw. seed() makes the draws repeatable. contains()
    takes integers only, not booleans.
    """

    def __init__(self, n: int, seed: Optional[Union[int, np.random.SeedSequence, np.random.Generator]] = None,
                 start: int = 0) -> None:
        if int(n) <= 0:
            raise ValueError(f"a discrete space needs n > 0, not {n}")
        self._uniforms: list = []
        self._marked: dict = {}  # a mask's bytes -> the elements it marks
        super().__init__(int(n), start=int(start))
        # The bounds as Python integers: the checks below compare without NumPy.
        self._low, self._count = int(start), int(n)
        if isinstance(seed, np.random.Generator):
            self._np_random = seed
        elif seed is not None:
            self.seed(seed)

    def seed(self, seed: Any = None) -> int:
        """Seeds the draws (an integer, a NumPy SeedSequence, or None for the
        system's entropy); returns the seed used."""
        sequence = seed if isinstance(seed, np.random.SeedSequence) else np.random.SeedSequence(seed)
        self._np_random = np.random.Generator(np.random.PCG64(sequence))
        self._uniforms = []
        return int(sequence.entropy)  # type: ignore[arg-type]

    def _uniform(self) -> float:
        if not self._uniforms:
            self._uniforms = self.np_random.random(_BATCH).tolist()
            self._uniforms.reverse()
        return self._uniforms.pop()

    def sample(self, mask: Optional[np.ndarray] = None, probability: Optional[np.ndarray] = None) -> np.int64:
        """A uniform element; with a mask (int8, shape (n,)), one of those it
        marks with 1, or start when it marks none; with probability (float64,
        shape (n,)), drawn by those weights as Gymnasium's Discrete draws."""
        if probability is not None:
            return np.int64(super().sample(mask=mask, probability=probability))
        start, n = self._low, self._count
        if mask is None:
            return np.int64(start + int(self._uniform() * n))
        if type(mask) is not np.ndarray or mask.dtype is not _INT8 or mask.shape != (n,):
            mask = np.asarray(mask)
            if mask.dtype != _INT8 or mask.shape != (n,):
                raise ValueError(f"a mask of Discrete({n}) is an int8 array of shape ({n},), "
                                 f"not {mask.dtype} of shape {mask.shape}")
        key = mask.tobytes()
        marked = self._marked.get(key)
        if marked is None:
            if not np.all((mask == 0) | (mask == 1)):
                raise ValueError(f"a mask holds only 0 and 1, not {mask}")
            marked = self._marked[key] = tuple(np.int64(start + i) for i in np.flatnonzero(mask))
        if not marked:
            return np.int64(start)
        return marked[int(self._uniform() * len(marked))]

    def contains(self, x: object) -> bool:
        """True for an integer (Python or NumPy, or a 0-d integer array) in the space."""
        if type(x) is int:  # the common case, decided without the checks below
            return self._low <= x < self._low + self._count
        if isinstance(x, np.ndarray):
            if x.shape != () or not np.issubdtype(x.dtype, np.integer):
                return False
            x = int(x)
        elif isinstance(x, (bool, np.bool_)) or not isinstance(x, (numbers.Integral, np.integer)):
            return False
        return self._low <= int(x) < self._low + self._count

    def __hash__(self) -> int:
        return hash((Discrete, self._count, self._low))
