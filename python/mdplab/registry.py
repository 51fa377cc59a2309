"""The environments by id: every built-in layout as "<Layout>-v0", the
general grid world "GridWorld-v0" (any layout: a name, a layout file or
rows), the crawling robot "Crawler-v0" and "TabularEnv-v0" (over an mdp).

    env = mdplab.make("BookGrid-v0", noise=0.1, max_steps=100)
    sorted(mdplab.registry)
"""
from __future__ import annotations

import dataclasses
import os
from types import MappingProxyType
from typing import Any, Callable, Mapping

from .crawler import Crawler
from .gridworld import LAYOUTS, GridWorld
from .tabular import TabularEnv


@dataclasses.dataclass(frozen=True)
class EnvSpec:
    """An environment's id, what builds it and the keyword arguments it is built with."""

    id: str
    entry_point: Callable[..., Any]
    kwargs: Mapping[str, Any] = dataclasses.field(default_factory=dict)

    def make(self, **kwargs: Any):
        """The environment, with kwargs over the entry's own."""
        return self.entry_point(**{**self.kwargs, **kwargs})


def _entries() -> dict[str, EnvSpec]:
    entries = {f"{name}-v0": EnvSpec(f"{name}-v0", GridWorld, {"layout": name}) for name in LAYOUTS}
    entries["GridWorld-v0"] = EnvSpec("GridWorld-v0", GridWorld)
    entries["Crawler-v0"] = EnvSpec("Crawler-v0", Crawler)
    entries["TabularEnv-v0"] = EnvSpec("TabularEnv-v0", TabularEnv)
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
    arguments that build it again (its state aside)."""
    common = {"max_steps": env.max_steps, "render_mode": env.render_mode, "illegal_actions": env.illegal_actions}
    if isinstance(env, GridWorld):
        settings = {"noise": env.noise, "living_reward": env.living_reward, **common}
        if isinstance(env.layout, str) and env.layout in LAYOUTS:
            return dataclasses.replace(registry[f"{env.layout}-v0"], kwargs={"layout": env.layout, **settings})
        return dataclasses.replace(registry["GridWorld-v0"], kwargs={"layout": env.layout, **settings})
    if isinstance(env, Crawler):
        return dataclasses.replace(registry["Crawler-v0"], kwargs=common)
    if isinstance(env, TabularEnv):
        return dataclasses.replace(registry["TabularEnv-v0"], kwargs={"mdp": env.mdp, **common})
    raise TypeError(f"no registry entry for {type(env).__name__}")
