"""Discrete spaces: the integers start, ..., start + n - 1, sampled from a
NumPy generator of their own."""
from __future__ import annotations

import numbers
from typing import Optional, Union

import numpy as np

_INT8 = np.dtype(np.int8)
# Uniform draws are taken from the generator this many at a time: a sample
# then costs a lookup, not a call into NumPy.
_BATCH = 256


class Discrete:
    """The integers {start, ..., start + n - 1}.

    sample() draws uniformly, or among the entries a 0/1 int8 mask marks;
    seed() makes the draws repeatable. Draws come from the space's NumPy
    generator in batches of uniform numbers, each sample taking the next.
    """

    def __init__(self, n: int, seed: Optional[Union[int, np.random.SeedSequence]] = None, start: int = 0) -> None:
        if int(n) <= 0:
            raise ValueError(f"a discrete space needs n > 0, not {n}")
        self.n = int(n)
        self.start = int(start)
        self.shape = ()
        self.dtype = np.dtype(np.int64)
        self._np_random = None
        self._uniforms: list = []
        self._marked: dict = {}  # a mask's bytes -> the elements it marks
        if seed is not None:
            self.seed(seed)

    @property
    def np_random(self):
        """The space's generator, seeded from the system on first use."""
        if self._np_random is None:
            self.seed()
        return self._np_random

    def seed(self, seed=None):
        """Seeds the draws (an integer, a NumPy SeedSequence, or None for
        the system's entropy); returns the seeds used, as a list."""
        sequence = seed if isinstance(seed, np.random.SeedSequence) else np.random.SeedSequence(seed)
        self._np_random = np.random.Generator(np.random.PCG64(sequence))
        self._uniforms = []
        return [sequence.entropy]

    def _uniform(self) -> float:
        if not self._uniforms:
            self._uniforms = self.np_random.random(_BATCH).tolist()
            self._uniforms.reverse()
        return self._uniforms.pop()

    def sample(self, mask: Optional[np.ndarray] = None) -> np.int64:
        """A uniform element; with a mask (int8, shape (n,)), one of those it
        marks with 1, or start when it marks none."""
        if mask is None:
            return np.int64(self.start + int(self._uniform() * self.n))
        if type(mask) is not np.ndarray or mask.dtype is not _INT8 or mask.shape != (self.n,):
            mask = np.asarray(mask)
            if mask.dtype != _INT8 or mask.shape != (self.n,):
                raise ValueError(f"a mask of Discrete({self.n}) is an int8 array of shape ({self.n},), "
                                 f"not {mask.dtype} of shape {mask.shape}")
        key = mask.tobytes()
        marked = self._marked.get(key)
        if marked is None:
            if not np.all((mask == 0) | (mask == 1)):
                raise ValueError(f"a mask holds only 0 and 1, not {mask}")
            marked = self._marked[key] = tuple(np.int64(self.start + i) for i in np.flatnonzero(mask))
        if not marked:
            return np.int64(self.start)
        return marked[int(self._uniform() * len(marked))]

    def contains(self, x: object) -> bool:
        """True for an integer (Python or NumPy, or a 0-d integer array) in the space."""
        if type(x) is int:  # the common case, decided without the checks below
            return self.start <= x < self.start + self.n
        if isinstance(x, np.ndarray):
            if x.shape != () or not np.issubdtype(x.dtype, np.integer):
                return False
            x = int(x)
        elif isinstance(x, (bool, np.bool_)) or not isinstance(x, (numbers.Integral, np.integer)):
            return False
        return self.start <= int(x) < self.start + self.n

    def __contains__(self, x):
        return self.contains(x)

    def __eq__(self, other):
        return isinstance(other, Discrete) and (self.n, self.start) == (other.n, other.start)

    def __hash__(self):
        return hash((Discrete, self.n, self.start))

    def __repr__(self):
        return f"Discrete({self.n})" if self.start == 0 else f"Discrete({self.n}, start={self.start})"
