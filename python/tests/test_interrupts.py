"""Ctrl-C reaches every long C++ call: each raises KeyboardInterrupt soon
after SIGINT, however long it was asked to run, and the environment it ran
on goes on working."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

# Each call would run for hours; the script reports how it ended and shows
# that the environment still steps.
# Two states that lead to each other, paying 1 a step.
TABULAR_CYCLE = ("import numpy as np\n"
                 "env = mdplab.TabularEnv(mdplab.TabularMDP(np.array([[[0., 1.], [1., 0.]]]), np.ones((2, 1))), "
                 "max_steps=5)\n")
# A ring of many states, one action, discount close to 1: one evaluation of
# its policy, solved iteratively, runs for minutes.
TABULAR_RING = ("import numpy as np\n"
                "from scipy import sparse\n"
                "n = 200000\n"
                "ring = sparse.csr_matrix((np.ones(n), (np.arange(n), (np.arange(n) + 1) % n)), shape=(n, n))\n"
                "rewards = np.zeros((n, 1))\n"
                "rewards[0] = 1\n"
                "env = mdplab.TabularEnv(mdplab.TabularMDP([ring], rewards), max_steps=5)\n")
# Dense random rows: each step back of a finite horizon takes milliseconds,
# the simplex method seconds.
TABULAR_DENSE = ("import numpy as np\n"
                 "rng = np.random.default_rng(1)\n"
                 "P = rng.random(({actions}, {states}, {states}))\n"
                 "P /= P.sum(axis=2, keepdims=True)\n"
                 "env = mdplab.TabularEnv(mdplab.TabularMDP(P, rng.random(({states}, {actions}))), max_steps=5)\n")
LONG_CALLS = {
    "q_learning": "env = mdplab.GridWorld('BookGrid')\n"
                  "call = lambda: mdplab.q_learning(env, 2**31 - 1, 0.3, 0.5, 0.9, seed=1)",
    "q_learning of one endless episode": "env = mdplab.GridWorld([['S', ' ']])\n"
                                         "call = lambda: mdplab.q_learning(env, 1, 0.3, 0.5, 0.9, seed=1)",
    "value_iteration": "env = mdplab.GridWorld('BookGrid')\n"
                       "call = lambda: mdplab.value_iteration(env, 0.9, iterations=2**31 - 1)",
    "cyclic value_iteration": "env = mdplab.GridWorld('BookGrid')\n"
                              "call = lambda: mdplab.value_iteration(env, 0.9, iterations=2**31 - 1, kind='cyclic')",
    "prioritized value_iteration": "env = mdplab.GridWorld([['S', ' ']], living_reward=-1)\n"
                                   "call = lambda: mdplab.value_iteration(env, 1.0, iterations=2**31 - 1, "
                                   "kind='prioritized')",
    **{f"tabular {kind} value_iteration": TABULAR_CYCLE + f"call = lambda: mdplab.value_iteration(env.mdp, 1.0, "
                                                           f"iterations=2**62, kind='{kind}')"
       for kind in ("batch", "gauss_seidel", "cyclic", "prioritized")},
    "tabular modified_policy_iteration": TABULAR_CYCLE + "call = lambda: mdplab.modified_policy_iteration("
                                                         "env.mdp, 1 - 1e-9, 0.0, iterations=2**62, "
                                                         "stopping='change')",
    "tabular policy_iteration within one evaluation": TABULAR_RING + "call = lambda: mdplab.policy_iteration("
                                                                     "env.mdp, 1 - 1e-12)",
    "tabular evaluate_policy": TABULAR_RING + "call = lambda: mdplab.evaluate_policy(env.mdp, np.zeros(n, int), "
                                              "1 - 1e-12)",
    "tabular finite_horizon": TABULAR_DENSE.format(actions=1, states=2000) + "call = lambda: mdplab.finite_horizon("
                                                                              "env.mdp, 3000, 0.9)",
    "tabular linear_programming": TABULAR_DENSE.format(actions=2, states=900) + "call = lambda: "
                                                                                "mdplab.linear_programming(env.mdp, 0.9)",
    "dyna_q planning": "env = mdplab.GridWorld('BookGrid')\n"
                       "call = lambda: mdplab.dyna_q(env, 1, 0.3, 0.5, 0.9, seed=1, planning_steps=2**31 - 1)",
    **{f"{learner} on a TabularEnv": "import numpy as np\n"
                                     "env = mdplab.TabularEnv(mdplab.TabularMDP(np.ones((2, 1, 1)), np.zeros((1, 2))),"
                                     " max_steps=10**15)\n"
                                     f"call = lambda: mdplab.{learner}(env, 1, 0.3, 0.5, 0.9, seed=1)"
       for learner in ("q_learning", "sarsa", "expected_sarsa", "double_q_learning", "sarsa_lambda", "monte_carlo",
                       "dyna_q")},
    "rtdp": "env = mdplab.GridWorld('BookGrid')\n"
            "call = lambda: mdplab.rtdp(env, 0.9, trials=2**62, labelled=False, seed=1)",
    "rtdp of one endless trial": "env = mdplab.GridWorld([['S', ' ', '#', 1]])\n"
                                 "call = lambda: mdplab.rtdp(env, 0.9, trials=1, depth=2**62, labelled=False, seed=1)",
    "mcts": "env = mdplab.GridWorld('BookGrid')\n"
            "call = lambda: mdplab.mcts(env, 0.9, simulations=2**62, depth=3, seed=1)",
    "crawler q_learning": "env = mdplab.Crawler(max_steps=10**9)\n"
                          "call = lambda: mdplab.q_learning(env, 1, 0.5, 0.8, 0.8, seed=1)",
}
# The bandit testbed's runs, on every thread this process may use.
LONG_CALLS["bandit testbed"] = ("import mdplab.bandits\nenv = mdplab.GridWorld('BookGrid')\n"
                                "call = lambda: mdplab.bandits.testbed('epsilon_greedy', runs=10**5, steps=10**6)")

SCRIPT = """
import sys, time
import mdplab
{setup}
print("started", flush=True)
try:
    call()
    print("returned")
except KeyboardInterrupt:
    print("interrupted after", time.monotonic() - float(sys.stdin.readline()))
    env.reset(seed=1)
    print("then stepped", env.step(int(env.action_masks()[env._core.current].argmax()))[0] >= 0)
"""


@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_sigint_raises_keyboard_interrupt_within_a_second(name):
    script = SCRIPT.format(setup=textwrap.dedent(LONG_CALLS[name]))
    child = subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert child.stdout.readline() == "started\n", child.stderr.read()
        time.sleep(0.5)  # well inside the call
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        child.stdin.write(f"{sent}\n")
        child.stdin.flush()
        out, err = child.communicate(timeout=30)
    finally:
        child.kill()
    lines = out.splitlines()
    assert lines and lines[0].startswith("interrupted after"), (out, err)
    assert float(lines[0].split()[-1]) < 1.0
    assert lines[1:] == ["then stepped True"]
