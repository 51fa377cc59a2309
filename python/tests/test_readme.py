"""The README's Python examples run as written and print what they plan."""
import contextlib
import io
import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def printed_by_example(heading):
    """What the first Python block under the README's heading prints."""
    text = README.read_text()
    section = text[text.index(heading):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(example, "README.md", "exec"), {})
    return out.getvalue()


def test_the_readme_example_runs_and_prints_bookgrids_values():
    printed = printed_by_example("## From Python")
    assert "S: 0.49" in printed and "(0, 0) planned 0.49" in printed and "average return" in printed


def test_the_readme_example_of_an_mdp_of_ones_own_runs_and_finds_the_repair_policy():
    printed = printed_by_example("## Your own MDP")
    # Run while good, repair once worn: every solver, and the learner, agree.
    lines = dict(line.split(":", 1) for line in printed.splitlines())
    assert lines["policy iteration"].split("]")[1].strip() == "[0 1 1"
    assert lines["value iteration"].split("]")[1].strip() == "[0 1 1"
    assert lines["five steps left"].strip() == lines["learnt"].strip() == "[0 1 1]"


def test_the_readme_example_of_the_bandit_testbed_shows_greedy_settling_and_the_others_passing_it():
    printed = printed_by_example("## The multi-armed bandit testbed")
    rewards = [float(line.split("steps:")[1].split()[0]) for line in printed.splitlines()]
    greedy, epsilon, ucb = rewards
    assert abs(greedy - 1.0) < 0.1 and greedy < epsilon < ucb


def test_the_readme_example_of_tree_search_finds_value_iterations_action_and_closes_in_on_its_value():
    lines = printed_by_example("## Monte Carlo tree search").splitlines()
    planned = lines[0].split()
    optimal_action, start_value = int(planned[3].rstrip(",")), float(planned[-1])
    searches = [line.split() for line in lines[1:-1]]
    # The largest searches choose the optimal action, their means nearer its value as simulations grow.
    errors = [abs(float(words[6]) - start_value) for words in searches]
    assert all(int(words[3].rstrip(",")) == optimal_action for words in searches[-2:])
    assert errors == sorted(errors, reverse=True)
    assert "an episode by search" in lines[-1]
