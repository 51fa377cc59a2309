"""The environments by id: every built-in layout as "<Layout>-v0", the
general grid world "GridWorld-v0" (any layout: a name, a layout file or
rows), the crawling robot "Crawler-v0" and "TabularEnv-v0" (over an mdp).

    env = mdplab.make("BookGrid-v0", noise=0.1, max_steps=100)
    sorted(mdplab.registry)
"""
from __future__ import annotations

import os
from types import MappingProxyType
from typing import Any, Mapping

from ._env import EnvSpec, entry_id
from .crawler import Crawler
from .gridworld import LAYOUTS, GridWorld
from .tabular import TabularEnv


def _entries() -> dict[str, EnvSpec]:
    entries = {entry_id(name): EnvSpec(entry_id(name), GridWorld, {"layout": name}) for name in LAYOUTS}
    for name, entry_point in (("GridWorld", GridWorld), ("Crawler", Crawler), ("TabularEnv", TabularEnv)):
        entries[entry_id(name)] = EnvSpec(entry_id(name), entry_point)
    return entries


registry: Mapping[str, EnvSpec] = MappingProxyType(_entries())


def make(id: str, **kwargs: Any):
    """The environment registered as `id` (see mdplab.registry), built with
    kwargs over the entry's own; the path of a layout file makes that grid
    world. Unknown ids raise ValueError listing the known ones."""
    if id in registry:
        return registry[id].make(**kwargs)
    if os.path.isfile(id):
        return GridWorld(id, **kwargs)
    raise ValueError(f"no environment {id!r}: use one of {', '.join(registry)} or a layout file")


def spec_of(env) -> EnvSpec:
    """The registry entry an environment stands for, with the keyword
    arguments that build it again (its state aside): env.spec, which each
    kind of environment answers for itself."""
    return env.spec
