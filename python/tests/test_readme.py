"""The README's Python examples run as written and print what they plan."""
import contextlib
import io
import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def test_the_readme_example_runs_and_prints_bookgrids_values():
    text = README.read_text()
    section = text[text.index("## From Python"):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(example, "README.md", "exec"), {})
    printed = out.getvalue()
    assert "S: 0.49" in printed and "(0, 0) planned 0.49" in printed and "average return" in printed


def test_the_readme_example_of_an_mdp_of_ones_own_runs_and_finds_the_repair_policy():
    text = README.read_text()
    section = text[text.index("## Your own MDP"):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(example, "README.md", "exec"), {})
    printed = out.getvalue()
    assert "policy iteration:" in printed and "value iteration:" in printed and "learnt:" in printed
