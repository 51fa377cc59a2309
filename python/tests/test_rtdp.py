"""Real-time dynamic programming against value iteration: the start state's
value within what the tolerance promises, from above, on every layout and
on a large open grid while visiting a small share of its states; values
only where visited; the report every planner gives; seeds that replay."""
import numpy as np
import pytest

import mdplab


def open_grid(side, exit_at):
    """A side x side grid without walls: the start bottom left, one exit of
    1 at (x, y) from there."""
    rows = [[" "] * side for _ in range(side)]
    rows[side - 1][0] = "S"
    rows[side - 1 - exit_at[1]][exit_at[0]] = 1
    return rows


def optimum(model, discount):
    return mdplab.value_iteration(model, discount, tolerance=1e-12)[0]


def check_values_only_where_visited(values, visited):
    assert len(set(visited.tolist())) == len(visited)
    known = np.zeros(len(values), dtype=bool)
    known[visited] = True
    assert np.array_equal(~np.isnan(values), known)


@pytest.mark.parametrize("layout", mdplab.LAYOUTS)
def test_labelled_rtdp_reaches_the_optimum_of_the_start_on_every_layout(layout):
    env = mdplab.GridWorld(layout, noise=0.2, living_reward=-0.01)
    model = env.to_tabular()
    start = model.start
    values, policy, visited, report = mdplab.rtdp(env, 0.9, tolerance=1e-7, seed=3)
    best_values, best_policy, _ = mdplab.value_iteration(model, 0.9, tolerance=1e-12)
    best = best_values[start]
    assert policy[start] == best_policy[start]
    assert report["converged"] and report["residual"] <= 1e-7
    assert best - 1e-12 <= values[start] <= best + 1e-7 / (1 - 0.9)
    assert visited[0] == start
    check_values_only_where_visited(values, visited)


@pytest.mark.parametrize("noise, labelled, trials, share", [(0.0, True, None, 0.01), (0.2, False, 1000, 0.06)])
def test_rtdp_plans_a_large_open_grid_from_a_small_share_of_its_states(noise, labelled, trials, share):
    model = mdplab.GridWorld(open_grid(100, (15, 15)), noise=noise).to_tabular()
    values, _, visited, report = mdplab.rtdp(model, 0.9, trials=trials, labelled=labelled, seed=1)
    best = optimum(model, 0.9)[model.start]
    # Labelled: solved within the tolerance; plain: close after its trials.
    assert abs(values[model.start] - best) <= (1e-6 / (1 - 0.9) if labelled else 1e-4)
    assert len(visited) <= share * len(values)
    assert report["converged"] == labelled


def test_the_report_has_every_planners_keys_and_a_seed_replays_the_run():
    env = mdplab.GridWorld("MazeGrid")
    values, _, visited, report = mdplab.rtdp(env, 0.9, trials=20, labelled=False, seed=4)
    assert report.keys() == mdplab.value_iteration(env, 0.9)[2].keys()
    assert (report["kind"], report["iterations"], report["sweeps"], report["largest_change"]) == ("rtdp", 20, 0, None)
    again = mdplab.rtdp(env, 0.9, trials=20, labelled=False, seed=4)
    np.testing.assert_array_equal(again[0], values)
    np.testing.assert_array_equal(again[2], visited)
    assert mdplab.rtdp(env, 0.9, seed=4)[3]["kind"] == "labelled_rtdp"


def test_a_tabular_model_of_costs_plans_with_discount_one():
    # Walk right along a line of 4 states paying -1 a step, or stay paying -2; the last state ends it.
    p = np.zeros((2, 4, 4))
    for s in range(3):
        p[0, s, s + 1] = 1.0
        p[1, s, s] = 1.0
    r = np.array([[-1.0, -2.0]] * 3 + [[0.0, 0.0]])
    values, _, visited, report = mdplab.rtdp(mdplab.TabularMDP(p, r), 1.0, seed=0)
    np.testing.assert_array_equal(values, [-3.0, -2.0, -1.0, 0.0])
    assert report["converged"]


@pytest.mark.parametrize("settings, error, message", [
    ({"discount": 1.5}, ValueError, "discount must be between 0 and 1"),
    ({"trials": -1}, ValueError, "trials must be 0 or more"),
    ({"trials": 2.5}, TypeError, "trials must be an integer"),
    ({"depth": 0}, ValueError, "depth must be 1 or more"),
    ({"tolerance": float("nan")}, ValueError, "tolerance must be 0 or more"),
    ({"bound": float("inf")}, ValueError, "bound must be a finite number"),
    ({"seed": 2**32}, ValueError, "seed must be an integer from 0 to 2\\*\\*32 - 1"),
    ({"discount": 1.0, "model": mdplab.GridWorld("BookGrid", living_reward=0.1)}, ValueError,
     "with discount 1 a positive reward"),
    ({"model": "BookGrid"}, TypeError, "needs a TabularMDP or a GridWorld"),
])
def test_bad_settings_are_refused_with_a_message(settings, error, message):
    arguments = {"model": mdplab.GridWorld("BookGrid"), "discount": 0.9, **settings}
    with pytest.raises(error, match=message):
        mdplab.rtdp(**arguments)


@pytest.mark.parametrize("agent, setting, values, episodes", [("rtdp", "trials", [1, 200], 30),
                                                               ("mcts", "simulations", [2, 300], 5)])
def test_the_sweep_runs_a_planner_over_its_setting_as_the_library_runs_it(agent, setting, values, episodes, tmp_path):
    from mdplab import experiments, sweep
    sweep.main(["--agent", agent, "--" + setting, ",".join(map(str, values)), "--episodes", str(episodes),
                "--seeds", "1-3", "--serial", "--out", str(tmp_path / "runs.csv")])
    results = experiments.read_csv(tmp_path / "runs.csv")
    expected = experiments.sweep(getattr(experiments, agent + "_run"), {setting: values, "episodes": [episodes]},
                                 [1, 2, 3], client="serial")
    for index in range(2):
        np.testing.assert_array_equal(results.returns(index), expected.returns(index))
    # More trials or simulations, better moves: the mean return over the runs rises.
    assert results.returns(1).mean() > results.returns(0).mean()


@pytest.mark.parametrize("args, message", [
    (["--agent", "rtdp,q"], "rtdp plans rather than learns: give it alone"),
    (["--agent", "q", "--trials", "5"], "--trials is a setting of --agent rtdp"),
    (["--agent", "rtdp", "--trials", "0"], "--trials must be positive"),
    (["--agent", "rtdp", "--layout", "Crawler"], "rtdp plans on a grid layout, not on the crawler"),
    (["--agent", "mcts,q"], "mcts plans rather than learns: give it alone"),
    (["--agent", "q", "--simulations", "5"], "--simulations is a setting of --agent mcts"),
    (["--agent", "rtdp", "--simulations", "5"], "--simulations is a setting of --agent mcts"),
    (["--agent", "mcts", "--trials", "5"], "--trials is a setting of --agent rtdp"),
    (["--agent", "mcts", "--simulations", "0"], "--simulations must be positive"),
    (["--agent", "mcts", "--simulations", str(2**31)], "--simulations must be at most"),
    (["--agent", "mcts", "--layout", "Crawler"], "mcts plans on a grid layout, not on the crawler"),
])
def test_bad_planner_sweeps_are_refused_before_any_run(args, message, capsys):
    from mdplab import sweep
    with pytest.raises(SystemExit) as ended:
        sweep.main([*args, "--serial"])
    assert ended.value.code == 2
    assert message in capsys.readouterr().err
