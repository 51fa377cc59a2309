"""Your own MDP: TabularMDP from dense and sparse arrays, every solver
against policy iteration written here in NumPy (a dense solve per policy),
backward induction against NumPy's, bad models refused by name, the grid
world's tabular form, and Q-learning on a TabularEnv."""
import io
import os
import re
import subprocess
import sys

import numpy as np
import pytest
from scipy import sparse

import mdplab


def random_model(states, actions, seed, successors=3, terminal_every=0, unoffered=0.0):
    """P (A, S, S) and R (S, A): each offered pair reaches up to `successors`
    states; every terminal_every-th state offers nothing, and other pairs
    but action 0 are left out with probability `unoffered`."""
    rng = np.random.default_rng(seed)
    p = np.zeros((actions, states, states))
    r = rng.uniform(-1, 1, size=(states, actions))
    for s in range(states):
        if terminal_every and s % terminal_every == 0:
            continue
        for a in range(actions):
            if a and rng.random() < unoffered:
                continue
            weights = rng.uniform(0.05, 1.05, size=successors)
            np.add.at(p[a, s], rng.integers(states, size=successors), weights / weights.sum())
    return p, r


def reference_policy_iteration(p, r, discount):
    """Policy iteration in NumPy: each policy solved densely, improved where
    another action is strictly better, from the policy greedy on R."""
    actions, states, _ = p.shape
    offered = p.sum(axis=2).T > 0.5  # (S, A)
    terminal = ~offered.any(axis=1)

    def q_values(v):
        q = r + discount * np.einsum("ast,t->sa", p, v)
        return np.where(offered, q, -np.inf)

    policy = np.argmax(q_values(np.zeros(states)), axis=1)
    while True:
        rows = np.arange(states)
        p_pi = np.where(terminal[:, None], 0.0, p[policy, rows])
        r_pi = np.where(terminal, 0.0, r[rows, policy])
        v = np.linalg.solve(np.eye(states) - discount * p_pi, r_pi)
        q = q_values(v)
        best = np.argmax(q, axis=1)
        better = q[rows, best] > q[rows, policy] + 1e-12
        if not better.any():
            return v, np.where(terminal, -1, policy)
        policy = np.where(better, best, policy)


def as_sparse(p):
    return [sparse.csr_matrix(plane) for plane in p]


MODELS = {
    "every action offered": lambda: random_model(8, 3, 1),
    "unoffered actions and terminal states": lambda: random_model(9, 3, 2, terminal_every=4, unoffered=0.4),
    "one successor each": lambda: random_model(7, 2, 3, successors=1, terminal_every=5),
}

SOLVERS = {
    "value iteration": lambda m, d: mdplab.value_iteration(m, d, tolerance=1e-13),
    "value iteration, span rule": lambda m, d: mdplab.value_iteration(m, d, tolerance=1e-13, stopping="span"),
    "Gauss-Seidel": lambda m, d: mdplab.value_iteration(m, d, tolerance=1e-13, kind="gauss_seidel"),
    "cyclic": lambda m, d: mdplab.value_iteration(m, d, tolerance=1e-13, kind="cyclic"),
    "prioritized sweeping": lambda m, d: mdplab.value_iteration(m, d, tolerance=1e-13, kind="prioritized"),
    "policy iteration": lambda m, d: mdplab.policy_iteration(m, d),
    "modified policy iteration": lambda m, d: mdplab.modified_policy_iteration(m, d, tolerance=1e-13),
    "linear programming": lambda m, d: mdplab.linear_programming(m, d),
}


# The keys of every planner's report on any model, explained in mdplab.value_iteration's docstring.
REPORT_KEYS = {"kind", "iterations", "sweeps", "backups", "residual", "largest_change", "converged", "seconds"}


@pytest.mark.parametrize("discount", [0.9, 0.99])
@pytest.mark.parametrize("form", ["dense", "sparse"])
@pytest.mark.parametrize("model", sorted(MODELS))
def test_every_solver_gives_numpys_policy_iteration(model, form, discount):
    p, r = MODELS[model]()
    expected_values, expected_policy = reference_policy_iteration(p, r, discount)
    mdp = mdplab.TabularMDP(p if form == "dense" else as_sparse(p), r)
    for name, solve in SOLVERS.items():
        values, policy, report = solve(mdp, discount)
        assert report["converged"], name
        assert set(report) == REPORT_KEYS, name
        np.testing.assert_allclose(values, expected_values, rtol=0, atol=1e-8, err_msg=name)
        np.testing.assert_array_equal(policy, expected_policy, err_msg=name)


def numpy_backward_induction(p, r, horizon, discount):
    offered = p.sum(axis=2).T > 0.5
    values = np.zeros((horizon + 1, p.shape[1]))
    policy = np.full((horizon, p.shape[1]), -1)
    for t in reversed(range(horizon)):
        q = np.where(offered, r + discount * np.einsum("ast,t->sa", p, values[t + 1]), -np.inf)
        best = np.argmax(q, axis=1)
        some = offered.any(axis=1)
        values[t] = np.where(some, q[np.arange(len(best)), best], 0.0)
        policy[t] = np.where(some, best, -1)
    return values, policy


@pytest.mark.parametrize("discount", [1.0, 0.9])
@pytest.mark.parametrize("form", ["dense", "sparse"])
def test_finite_horizon_is_numpys_backward_induction(form, discount):
    p, r = random_model(10, 3, 4, terminal_every=3, unoffered=0.3)
    mdp = mdplab.TabularMDP(p if form == "dense" else as_sparse(p), r)
    values, policy = mdplab.finite_horizon(mdp, 6, discount)
    expected_values, expected_policy = numpy_backward_induction(p, r, 6, discount)
    assert values.shape == (7, 10) and policy.shape == (6, 10)
    np.testing.assert_allclose(values, expected_values, rtol=0, atol=1e-12)
    np.testing.assert_array_equal(policy, expected_policy)


@pytest.mark.parametrize("form", ["dense", "sparse"])
def test_rewards_per_transition_equal_their_expected_form(form):
    p, _ = random_model(8, 2, 5, terminal_every=3, unoffered=0.3)
    per_transition = np.random.default_rng(6).normal(size=p.shape)
    expected = np.einsum("ast,ast->sa", p, per_transition)
    if form == "dense":
        by_transition = mdplab.TabularMDP(p, per_transition)
    else:
        by_transition = mdplab.TabularMDP(as_sparse(p), [sparse.csr_matrix(plane) for plane in per_transition])
    by_pair = mdplab.TabularMDP(p, expected)
    offered = by_pair.action_mask == 1
    np.testing.assert_allclose(by_transition.rewards[offered], expected[offered], rtol=0, atol=1e-14)
    for solve in (mdplab.policy_iteration, mdplab.linear_programming):
        values, policy, _ = solve(by_transition, 0.9)
        same_values, same_policy, _ = solve(by_pair, 0.9)
        np.testing.assert_allclose(values, same_values, rtol=0, atol=1e-12)
        np.testing.assert_array_equal(policy, same_policy)


def test_the_model_says_what_it_holds():
    p, r = random_model(9, 3, 2, terminal_every=4, unoffered=0.4)
    mdp = mdplab.TabularMDP(as_sparse(p), r, start=2)
    assert (mdp.num_states, mdp.num_actions, mdp.start) == (9, 3, 2)
    np.testing.assert_array_equal(mdp.action_mask, (p.sum(axis=2).T > 0.5).astype(np.int8))
    assert mdp.action_mask.dtype == np.int8
    values, policy, _ = mdplab.policy_iteration(mdp, 0.9)
    assert values[0] == 0 and values[4] == 0 and policy[0] == policy[4] == -1


@pytest.mark.parametrize("spoil", [
    lambda m, r: m.indices.__setitem__(0, 10**6),
    lambda m, r: m.data.__setitem__(slice(None), np.nan),
    lambda m, r: r.__setitem__(slice(None), np.inf),
], ids=["next state", "probabilities", "rewards"])
def test_changing_the_callers_arrays_leaves_the_model_as_it_was(spoil):
    p, r = random_model(50, 2, 7)
    matrices = as_sparse(p)
    mdp = mdplab.TabularMDP(matrices, r)
    spoil(matrices[0], r)
    del matrices  # the model keeps what it needs
    values, _, report = mdplab.value_iteration(mdp, 0.9, tolerance=1e-12)
    reference = reference_policy_iteration(*random_model(50, 2, 7), 0.9)[0]
    np.testing.assert_allclose(values, reference, rtol=0, atol=1e-9)
    assert report["converged"]


def test_stored_zeros_in_a_sparse_row_offer_nothing():
    p, r = random_model(5, 2, 8)
    p[1, 3] = 0  # action 1 not offered in state 3
    plain = as_sparse(p)
    # The same matrix with zeros stored in row 3 and beside an entry of row 1.
    m = plain[1]
    rows = np.repeat(np.arange(5), np.diff(m.indptr))
    rows = np.concatenate([rows, [3, 3, 1]])
    columns = np.concatenate([m.indices, [0, 4, (m.indices[m.indptr[1]] + 1) % 5]])
    data = np.concatenate([m.data, [0.0, 0.0, 0.0]])
    stored = sparse.csr_matrix((data, (rows, columns)), shape=(5, 5))
    stored.sum_duplicates()
    assert (stored.data == 0).sum() >= 2
    mdp = mdplab.TabularMDP([plain[0], stored], r)
    assert mdp.action_mask[3, 1] == 0 and mdp.action_mask[1, 1] == 1
    np.testing.assert_array_equal(mdplab.policy_iteration(mdp, 0.9)[0],
                                  mdplab.policy_iteration(mdplab.TabularMDP(plain, r), 0.9)[0])
    assert (stored.data == 0).sum() >= 2  # the caller's matrix is left as it was


def refused(call):
    with pytest.raises(ValueError) as caught:
        call()
    return str(caught.value)


BAD_MODELS = [
    ("a row summing to 0.9", lambda p, r: (p.__setitem__((1, 2, 0), p[1, 2, 0] - 0.1) or p, r),
     r"action 1, state 2: the probabilities sum to 0\.9"),
    ("a negative probability", lambda p, r: (p.__setitem__((0, 3, 4), -0.25) or p, r),
     r"action 0, state 3: the probability of next state 4 is negative \(-0\.25\)"),
    ("a probability that is not a number", lambda p, r: (p.__setitem__((2, 1, 1), np.nan) or p, r),
     r"action 2, state 1: the probability of next state 1 is nan"),
    ("an infinite reward", lambda p, r: (p, r.__setitem__((4, 2), np.inf) or r),
     r"action 2, state 4: the reward inf is not finite"),
    ("rewards of the wrong shape", lambda p, r: (p, r.T), r"rewards: shape \(3, 6\) is neither"),
    ("transitions that are not square", lambda p, r: (p[:, :, :5], r), r"transitions: a dense array is"),
]


@pytest.mark.parametrize("fault, spoil, message", BAD_MODELS, ids=[case[0] for case in BAD_MODELS])
@pytest.mark.parametrize("form", ["dense", "sparse"])
def test_each_bad_model_is_refused_naming_what_is_wrong(fault, spoil, message, form):
    p, r = spoil(*random_model(6, 3, 9))
    if form == "sparse" and p.ndim == 3 and p.shape[1] == p.shape[2]:
        p = as_sparse(p)
    assert re.search(message, refused(lambda: mdplab.TabularMDP(p, r)))


def two_state_cycle():
    """Two states that lead to each other, paying 1 a step: no exit, values without bound at discount 1."""
    return mdplab.TabularMDP(np.array([[[0.0, 1.0], [1.0, 0.0]]]), np.ones((2, 1)))


@pytest.mark.parametrize("build", [
    lambda: mdplab.TabularMDP(np.array([[[0.0, 1.0], [1.0, 0.0]]]), np.full((2, 1), 1e308)),
    lambda: mdplab.TabularMDP([sparse.csr_matrix([[0.0, 1.0], [1.0, 0.0]])], np.full((2, 1), -1e101)),
    lambda: mdplab.TabularMDP(np.array([[[0.0, 1.0], [1.0, 0.0]]]), np.full((1, 2, 2), 1e200)),
], ids=["dense", "sparse", "per transition"])
def test_rewards_beyond_1e100_are_refused_when_the_model_is_built(build):
    assert "beyond +-1e100" in refused(build)


def test_a_horizon_whose_tables_cannot_be_held_is_refused():
    # Just past the machine's memory: 2 states, a double and an action each per step.
    past_memory = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE") // (2 * 12) + 1
    for horizon in (2**62, 2**45, past_memory):
        assert "needs more values than memory can hold" in refused(
            lambda: mdplab.finite_horizon(two_state_cycle(), horizon))


@pytest.mark.parametrize("kind", ["batch", "gauss_seidel", "cyclic"])
def test_value_iteration_to_a_tolerance_alone_raises_on_values_that_diverge(kind):
    assert "value iteration diverges" in refused(
        lambda: mdplab.value_iteration(two_state_cycle(), 1.0, tolerance=1e-6, kind=kind))


def test_prioritized_sweeping_to_a_tolerance_alone_stops_at_its_cap():
    with pytest.warns(RuntimeWarning, match="without reaching the tolerance"):
        _, _, report = mdplab.value_iteration(two_state_cycle(), 1.0, tolerance=1e-6, kind="prioritized")
    assert report["iterations"] == mdplab.MOST_TOLERANCE_ROUNDS * 2 and not report["converged"]


@pytest.mark.parametrize("kind", ["batch", "gauss_seidel", "cyclic", "prioritized"])
def test_the_largest_count_of_iterations_with_a_tolerance_runs_to_it(kind):
    p, r = random_model(7, 2, 3)
    values, _, report = mdplab.value_iteration(mdplab.TabularMDP(p, r), 0.9, iterations=2**63 - 1,
                                               tolerance=1e-10, kind=kind)
    assert report["converged"]
    np.testing.assert_allclose(values, reference_policy_iteration(p, r, 0.9)[0], rtol=0, atol=1e-8)


def test_value_iteration_without_a_count_runs_to_the_default_tolerance():
    p, r = random_model(7, 2, 4)
    values, _, report = mdplab.value_iteration(mdplab.TabularMDP(p, r), 0.95)
    assert report["converged"] and report["residual"] <= mdplab.TabularMDP.default_tolerance
    np.testing.assert_allclose(values, reference_policy_iteration(p, r, 0.95)[0], rtol=0, atol=1e-7)


def test_value_iteration_capped_before_it_settles_warns():
    p, r = random_model(7, 2, 4)
    with pytest.warns(RuntimeWarning, match="without reaching the tolerance"):
        _, _, report = mdplab.value_iteration(mdplab.TabularMDP(p, r), 1 - 1e-7, tolerance=1e-12, stopping="change")
    assert report["iterations"] == mdplab.MOST_TOLERANCE_ROUNDS and not report["converged"]


@pytest.mark.parametrize("form", ["dense", "sparse"])
def test_rows_normalised_in_float32_are_taken_and_renormalised(form):
    p, r = random_model(40, 3, 11)
    rough = (p.astype(np.float32) / p.astype(np.float32).sum(axis=2, keepdims=True)).astype(np.float64)
    assert np.abs(rough.sum(axis=2) - 1).max() > 1e-9  # beyond the rows' own rounding
    mdp = mdplab.TabularMDP(rough if form == "dense" else as_sparse(rough), r)
    for a in range(3):
        starts, _, probabilities, _ = mdp.compiled.rows(a)
        np.testing.assert_allclose(np.add.reduceat(probabilities, starts[:-1]), 1.0, rtol=0, atol=1e-15)
    exact = rough / rough.sum(axis=2, keepdims=True)
    np.testing.assert_allclose(mdplab.policy_iteration(mdp, 0.9)[0],
                               reference_policy_iteration(exact, r, 0.9)[0], rtol=0, atol=1e-9)


@pytest.mark.parametrize("form", ["dense", "sparse"])
def test_the_models_arrays_read_back_as_given(form):
    p, r = random_model(9, 3, 12, terminal_every=4, unoffered=0.3)
    mdp = mdplab.TabularMDP(p if form == "dense" else as_sparse(p), r)
    np.testing.assert_array_equal(mdp.transition_matrix(), p)
    np.testing.assert_array_equal(np.stack([m.toarray() for m in mdp.transition_matrix(dense=False)]), p)
    rewards = mdp.reward_matrix()
    np.testing.assert_array_equal(rewards, r)
    rewards[:] = 5  # the model's own stay as they were
    np.testing.assert_array_equal(mdplab.TabularMDP(mdp.transition_matrix(), rewards).rewards, 5)
    np.testing.assert_array_equal(mdp.rewards, r)


@pytest.mark.parametrize("states, actions", [(6, 3), (4, 4)])
@pytest.mark.parametrize("form", ["dense", "sparse"])
def test_transitions_by_state_first_make_the_same_model(states, actions, form):
    p, r = random_model(states, actions, 13)
    q = p.transpose(1, 0, 2)  # Q[s, a, s']
    mdp = mdplab.TabularMDP.from_sa(q if form == "dense" else sparse.csr_matrix(q.reshape(-1, states)), r)
    np.testing.assert_array_equal(mdp.transition_matrix(), p)
    np.testing.assert_array_equal(mdp.reward_matrix(), r)


def test_as_many_actions_as_states_needs_the_layout_said():
    p, r = random_model(4, 4, 15)
    q = p.transpose(1, 0, 2)
    # Both readings of a (4, 4, 4) array would be accepted: neither is taken silently.
    for ambiguous in (p, q):
        with pytest.raises(ValueError, match=r"layout='as' or layout='sa'"):
            mdplab.TabularMDP(ambiguous, r)
    np.testing.assert_array_equal(mdplab.TabularMDP(p, r, layout="as").transition_matrix(), p)
    np.testing.assert_array_equal(mdplab.TabularMDP(q, r, layout="sa").transition_matrix(), p)
    with pytest.raises(ValueError, match="layout is 'as'"):
        mdplab.TabularMDP(p, r, layout="sas")
    # Without the ambiguity the layout need not be said; sparse matrices per action are action first.
    p6, r6 = random_model(6, 3, 16)
    np.testing.assert_array_equal(mdplab.TabularMDP(p6, r6).transition_matrix(), p6)
    np.testing.assert_array_equal(mdplab.TabularMDP([sparse.csr_matrix(m) for m in p], r).transition_matrix(), p)


def test_the_model_tools_give_numpys_answers():
    p, r = random_model(8, 3, 14, terminal_every=5)
    mdp = mdplab.TabularMDP(p, r)
    offered = p.sum(axis=2).T > 0.5
    v = np.random.default_rng(1).uniform(-2, 2, size=8)
    q = np.where(offered, r + 0.9 * np.einsum("ast,t->sa", p, v), -np.inf)
    terminal = ~offered.any(axis=1)
    best = np.where(terminal, -1, q.argmax(axis=1))
    backed_up, policy = mdplab.bellman_operator(mdp, v, 0.9)
    np.testing.assert_allclose(backed_up, np.where(terminal, 0.0, q.max(axis=1)), rtol=0, atol=1e-12)
    np.testing.assert_array_equal(policy, best)
    np.testing.assert_array_equal(mdplab.greedy_policy(mdp, v, 0.9), best)
    values, optimal, _ = mdplab.policy_iteration(mdp, 0.9)
    np.testing.assert_allclose(mdplab.evaluate_policy(mdp, optimal, 0.9), values, rtol=0, atol=1e-10)
    assert "does not offer action" in refused(lambda: mdplab.evaluate_policy(mdp, np.zeros(8, dtype=int), 0.9))


def test_bad_sparse_shapes_start_and_rewards_are_refused_by_name():
    p, r = random_model(5, 2, 10)
    matrices = as_sparse(p)
    assert "action 1's matrix is (5, 4)" in refused(lambda: mdplab.TabularMDP([matrices[0], matrices[1][:, :4]], r))
    bad = [sparse.csr_matrix(plane) for plane in np.ones((2, 5, 5))]
    bad[1][2, 3] = np.inf
    assert refused(lambda: mdplab.TabularMDP(matrices, bad)).startswith(
        "rewards: action 1, state 2: the reward of next state 3 is not finite")
    assert "the start state 5 is outside 0..4" in refused(lambda: mdplab.TabularMDP(matrices, r, start=5))
    assert "start must be a state index" in refused(lambda: mdplab.TabularMDP(matrices, r, start=1.5))


def broken(which, value):
    """A model's sparse matrices, one of whose arrays was changed by hand."""
    matrices = as_sparse(random_model(4, 2, 13)[0])
    getattr(matrices[1], which)[1] = value
    return matrices


@pytest.mark.parametrize("which, value", [("indptr", 10**6), ("indptr", -1), ("indices", 10**6), ("indices", -1)])
def test_sparse_matrices_whose_arrays_were_broken_by_hand_are_refused(which, value):
    with pytest.raises(ValueError, match="transitions: action 1's matrix is malformed"):
        mdplab.TabularMDP(broken(which, value), np.ones((4, 2)))


@pytest.mark.parametrize("make", [
    lambda: mdplab.TabularMDP(*random_model(7, 2, 11, terminal_every=3)),
    lambda: mdplab.TabularMDP(as_sparse(random_model(7, 2, 12)[0]), random_model(7, 2, 12)[1], start=3),
    lambda: mdplab.GridWorld("MazeGrid", living_reward=-0.1).to_tabular(),
], ids=["dense", "sparse", "grid"])
def test_a_saved_model_loads_as_the_same_model(tmp_path, make):
    mdp = make()
    path = tmp_path / "model.npz"
    mdp.save(path)
    again = mdplab.TabularMDP.load(path)
    assert (again.num_states, again.num_actions, again.start) == (mdp.num_states, mdp.num_actions, mdp.start)
    np.testing.assert_array_equal(again.action_mask, mdp.action_mask)
    for solve in (lambda m: mdplab.value_iteration(m, 0.9, iterations=50), lambda m: mdplab.policy_iteration(m, 0.9)):
        first, second = solve(mdp), solve(again)
        np.testing.assert_array_equal(first[0], second[0])
        np.testing.assert_array_equal(first[1], second[1])


@pytest.mark.parametrize("layout", mdplab.LAYOUTS)
def test_the_grid_worlds_tabular_form_gives_its_values(layout):
    env = mdplab.GridWorld(layout, noise=0.2, living_reward=-0.02)
    mdp = env.to_tabular()
    assert (mdp.num_states, mdp.num_actions) == (env.observation_space.n, env.action_space.n)
    np.testing.assert_array_equal(mdp.action_mask, env.action_masks())
    for kind in ("batch", "cyclic", "prioritized"):
        grid = mdplab.value_iteration(env, 0.9, iterations=30, kind=kind)
        tabular = mdplab.value_iteration(mdp, 0.9, iterations=30, kind=kind)
        np.testing.assert_array_equal(tabular[0], grid[0], err_msg=kind)  # the very bits
        np.testing.assert_array_equal(tabular[1], grid[1], err_msg=kind)
        assert set(tabular[2]) == set(grid[2]) == REPORT_KEYS
    converged, policy, _ = mdplab.value_iteration(env, 0.9, tolerance=1e-14)
    for name, solve in SOLVERS.items():
        values, _, report = solve(mdp, 0.9)
        assert report["converged"], name
        np.testing.assert_allclose(values, converged, rtol=0, atol=1e-10, err_msg=name)


def corridor(length=6):
    """States 0..length-1 in a row; 0 west, 1 east; east from the last but
    one reaches the end (terminal) and pays 1, every other step pays -0.01."""
    p = np.zeros((2, length, length))
    r = np.full((length, 2), -0.01)
    for s in range(length - 1):
        p[0, s, max(s - 1, 0)] = 1
        p[1, s, s + 1] = 1
    r[length - 2, 1] = 1.0
    return mdplab.TabularMDP(p, r)


def test_q_learning_on_a_corridor_learns_to_walk_east():
    env = mdplab.TabularEnv(corridor(), max_steps=100)
    q, returns = mdplab.q_learning(env, 200, 0.3, 0.5, 0.9, seed=3)
    assert q.shape == (6, 2) and returns.shape == (200,)
    assert np.isnan(q[5]).all()  # the end offers nothing
    np.testing.assert_array_equal(np.argmax(q[:5], axis=1), np.ones(5))
    again, same_returns = mdplab.q_learning(mdplab.TabularEnv(corridor(), max_steps=100), 200, 0.3, 0.5, 0.9, seed=3)
    np.testing.assert_array_equal(q, again)
    np.testing.assert_array_equal(returns, same_returns)


def test_a_tabular_env_steps_and_learns_step_by_step():
    env = mdplab.TabularEnv(corridor(4), max_steps=30)
    agent = mdplab.QLearningAgent(env, epsilon=0.5, alpha=0.5, discount=0.9, seed=2)
    observation, info = env.reset(seed=2)
    assert observation == 0 and list(info["action_mask"]) == [1, 1]
    for _ in range(100):
        action = agent.act(observation)
        after, reward, terminated, truncated, info = env.step(action)
        assert reward == (1.0 if (observation, action) == (2, 1) else -0.01)
        agent.update(observation, action, after, reward)
        observation = after
        if terminated or truncated:
            assert terminated == (after == 3)
            observation, info = env.reset()
    assert agent.policy(2) == 1
    with pytest.raises(ValueError, match="max_steps"):
        mdplab.q_learning(mdplab.TabularEnv(corridor()), 5, 0.1, 0.5, 0.9)


def test_unknown_kinds_rules_and_solvers_without_glpk_are_refused(monkeypatch):
    mdp = corridor()
    with pytest.raises(ValueError, match="unknown kind of value iteration"):
        mdplab.value_iteration(mdp, 0.9, kind="fast")
    with pytest.raises(ValueError, match="the span rule stops batch sweeps only"):
        mdplab.value_iteration(mdp, 0.9, tolerance=1e-6, kind="cyclic", stopping="span")
    with pytest.raises(ValueError, match=r"policy iteration: the discount must be in \[0, 1\)"):
        mdplab.policy_iteration(mdp, 1.0)
    with pytest.raises(TypeError):
        mdplab.policy_iteration(mdplab.Crawler(), 0.9)
    monkeypatch.setattr(mdplab.exact._mdplab, "has_linear_programming", False)
    with pytest.raises(RuntimeError, match="needs GLPK"):
        mdplab.linear_programming(mdp, 0.9)


def test_the_package_and_dense_models_need_no_scipy():
    program = ("import sys; sys.modules['scipy'] = None\n"
               "import numpy as np, mdplab\n"
               "p = np.zeros((1, 2, 2)); p[0, 0, 1] = 1\n"
               "values, policy, _ = mdplab.policy_iteration(mdplab.TabularMDP(p, [[1.0], [0.0]]), 0.5)\n"
               "assert list(values) == [1.0, 0.0] and list(policy) == [0, -1]\n")
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


def test_the_stationary_distribution_is_numpys_and_from_the_start():
    p, r = random_model(6, 2, 17)
    mdp = mdplab.TabularMDP(p, r)
    policy = np.array([s % 2 for s in range(6)], dtype=np.int32)
    chain = p[policy, np.arange(6)]  # the policy's rows
    pi = mdplab.stationary_distribution(mdp, policy)
    # NumPy's answer: the left eigenvector of eigenvalue 1, summing to 1.
    values, vectors = np.linalg.eig(chain.T)
    expected = np.real(vectors[:, np.argmin(abs(values - 1))])
    np.testing.assert_allclose(pi, expected / expected.sum(), atol=1e-12)
    np.testing.assert_allclose(pi @ chain, pi, atol=1e-12)

    # 0 -> 1 <-> 2, 3 unreached: 0 is transient, 3 gets nothing.
    line = np.zeros((1, 4, 4))
    line[0, 0, 1] = line[0, 1, 2] = line[0, 2, 1] = line[0, 3, 3] = 1.0
    shares = mdplab.stationary_distribution(mdplab.TabularMDP(line, np.zeros((4, 1))), [0, 0, 0, 0])
    np.testing.assert_allclose(shares, [0, 0.5, 0.5, 0], atol=1e-15)
    # A terminal state keeps the chain: the walk ends there for good.
    ends = np.zeros((1, 2, 2))
    ends[0, 0, 1] = 1.0
    np.testing.assert_array_equal(
        mdplab.stationary_distribution(mdplab.TabularMDP(ends, np.zeros((2, 1))), [0, -1]), [0.0, 1.0])


def test_a_chain_that_may_settle_in_two_places_has_no_one_distribution():
    split = np.zeros((1, 3, 3))
    split[0, 0, 1] = split[0, 0, 2] = 0.5
    split[0, 1, 1] = split[0, 2, 2] = 1.0
    mdp = mdplab.TabularMDP(split, np.zeros((3, 1)))
    with pytest.raises(ValueError, match="more than one closed class"):
        mdplab.stationary_distribution(mdp, [0, 0, 0])
    with pytest.raises(ValueError, match="does not offer action 1"):
        mdplab.stationary_distribution(mdp, [1, 0, 0])


def sparse_random_mdp(states, seed, actions=4, successors=8):
    """A TabularMDP of one CSR matrix per action, `successors` random next
    states per pair, rewards uniform in [0, 1)."""
    rng = np.random.default_rng(seed)
    matrices = []
    for _ in range(actions):
        weights = rng.uniform(0.05, 1.05, size=(states, successors))
        weights /= weights.sum(axis=1, keepdims=True)
        matrices.append(sparse.csr_matrix((weights.ravel(), rng.integers(states, size=states * successors),
                                           np.arange(0, states * successors + 1, successors)), shape=(states, states)))
    return mdplab.TabularMDP(matrices, rng.random((states, actions)))


@pytest.fixture(scope="module")
def three_chunks():
    """More states than two chunks of the threads' split (8192 each)."""
    return sparse_random_mdp(2 * 8192 + 500, seed=38)


STOPPING_GUARANTEES = {"span": (0.5, 1.0), "change": (1.0, 2.0)}  # times g / (1 - g) * t: values, policy loss


@pytest.mark.parametrize("stopping", sorted(STOPPING_GUARANTEES))
@pytest.mark.parametrize("solver", ["value_iteration", "modified_policy_iteration"])
def test_both_stopping_rules_keep_their_guarantee_with_the_same_bits_on_any_number_of_threads(three_chunks, solver,
                                                                                             stopping):
    discount, tolerance = 0.9, 1e-5
    exact, _, _ = mdplab.policy_iteration(three_chunks, discount)
    runs = [getattr(mdplab, solver)(three_chunks, discount, tolerance=tolerance, stopping=stopping, threads=threads)
            for threads in (1, 2)]
    (values, policy, report), (values2, policy2, report2) = runs
    assert report["converged"] and report2["iterations"] == report["iterations"]
    np.testing.assert_array_equal(values2, values)
    np.testing.assert_array_equal(policy2, policy)
    values_times, loss_times = STOPPING_GUARANTEES[stopping]
    scale = discount / (1 - discount) * tolerance
    assert np.abs(values - exact).max() <= values_times * scale
    assert (exact - mdplab.evaluate_policy(three_chunks, policy, discount, threads=2)).max() <= loss_times * scale


def test_policy_iteration_gives_the_same_bits_on_two_threads(three_chunks):
    values, policy, _ = mdplab.policy_iteration(three_chunks, 0.95)
    values2, policy2, _ = mdplab.policy_iteration(three_chunks, 0.95, threads=2)
    np.testing.assert_array_equal(values2, values)
    np.testing.assert_array_equal(policy2, policy)


@pytest.mark.parametrize("tolerance, discount, kind, measured", [
    (1e-6, 0.9, "batch", "span"),  # the span rule where it applies
    (None, 0.9, "batch", "change"),  # sweeps alone
    (1e-6, 1.0, "batch", "change"),
    (1e-6, 0.9, "gauss_seidel", "change"),
])
def test_value_iteration_stops_by_the_span_rule_unless_told_otherwise_where_it_applies(tolerance, discount, kind,
                                                                                     measured):
    mdp = mdplab.TabularMDP(*random_model(30, 3, 9, terminal_every=7))
    iterations = 50
    by_default = mdplab.value_iteration(mdp, discount, iterations=iterations, tolerance=tolerance, kind=kind)
    by_name = mdplab.value_iteration(mdp, discount, iterations=iterations, tolerance=tolerance, kind=kind,
                                     stopping=measured)
    np.testing.assert_array_equal(by_default[0], by_name[0])
    assert by_default[2]["iterations"] == by_name[2]["iterations"]


@pytest.mark.parametrize("call", [
    lambda mdp: mdplab.value_iteration(mdp, 0.9, tolerance=1e-6, threads=0),
    lambda mdp: mdplab.policy_iteration(mdp, 0.9, threads=1.5),
    lambda mdp: mdplab.modified_policy_iteration(mdp, 0.9, 1e-6, threads=True),
    lambda mdp: mdplab.evaluate_policy(mdp, np.zeros(5, dtype=int), 0.9, threads=-2),
])
def test_a_thread_count_below_1_or_not_whole_is_refused(call):
    mdp = mdplab.TabularMDP(*random_model(5, 2, 3))
    with pytest.raises(ValueError, match="threads must be a whole number, 1 or more"):
        call(mdp)


def test_modified_policy_iteration_refuses_an_unknown_stopping_rule():
    with pytest.raises(ValueError, match='unknown stopping rule: "sup"'):
        mdplab.modified_policy_iteration(mdplab.TabularMDP(*random_model(5, 2, 3)), 0.9, 1e-6, stopping="sup")


def saved_arrays(mdp):
    """The arrays a model's save() writes, to be changed and loaded."""
    saved = io.BytesIO()
    mdp.save(saved)
    saved.seek(0)
    with np.load(saved) as data:
        return dict(data)


def loaded(arrays):
    written = io.BytesIO()
    np.savez(written, **arrays)
    written.seek(0)
    return mdplab.TabularMDP.load(written)


def with_next_state(arrays, value, dtype):
    arrays["next_states_0"] = arrays["next_states_0"].astype(dtype)
    arrays["next_states_0"][0] = value
    return arrays


def with_reward_changed(arrays):
    arrays["rewards"][1, 0] += 0.5
    return arrays


@pytest.mark.parametrize("change, message", [
    (lambda arrays: with_next_state(arrays, 2**32 + 1, np.int64), r"next_states_0 holds 4294967297, outside"),
    (lambda arrays: with_next_state(arrays, -1, np.int64), r"next_states_0 holds -1, outside"),
    (lambda arrays: with_next_state(arrays, 1, np.float64), r"next_states_0 holds float64, not whole numbers"),
    (lambda arrays: {**arrays, "row_starts_1": arrays["row_starts_1"].astype(np.uint64) + np.uint64(2**63)},
     r"row_starts_1 holds 92233720368547758\d\d, outside"),
    (with_reward_changed, r"action 0, state 1: the rewards per transition weigh to .*, but rewards holds"),
    (lambda arrays: {key: value for key, value in arrays.items() if key != "probabilities_1"},
     r"not a readable TabularMDP file"),
    (lambda arrays: {**arrays, "rewards": np.array("text")}, r"rewards holds <U4, not numbers"),
], ids=["int64 past 32 bits", "negative", "float indices", "uint64 past 63 bits", "rewards contradicted",
        "an array missing", "rewards of text"])
def test_a_saved_model_whose_arrays_are_not_a_models_is_refused(change, message):
    arrays = saved_arrays(mdplab.GridWorld("BookGrid", living_reward=-0.1).to_tabular())
    with pytest.raises(ValueError, match=message):
        loaded(change(arrays))


def test_a_grid_without_an_exit_is_a_model_whose_values_stay_bounded_below_discount_1():
    world = mdplab.GridWorld(["S  "], living_reward=-1)
    mdp = world.to_tabular()
    values, _, report = mdplab.value_iteration(mdp, 0.5, tolerance=1e-12)
    assert report["converged"]
    np.testing.assert_allclose(values[1:], -2.0)  # -1 a step, for ever: -1 / (1 - 0.5)
    np.testing.assert_allclose(values, mdplab.value_iteration(world, 0.5, tolerance=1e-12)[0], atol=1e-9)
    with pytest.raises(ValueError, match="diverges"):
        mdplab.value_iteration(mdp, 1.0)
    again = loaded(saved_arrays(mdp))
    assert again.compiled.keeps_transition_rewards
    np.testing.assert_array_equal(mdplab.value_iteration(again, 0.5, iterations=30)[0],
                                  mdplab.value_iteration(mdp, 0.5, iterations=30)[0])


def test_linear_programming_solves_a_model_whose_numbers_defeat_glpks_scaling():
    # A discount of 1e-300 beside rewards of 1e100: GLPK's scaling of the
    # presolved program fails on them (it would end the process); unscaled it solves.
    world = mdplab.GridWorld([[1, " ", 0], [1, 0, "S"]], noise=0.1, living_reward=1e100)
    values, policy, report = mdplab.linear_programming(world, 1e-300)
    expected_values, expected_policy, _ = mdplab.policy_iteration(world, 1e-300)
    assert report["converged"]
    np.testing.assert_array_equal(policy, expected_policy)
    np.testing.assert_allclose(values, expected_values, rtol=1e-12)
