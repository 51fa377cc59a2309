"""The crawling robot as an environment, without a window."""
from __future__ import annotations

from typing import Any, Optional

from . import _mdplab
from ._env import Env, entry_id, learner_seed


class Crawler(Env):
    """The crawling robot: its arm cut into 9 positions and its hand into 13,
    state index arm * 13 + hand. Actions: 0 arm-down, 1 arm-up, 2 hand-down,
    3 hand-up, each offered where the joint can move (info["action_mask"]);
    the reward is how far the body moved to the right. The robot never ends
    an episode by itself: max_steps truncates it. reset() puts the joints back
    to their start pose and leaves the body where it stands, as the crawler
    program does; reset(seed=...) starts afresh, the body back at its start
    too, so that a seeded run repeats whole, info included. info["position"]
    is the body's x. Any action steps: one the pose does not offer (a joint
    at its limit) leaves the robot as it is and pays 0, the body not having
    moved; illegal_actions="raise" refuses it instead.
    """

    metadata = {"render_modes": ["ansi", "rgb_array"], "render_fps": 30}

    def __init__(self, max_steps: Optional[int] = None, render_mode: Optional[str] = None,
                 illegal_actions: str = "stay") -> None:
        super().__init__(self._make_core(), max_steps=max_steps, render_mode=render_mode,
                         illegal_actions=illegal_actions)
        self._start_position = self._core.position

    _step_learner = _mdplab.CrawlerLearner

    def _make_core(self):
        return _mdplab.CrawlerCore()

    def state_of(self, index):
        """The (arm, hand) buckets of a state index."""
        return self._core.state_of(int(index))

    def index_of(self, state):
        """The state index of (arm, hand)."""
        arm, hand = state
        return self._core.index_of(int(arm), int(hand))

    def _info(self, observation: int) -> dict:
        return {"action_mask": self._episode.mask_row(observation), "position": self._core.position}

    def step(self, action: int) -> tuple[int, float, bool, bool, dict]:
        """As Env.step, with the body's x in info["position"]."""
        result = super().step(action)
        result[4]["position"] = self._core.position
        return result

    def _draw(self, mode: str, state: int, **whereabouts: Any):
        arm, hand = self.state_of(state)
        position = whereabouts["position"]
        if mode == "ansi":
            return f"arm {arm}, hand {hand}, position {position:.2f}\n"
        from .frames import crawler_frame
        return crawler_frame(arm, hand, 9, 13, position)

    def _whereabouts(self) -> dict[str, Any]:
        return {"position": self._core.position}

    def _restart(self) -> None:
        """A seeded reset starts afresh: the body back where a new robot stands."""
        self._core.restore_state(self._core.current, self._start_position)

    def _default_id(self) -> str:
        return entry_id("Crawler")

    # ---- what mdplab's learners and batched robots ask of the crawler ----

    def run_learner_episodes(self, episodes: int, steps: Optional[int], rates: tuple[float, float, float],
                             seed: Optional[int], train: Optional[int], **learner: Any):
        """Whole episodes of a learner (mdplab.run_learner's, its arguments
        checked), each `steps` steps long: (q_table, returns). seed=None
        draws the seed from the environment's generator."""
        if steps is None:
            raise ValueError("the crawler never ends an episode: give it max_steps for q_learning")
        if seed is None:
            seed = int(self.np_random.integers(2**32))
        return _mdplab.crawler_q_learning(self._core, int(episodes), steps, *rates, learner_seed(seed), train, **learner)

    def run_learner_records(self, episodes: int, steps: int, rates: tuple[float, float, float], seed: int,
                            train: int, **learner: Any):
        """run_learner_episodes with each episode's record: (q_table,
        {discounted, undiscounted, steps, truncated})."""
        return _mdplab.crawler_q_learning_records(self._core, int(episodes), steps, *rates, seed, train, **learner)

    def recipe(self):
        """What a learner on the robot pickles in its place: the class, whose
        every robot has the same states and actions."""
        return Crawler

    def batch_core(self, num_envs: int, max_steps: Optional[int]):
        """The C++ batch of num_envs robots that VectorCrawler steps."""
        return _mdplab.VectorCrawlerCore(num_envs, max_steps or 0)
