"""The crawling robot as an environment, without a window."""
from . import _mdplab
from ._env import Env


class Crawler(Env):
    """The crawling robot: its arm cut into 9 positions and its hand into 13,
    state index arm * 13 + hand. Actions: 0 arm-down, 1 arm-up, 2 hand-down,
    3 hand-up, each offered where the joint can move (info["action_mask"]);
    the reward is how far the body moved to the right. The robot never ends
    an episode by itself: max_steps truncates it. reset() puts the joints back
    to their start pose and leaves the body where it stands, as the crawler
    program does; info["position"] is the body's x.
    """

    def __init__(self, max_steps=None, render_mode=None):
        super().__init__(_mdplab.CrawlerCore(), max_steps=max_steps, render_mode=render_mode)

    def state_of(self, index):
        """The (arm, hand) buckets of a state index."""
        return self._core.state_of(int(index))

    def index_of(self, state):
        """The state index of (arm, hand)."""
        arm, hand = state
        return self._core.index_of(int(arm), int(hand))

    def _info(self, observation):
        return {"action_mask": self._mask_rows[observation], "position": self._core.position}

    def _render_image(self):
        from .frames import crawler_frame
        arm, hand = self.state_of(self._core.current)
        return crawler_frame(arm, hand, 9, 13, self._core.position)

    def _render_text(self):
        arm, hand = self.state_of(self._core.current)
        return f"arm {arm}, hand {hand}, position {self._core.position:.2f}\n"
