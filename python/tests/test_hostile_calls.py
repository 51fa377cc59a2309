"""Values no C++ call can take (integers past its own, arrays of another
kind, a learner's or an environment's saved state damaged) are refused by a ValueError naming them,
never reach C++ to come back as pybind11's "incompatible function arguments"
or "Unable to cast"."""
import io

import numpy as np
import pytest

import mdplab

TABULAR = mdplab.TabularMDP(np.full((2, 3, 3), 1 / 3), np.ones((3, 2)))


def stepped(env, action):
    env.reset(seed=1)
    return env.step(action)


def restored_from(env, change):
    """A copy of env restored from its saved state, changed."""
    state = env.__getstate__()
    change(state)
    copy = object.__new__(type(env))
    copy.__setstate__(state)
    return copy


def saved_model_of(states):
    written = io.BytesIO()
    TABULAR.save(written)
    written.seek(0)
    with np.load(written) as data:
        arrays = {**data, "states": np.int64(states)}
    written = io.BytesIO()
    np.savez(written, **arrays)
    written.seek(0)
    return written


def restored_with(agent, change):
    state = list(agent._learner.export_state())
    change(state)
    return agent._restored(agent._env, agent._built, tuple(state))


@pytest.mark.parametrize("call, message", [
    (lambda: stepped(mdplab.GridWorld("BookGrid"), 2**64), r"action 18446744073709551616 is not in Discrete\(5\)"),
    (lambda: stepped(mdplab.Crawler(max_steps=5), 2**63), r"action 9223372036854775808 is not in"),
    (lambda: stepped(mdplab.TabularEnv(TABULAR, max_steps=5), -2**70), r"is not in Discrete\(2\)"),
    (lambda: mdplab.GridWorld("BookGrid", max_steps=2**63), r"max_steps must be None or positive \(at most 2\*\*63"),
    (lambda: mdplab.sarsa_lambda(mdplab.GridWorld("BookGrid"), -2**31, 0.1, 0.1, 0.9, seed=1),
     r"episodes must be a whole number from 0 to 2147483647"),
    (lambda: mdplab.double_q_learning(mdplab.Crawler(max_steps=5), 2**63, 0.1, 0.1, 0.9, seed=1),
     r"episodes must be a whole number from 0 to 2147483647"),
    (lambda: mdplab.q_learning(mdplab.GridWorld("BookGrid"), 1, 0.1, 0.1, 0.9, seed=1, train=2**64),
     r"train must be a whole number from 0 to 9223372036854775807"),
    (lambda: mdplab.dyna_q(mdplab.GridWorld("BookGrid"), 1, 0.1, 0.1, 0.9, seed=1, planning_steps=2**31),
     r"planning_steps must be a whole number from 0 to 2147483647"),
    (lambda: mdplab.stationary_distribution(TABULAR, np.array([0.5, 0.7, 0.3])), r"policy: action indices are whole"),
    (lambda: mdplab.evaluate_policy(TABULAR, np.array([0, 2**40, 0]), 0.9), r"policy: an action index is 1099511627776"),
    (lambda: mdplab.bellman_operator(TABULAR, ["a", "b", "c"], 0.9), r"values: not numbers"),
    (lambda: restored_with(mdplab.SarsaAgent(mdplab.GridWorld("BookGrid"), seed=1),
                           lambda state: state.__setitem__(2, "counters")), r"the saved state of the learner is damaged"),
    (lambda: mdplab.value_iteration(TABULAR, 0.5, iterations=2**63, tolerance=1e-3),
     r"iterations must be at most 9223372036854775807"),
    (lambda: mdplab.value_iteration(mdplab.GridWorld("BookGrid"), 0.5, iterations=2**31),
     r"iterations must be at most 2147483647"),
    (lambda: mdplab.policy_iteration(TABULAR, 0.5, iterations=2**63), r"iterations must be at most"),
    (lambda: mdplab.modified_policy_iteration(TABULAR, 0.5, 1e-6, evaluation_sweeps=2**31),
     r"evaluation_sweeps must be at most 2147483647"),
    (lambda: mdplab.finite_horizon(TABULAR, 2**63), r"horizon must be at most 9223372036854775807"),
    (lambda: mdplab.modified_policy_iteration(TABULAR, 0.5, 1.0, evaluation_sweeps=-2**63),
     r"evaluation_sweeps must be 0 or more"),
    (lambda: restored_from(mdplab.Crawler(max_steps=5), lambda state: state.update(_episode_state=(0.5, 5, False))),
     r"the saved state of the Crawler is damaged"),
    (lambda: restored_from(mdplab.GridWorld(["S 1"]), lambda state: state.update(_text_rows=True)),
     r"the saved state of the GridWorld is damaged"),
    (lambda: restored_from(mdplab.VectorCrawler(num_envs=2), lambda state: state.update(_num_envs=2**40)),
     r"num_envs must be positive \(at most 2\*\*31 - 1\)"),
    (lambda: mdplab.TabularMDP.load(saved_model_of(-2**31)), r"a model of -2147483648 states"),
    (lambda: mdplab.TabularMDP(np.full((2, 3, 3), 1 / 3), np.ones((3, 2)), start=2**64), r"outside any model's"),
    (lambda: mdplab.VectorCrawler(num_envs=2, max_steps=float("inf")), r"max_steps must be a whole number, not inf"),
    (lambda: mdplab.q_learning(mdplab.GridWorld("BookGrid"), float("nan"), 0.1, 0.1, 0.9, seed=1),
     r"episodes must be a whole number, not nan"),
], ids=["grid step", "crawler step", "tabular step", "max_steps", "grid episodes", "crawler episodes", "train",
        "planning_steps", "float policy", "policy past 32 bits", "values of text", "learner state",
        "tabular iterations", "grid iterations", "policy iterations", "evaluation sweeps", "horizon",
        "evaluation sweeps below",
        "environment state", "grid rows restored", "vector copies restored", "saved states", "start",
        "vector max_steps", "episodes nan"])
def test_a_value_no_call_can_take_is_refused_by_name(call, message):
    with pytest.raises(ValueError, match=message):
        call()
