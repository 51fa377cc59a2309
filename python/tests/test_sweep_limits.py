"""A sweep refuses at once what it could not finish or save: more seeds than
it holds, a scheduler it cannot reach, an output it cannot write, a training
length that trains nothing."""
import socket
import subprocess
import sys
import time

import pytest

from mdplab import experiments


def sweep_command(*args, cwd, timeout=120):
    return subprocess.run([sys.executable, "-m", "mdplab.sweep", *args], capture_output=True, text=True, cwd=cwd,
                          timeout=timeout)


def test_more_seeds_than_a_sweep_holds_are_refused_before_any_run():
    drawn = []

    def counted():
        for seed in range(experiments.MAX_SEEDS + 10):
            drawn.append(seed)
            yield seed

    for seeds in (counted(), range(10**12)):
        with pytest.raises(ValueError, match=f"a sweep takes at most {experiments.MAX_SEEDS} seeds"):
            experiments.sweep(experiments.q_learning_run, {"episodes": [1]}, seeds, client="serial")
    assert len(drawn) == experiments.MAX_SEEDS + 1  # drawn lazily, no further than the limit


def test_the_command_line_refuses_bad_values_and_paths_before_the_first_run(tmp_path):
    (tmp_path / "folder.csv").mkdir()
    cases = [(["--train", "-5"], 2, "--train must be positive"),
             (["--train", "0"], 2, "--train must be positive"),
             (["--seeds", "0-999999999999"], 2, "holds more than 1000000 seeds"),
             (["--out", "/missing/dir/x.csv"], 1, "cannot write --out /missing/dir/x.csv: No such file or directory"),
             (["--out", "folder.csv"], 1, "cannot write --out folder.csv: Is a directory"),
             (["--plot", "/missing/dir/x.png"], 1, "cannot write --plot /missing/dir/x.png: No such file or directory"),
             (["--connect-timeout", "0"], 2, "--connect-timeout must be positive"),
             # What the runs could not take, refused here rather than by a traceback later.
             (["--agent", "dynaq", "--planning-steps", "2147483648"], 2, "--planning-steps must be at most 2147483647"),
             (["--seeds", "4294967296"], 2, "the seed 4294967296 is more than 4294967295"),
             (["--living-reward", "1e308"], 2, "--living-reward lies between -1e+100 and 1e+100"),
             # A learner's own setting for learners that do not read it.
             (["--agent", "q", "--lambda", "0.5"], 2, "--lambda is a setting of the learner sarsalambda"),
             (["--agent", "q,sarsa", "--planning-steps", "3"], 2, "--planning-steps is a setting of the learner dynaq"),
             # Value iteration's own stopping.
             (["--agent", "q", "--tolerance", "1e-6"], 2, "--tolerance is a setting of --agent value"),
             (["--agent", "value", "--tolerance", "-1"], 2, "--tolerance must be 0 or more"),
             (["--agent", "value", "--stopping", "sup"], 2, "--stopping is change or span"),
             (["--agent", "value", "--stopping", "span", "--discount", "1"], 2,
              "--stopping span needs a discount below 1")]
    for args, status, message in cases:
        done = sweep_command("--serial", "--episodes", "1", "--seeds", "1-3", *args, cwd=tmp_path)
        assert done.returncode == status, (args, done.stderr)
        assert message in done.stderr, (args, done.stderr)
        assert "Traceback" not in done.stderr and done.stdout == "", args  # refused before any run's summary
    assert sorted(path.name for path in tmp_path.iterdir()) == ["folder.csv"]  # nothing left behind
    # A pool of more processes than the CPUs would only crowd the machine.
    done = sweep_command("--workers", "100000", "--episodes", "1", cwd=tmp_path)
    assert done.returncode == 2 and "--workers 100000 is more than the" in done.stderr, done.stderr


def test_an_unreachable_scheduler_fails_within_the_connect_timeout_with_one_line(tmp_path):
    with socket.socket() as closed:  # a port of this machine that nobody listens on
        closed.bind(("127.0.0.1", 0))
        address = f"tcp://127.0.0.1:{closed.getsockname()[1]}"
    started = time.monotonic()
    done = sweep_command("--episodes", "1", "--seeds", "1", "--scheduler", address, "--connect-timeout", "1",
                         cwd=tmp_path, timeout=60)
    assert done.returncode == 1
    assert time.monotonic() - started < 30  # the default would be 10 s, distributed's own 30 s
    assert len(done.stderr.splitlines()) == 1, done.stderr
    assert done.stderr.startswith(f"python3 -m mdplab.sweep: error: cannot reach the scheduler {address}: ")
