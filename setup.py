"""pip install --no-build-isolation . : the compiled module _mdplab is built
by the project's own CMake build (its target _mdplab only), then packaged
with python/mdplab beside it, with the record of the interpreter it was
built for (_build.py) and its type stub. Needs Debian's cmake, g++,
pybind11-dev, python3-dev, python3-numpy, python3-setuptools and
python3-wheel (tools/install-deps installs all but the last), checked
first with one message naming the missing ones. The package's own
dependencies, Gymnasium (gymnasium==1.2.2) among them, are pyproject.toml's,
which pip installs with it."""
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
# Where Debian's -dev packages put their CMake package files.
CMAKE_PACKAGE_FOLDERS = ("/usr/lib/cmake", "/usr/share/cmake", f"/usr/lib/{sysconfig.get_config_var('MULTIARCH')}/cmake")


def _missing_packages():
    """The Debian packages the build needs and this machine lacks."""
    def importable(module):
        try:
            __import__(module)
            return True
        except ImportError:
            return False
    checks = {"cmake": lambda: shutil.which("cmake"), "g++": lambda: shutil.which("g++"),
              "pybind11-dev": lambda: any(pathlib.Path(d, "pybind11").is_dir() for d in CMAKE_PACKAGE_FOLDERS),
              "python3-dev": lambda: pathlib.Path(sysconfig.get_paths()["include"], "Python.h").exists(),
              "python3-numpy": lambda: importable("numpy"), "python3-wheel": lambda: importable("wheel")}
    return [package for package, present in checks.items() if not present()]


missing = _missing_packages()
if missing:
    sys.exit(f"mdplab: building with {sys.executable} needs the Debian packages {' '.join(missing)}: "
             f"sudo apt-get install {' '.join(missing)}, then build with Debian's /usr/bin/python3 "
             "(a venv made by it with --system-site-packages)")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DMDPLAB_BUILD_TESTS=OFF", "-DMDPLAB_BUILD_BENCHMARKS=OFF", "-DMDPLAB_BUILD_PYTHON=ON",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "mdplab_python", "-j", jobs], check=True)
        package = build / "python" / "mdplab"
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(next(package.glob("_mdplab*.so"))), str(target))
        for extra in ("_build.py", "_mdplab.pyi"):
            if (package / extra).exists():
                self.copy_file(str(package / extra), str(target.parent / extra))


setup(ext_modules=[Extension("mdplab._mdplab", sources=[])], cmdclass={"build_ext": CMakeBuild})
