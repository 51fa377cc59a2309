"""Which Python: the package says its version, `import mdplab` under an
interpreter it was not built for (or one without NumPy) fails with one line
naming the interpreter to use, and the pip route names the Debian packages
it lacks."""
import os
import pathlib
import shutil
import subprocess
import sys

import mdplab
from mdplab import _build

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_the_version_is_the_projects():
    text = (ROOT / "pyproject.toml").read_text()
    assert 'version = {attr = "mdplab.__version__"}' in text
    assert mdplab.__version__.count(".") == 2 and all(part.isdigit() for part in mdplab.__version__.split("."))


def test_the_build_recorded_this_interpreter():
    assert tuple(_build.PYTHON_VERSION) == tuple(sys.version_info[:2])
    assert os.path.realpath(_build.PYTHON) == os.path.realpath(sys.executable)


def _last_line(done):
    lines = done.stderr.strip().splitlines()
    return lines[-1] if lines else ""


def test_another_interpreter_is_told_in_one_line_which_to_use(tmp_path):
    package = pathlib.Path(mdplab.__file__).parent
    copy = tmp_path / "mdplab"
    shutil.copytree(package, copy)
    (copy / "_build.py").write_text(f'PYTHON = "/opt/other/python3"\nPYTHON_VERSION = (3, 99)\n')
    done = subprocess.run([sys.executable, "-c", "import mdplab"], capture_output=True, text=True, timeout=60,
                          cwd=tmp_path, env={**os.environ, "PYTHONPATH": str(tmp_path)})
    assert done.returncode == 1
    here = f"{sys.version_info[0]}.{sys.version_info[1]}"
    assert _last_line(done) == (f"ImportError: mdplab was built for /opt/other/python3 (Python 3.99), not "
                                f"{sys.executable} (Python {here}): run it with /opt/other/python3")


def test_an_interpreter_without_numpy_is_told_which_to_use():
    # -S leaves out the site folders, where Debian's NumPy lives.
    path = str(pathlib.Path(mdplab.__file__).parent.parent)
    done = subprocess.run([sys.executable, "-S", "-c", f"import sys; sys.path.insert(0, {path!r}); import mdplab"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 1
    assert _last_line(done).startswith(f"ImportError: mdplab needs NumPy, which {sys.executable}")
    assert _last_line(done).endswith(f"run it with {_build.PYTHON} (Debian's python3-numpy)")


def test_the_pip_route_names_the_debian_packages_it_lacks(tmp_path):
    # No cmake and no g++ on this PATH.
    bare = tmp_path / "bin"
    bare.mkdir()
    done = subprocess.run([sys.executable, str(ROOT / "setup.py"), "--name"], capture_output=True, text=True,
                          timeout=60, cwd=ROOT, env={**os.environ, "PATH": str(bare)})
    assert done.returncode == 1
    assert done.stderr.strip().splitlines()[-1].startswith(
        f"mdplab: building with {sys.executable} needs the Debian packages cmake g++: sudo apt-get install cmake g++")
    assert "Traceback" not in done.stderr
