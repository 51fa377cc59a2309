"""A user's script that mypy checks against the package's types and the
compiled module's stub: planning, learning, a sweep and its pictures, the
environments as Gymnasium's."""
import gymnasium
import numpy as np

import mdplab
from mdplab import experiments, frames, plot
from mdplab import bandit_plot, bandits

env = mdplab.GridWorld("BookGrid", render_mode="rgb_array")
values, policy, report = mdplab.value_iteration(env, discount=0.9, iterations=100)
q_table, returns = mdplab.q_learning(env, 50, 0.3, 0.5, 0.9, seed=1)
core_values, core_policy, core_report = mdplab._mdplab.value_iteration(env._core, 0.9, 100, None, "batch")
results: experiments.Results = experiments.sweep(experiments.q_learning_run, {"epsilon": [0.1]}, range(1, 3),
                                                 client="serial")
rows: list[dict] = results.summary(final=5)
half_width: float = rows[0]["final_ci95"]
frame: np.ndarray = frames.grid_frame(env, current=0)
curves = plot.learning_curves(results, None, smooth=5)
version: str = mdplab.__version__
single: gymnasium.Env = mdplab.GridWorld("BookGrid")
batched: gymnasium.vector.VectorEnv = mdplab.VectorGridWorld("BookGrid", num_envs=4)
made: gymnasium.Env = mdplab.make("mdplab/BookGrid-v0", noise=0.1)
masks: np.ndarray = mdplab.Crawler().action_masks()
bandit: bandits.TestbedResult = bandits.testbed("ucb", runs=2, steps=3, c=1.0)
bandit_rewards: np.ndarray = bandit.average_reward
study: list[bandits.StudyCurve] = bandits.parameter_study([bandits.StudyLine("ucb", "ucb", "c", [1.0])], runs=2)
bandit_curves = bandit_plot.testbed_curves([bandit], None)
