"""The built-in runs of a sweep, each a pure function of (settings, seed)
that builds its own environment and seeds its own generator: Q-learning
(q_learning_run), any tabular learner by name (learning_run) and episodes
following value iteration's policy (value_iteration_run) or the policy of
real-time dynamic programming after some trials (rtdp_run), and episodes
that Monte Carlo tree search plays (mcts_run); the settings
they take, their defaults and which of them each world and agent reads."""
from __future__ import annotations

import time
from typing import Any, Iterable, Mapping, Optional

import numpy as np

from ._mdplab import DEFAULT_ITERATIONS
from .crawler import Crawler
from ._env import core_seed
from .gridworld import GridWorld
from .realtime import RTDP_TRIALS, rtdp
from .search import MCTS_SIMULATIONS, MctsAgent
from .results import AGENT, FIELD_TYPES, FIELDS, RETURN
from .solvers import DEFAULT_TRAINING, learn, value_iteration

# What q_learning_run and value_iteration_run take when a setting is missing;
# the learning rates are the tilescape program's defaults. max_steps ends a
# grid episode truncated after that many steps (None: never): once learning
# stops, a greedy policy can keep the agent in a corner away from every
# exit, and its episode would never end.
DEFAULTS = {"layout": "BookGrid", "noise": 0.2, "living_reward": 0.0, "episodes": 100, "epsilon": 0.3,
            "alpha": 0.5, "discount": 0.9, "train": DEFAULT_TRAINING, "steps": 100, "max_steps": 1000}

# A run made slower on purpose (seconds), for tests that must act while runs
# are under way; taken by the built-in runs, recorded only when given.
SLOW = "slow"

# The name of the crawling robot where a grid layout goes.
CRAWLER = "Crawler"

# A setting the runs take as the crawler's episode length.
_STEPS = "steps"


def _check_settings(settings, allowed):
    unknown = sorted(set(settings) - set(allowed) - {SLOW})
    if unknown:
        raise ValueError(f"unknown setting(s) {', '.join(unknown)}: known are {', '.join(sorted(allowed))}")
    return {**allowed, **settings}


def _pause(setting):
    # A run made slower on purpose, for tests that must act while runs are under way.
    if setting:
        time.sleep(float(setting))


def _limit(max_steps):
    return None if max_steps is None else int(max_steps)


def _grid(layout, s):
    return GridWorld(layout, noise=s["noise"], living_reward=s["living_reward"], max_steps=_limit(s["max_steps"]))


def q_learning_run(settings: Mapping[str, Any], seed: int) -> dict[str, np.ndarray]:
    """One Q-learning run's records: settings name the layout (a grid
    layout, a layout file or "Crawler"), noise, living_reward, episodes,
    epsilon, alpha, discount, train (the episodes that explore and learn,
    DEFAULT_TRAINING as for mdplab.q_learning), steps (the crawler's
    episode length) and max_steps (a grid episode's longest, truncated
    there; None for no limit); missing ones take DEFAULTS. Returns per episode the
    discounted return ("return"), the undiscounted one, the steps taken
    ("length") and whether the step limit ended it ("truncated"). On a grid
    layout the run is `tilescape -t -a q ... --seed SEED`'s."""
    return learning_run(settings, seed)


# ---- learners by name (learning_run): the agent setting and its own settings ----

# The learner a learning run takes when no agent is named, and the settings
# of the two learners that take more than the rates.
LEARNER_DEFAULTS = {"agent": "q", "lambda_": 0.9, "planning_steps": 10}


def learning_run(settings: Mapping[str, Any], seed: int) -> dict[str, np.ndarray]:
    """The records of one run of a tabular learner: settings as q_learning_run's,
    plus "agent" (tilescape's -a name: q, sarsa, expectedsarsa, doubleq,
    sarsalambda, montecarlo, dynaq; q by default), ``lambda_`` (sarsalambda's
    trace decay) and ``planning_steps`` (dynaq's). On a grid layout the run is
    `tilescape -t -a AGENT ... --seed SEED`'s."""
    s = _check_settings(settings, {**DEFAULTS, **LEARNER_DEFAULTS})
    _pause(s.get(SLOW))
    rates, seed, train = (float(s["epsilon"]), float(s["alpha"]), float(s["discount"])), int(seed), int(s["train"])
    agent, lambda_, planning_steps = str(s["agent"]), float(s["lambda_"]), int(s["planning_steps"])
    steps: Optional[int]  # the crawler's episode length, a grid episode's most steps
    if s["layout"] == CRAWLER:
        env = Crawler()
        episodes, steps = int(s["episodes"]), int(s[_STEPS])
    else:
        env = _grid(s["layout"], s)
        episodes, steps = int(s["episodes"]), env.max_steps
    _, records = learn(agent, env, episodes, steps, rates, seed, train, lambda_, planning_steps, records=True)
    return {RETURN: records["discounted"], "undiscounted": records["undiscounted"], "length": records["steps"],
            "truncated": records["truncated"]}


learning_run.defaults = {**DEFAULTS, **LEARNER_DEFAULTS}  # type: ignore[attr-defined]

# ---- end of learners by name ----


q_learning_run.agent = "q"  # type: ignore[attr-defined]
q_learning_run.defaults = DEFAULTS  # type: ignore[attr-defined]

# What the planners' runs read beside their own settings.
_PLANNED = ("layout", "noise", "living_reward", "episodes", "discount", "max_steps")
VALUE_DEFAULTS = {key: DEFAULTS[key] for key in _PLANNED}
VALUE_DEFAULTS["iterations"] = DEFAULT_ITERATIONS
# Settings a value run takes beyond those, recorded only where given.
_VALUE_OPTIONS = {"tolerance": None, "stopping": None}


def _follow(env, choose, s, seed, observe=None) -> dict[str, np.ndarray]:
    """The records of s["episodes"] episodes on env whose actions choose(state)
    gives, observe(action, next_state) told of every step that does not end
    its episode; the seed drives the moves' noise."""
    episodes = int(s["episodes"])
    out = {field: np.zeros(episodes, dtype=FIELD_TYPES[field]) for field in FIELDS}
    observation, _ = env.reset(seed=int(seed))
    for episode in range(episodes):
        if episode:
            observation, _ = env.reset()
        total, weight, ended = 0.0, 1.0, False
        while not ended:
            action = int(choose(observation))
            observation, reward, terminated, truncated, _ = env.step(action)
            total += weight * reward
            weight *= s["discount"]
            out["undiscounted"][episode] += reward
            out["length"][episode] += 1
            out["truncated"][episode] = truncated
            ended = terminated or truncated
            if observe is not None and not ended:
                observe(action, observation)
        out[RETURN][episode] = total
    return out


def _planned_grid(settings: Mapping[str, Any], defaults: Mapping[str, Any]):
    """A planner's run's settings checked against its defaults, after the
    run's pause, and the grid layout they name."""
    s = _check_settings(settings, {**DEFAULTS, **defaults})
    _pause(s.get(SLOW))
    return s, _grid(s["layout"], s)


def value_iteration_run(settings: Mapping[str, Any], seed: int) -> dict[str, np.ndarray]:
    """The records (as q_learning_run's) of episodes that follow the greedy
    policy of value iteration (settings "iterations", 100 by default,
    "discount", and "tolerance" and "stopping" as mdplab.value_iteration
    takes them, None by default) on a grid layout; the seed drives the
    moves' noise."""
    s, env = _planned_grid(settings, {**VALUE_DEFAULTS, **_VALUE_OPTIONS})
    _, policy, _ = value_iteration(env, s["discount"], iterations=int(s["iterations"]), tolerance=s["tolerance"],
                                   stopping=s["stopping"])
    return _follow(env, policy.__getitem__, s, seed)


value_iteration_run.agent = "value"  # type: ignore[attr-defined]
value_iteration_run.defaults = VALUE_DEFAULTS  # type: ignore[attr-defined]

RTDP_DEFAULTS = {key: DEFAULTS[key] for key in _PLANNED}
RTDP_DEFAULTS["trials"] = RTDP_TRIALS


def rtdp_run(settings: Mapping[str, Any], seed: int) -> dict[str, np.ndarray]:
    """The records (as q_learning_run's) of episodes that follow the greedy
    policy of plain real-time dynamic programming after "trials" trials
    (1000 by default) on a grid layout; the seed drives both the trials'
    draws and the moves' noise."""
    s, env = _planned_grid(settings, RTDP_DEFAULTS)
    _, policy, _, _ = rtdp(env, s["discount"], trials=int(s["trials"]), labelled=False, seed=core_seed(int(seed)))
    return _follow(env, policy.__getitem__, s, seed)


rtdp_run.agent = "rtdp"  # type: ignore[attr-defined]
rtdp_run.defaults = RTDP_DEFAULTS  # type: ignore[attr-defined]

MCTS_DEFAULTS = {key: DEFAULTS[key] for key in _PLANNED}
MCTS_DEFAULTS["simulations"] = MCTS_SIMULATIONS


def mcts_run(settings: Mapping[str, Any], seed: int) -> dict[str, np.ndarray]:
    """The records (as q_learning_run's) of episodes on a grid layout whose
    every action Monte Carlo tree search chooses with "simulations"
    simulations (1000 by default), as MctsAgent plays them, the tree kept
    from step to step; the seed drives both the simulations and the moves'
    noise."""
    s, env = _planned_grid(settings, MCTS_DEFAULTS)
    agent = MctsAgent(env, s["discount"], simulations=int(s["simulations"]), seed=core_seed(int(seed)))
    return _follow(env, agent.act, s, seed, observe=agent.observe)


mcts_run.agent = "mcts"  # type: ignore[attr-defined]
mcts_run.defaults = MCTS_DEFAULTS  # type: ignore[attr-defined]


# ---- what each run reads of its settings (the rest leave it unchanged) ----

# The settings each world reads: a grid layout's, the crawler's.
GRID_READS = ("layout", "noise", "living_reward", "max_steps")
CRAWLER_READS = ("layout", _STEPS)
_RATES = ("episodes", "train", "epsilon", "alpha", "discount")
# The settings each agent reads, by tilescape's -a names: the learners'
# rates, the two learners' own settings, value iteration's, rtdp's and mcts's.
AGENT_READS = {"q": _RATES, "sarsa": _RATES, "expectedsarsa": _RATES, "doubleq": _RATES,
               "sarsalambda": _RATES + ("lambda_",), "montecarlo": _RATES, "dynaq": _RATES + ("planning_steps",),
               "value": ("episodes", "discount", "iterations", "tolerance", "stopping"),
               "rtdp": ("episodes", "discount", "trials"), "mcts": ("episodes", "discount", "simulations")}


def settings_read(setting: Mapping[str, Any]) -> list[str]:
    """The names of a recorded setting that its run reads, in the setting's
    order: the agent, its world's (GRID_READS or CRAWLER_READS) and its
    agent's (AGENT_READS); every name for an agent of another run."""
    agent = setting.get(AGENT)
    if agent not in AGENT_READS:
        return list(setting)
    world = CRAWLER_READS if setting.get("layout") == CRAWLER else GRID_READS
    read = {AGENT, *world, *AGENT_READS[agent]}
    return [name for name in setting if name in read]


def common_settings(settings: Iterable[Mapping[str, Any]], varied: Iterable[str]) -> dict[str, Any]:
    """The settings, not among `varied`, that some run reads, with their
    value (that of the first setting): what a picture's title names."""
    settings, varied = list(settings), set(varied)
    if not settings:
        return {}
    read = {name for setting in settings for name in settings_read(setting)}
    return {name: value for name, value in settings[0].items() if name in read and name not in varied}
