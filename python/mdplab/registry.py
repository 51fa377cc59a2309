"""The environments in Gymnasium's registry, under the namespace "mdplab":
every built-in layout as "mdplab/<Layout>-v0", the general grid world
"mdplab/GridWorld-v0" (any layout: a name, a layout file or rows), the
crawling robot "mdplab/Crawler-v0" and "mdplab/TabularEnv-v0" (over an
mdp), each with its batched form for gymnasium.make_vec where there is one.
Importing mdplab registers them.

    env = gymnasium.make("mdplab/BookGrid-v0", noise=0.1, max_steps=100)
    envs = gymnasium.make_vec("mdplab/BookGrid-v0", num_envs=64)   # a VectorGridWorld
    sorted(mdplab.registry)

gymnasium.make gives the environment itself: it checks its own calls (no
step before reset, actions in the space), so the entries ask for neither
Gymnasium's order-enforcing wrapper nor its passive checker;
gymnasium.make(..., disable_env_checker=False) adds the checker.
"""
from __future__ import annotations

import os
from collections.abc import Iterator, Mapping
from typing import Any, Optional, Union

import gymnasium
from gymnasium.envs.registration import EnvSpec

from ._env import NAMESPACE, entry_id
from .gridworld import LAYOUTS


def _entry(name: str, entry_point: str, vector_entry_point: Optional[str] = None, **kwargs: Any) -> EnvSpec:
    """The entry mdplab/<name>-v0. gymnasium.make gives the environment itself."""
    return EnvSpec(entry_id(name), entry_point, order_enforce=False, disable_env_checker=True, kwargs=kwargs,
                   vector_entry_point=vector_entry_point)


def _entries() -> list[EnvSpec]:
    grid = ("mdplab.gridworld:GridWorld", "mdplab.vector:VectorGridWorld")
    return [*(_entry(name, *grid, layout=name) for name in LAYOUTS), _entry("GridWorld", *grid),
            _entry("Crawler", "mdplab.crawler:Crawler", "mdplab.vector:VectorCrawler"),
            _entry("TabularEnv", "mdplab.tabular:TabularEnv")]


def register() -> None:
    """Puts the package's entries into Gymnasium's registry, once: an entry
    already there as it would be put is left alone, so that importing (or
    reloading) the package again changes nothing and warns of nothing."""
    for entry in _entries():
        if gymnasium.registry.get(entry.id) != entry:
            gymnasium.registry[entry.id] = entry


class _Namespace(Mapping):
    """Gymnasium's registry seen through the package's namespace: id -> EnvSpec."""

    def _ids(self) -> list[str]:
        return [id for id, entry in gymnasium.registry.items() if entry.namespace == NAMESPACE]

    def __getitem__(self, id: str) -> EnvSpec:
        if id not in self._ids():
            raise KeyError(id)
        return gymnasium.registry[id]

    def __iter__(self) -> Iterator[str]:
        return iter(self._ids())

    def __len__(self) -> int:
        return len(self._ids())

    def __repr__(self) -> str:
        return f"<mdplab.registry: {', '.join(self)}>"


registry: Mapping[str, EnvSpec] = _Namespace()


def make(id: Union[str, EnvSpec], **kwargs: Any) -> gymnasium.Env:
    """gymnasium.make for the package's ids: "mdplab/BookGrid-v0" or, as
    before the namespace, "BookGrid-v0"; the path of a layout file makes
    that grid world. Unknown ids raise ValueError listing the known ones."""
    if isinstance(id, EnvSpec):
        return gymnasium.make(id, **kwargs)
    for known in (id, f"{NAMESPACE}/{id}"):
        if known in registry:
            return gymnasium.make(known, **kwargs)
    if os.path.isfile(id):
        return gymnasium.make(entry_id("GridWorld"), layout=id, **kwargs)
    raise ValueError(f"no environment {id!r}: use one of {', '.join(registry)} or a layout file")


register()
