"""Calls mypy must refuse: the wrong types for the package's functions and
for the compiled module's."""
import mdplab
from mdplab import experiments, frames

experiments.sweep(experiments.q_learning_run, {"epsilon": [0.1]}, seeds=3)  # seeds: not an iterable
frames.grid_frame(mdplab.GridWorld("BookGrid"), current="start")  # current: a state index
mdplab._mdplab.GridWorldCore("BookGrid", noise="a lot")  # noise: a number
half_width: str = experiments.t_quantile(5)  # a float
