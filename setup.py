"""pip install --no-build-isolation . : the compiled module _mdplab is built
by the project's own CMake build (its target _mdplab only), then packaged
with python/mdplab beside it. Needs cmake, a C++20 compiler, pybind11 and
Python's headers (tools/install-deps)."""
import os
import pathlib
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DMDPLAB_BUILD_TESTS=OFF", "-DMDPLAB_BUILD_BENCHMARKS=OFF", "-DMDPLAB_BUILD_PYTHON=ON",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "_mdplab", "-j", jobs], check=True)
        built = next((build / "python" / "mdplab").glob("_mdplab*.so"))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


setup(ext_modules=[Extension("mdplab._mdplab", sources=[])], cmdclass={"build_ext": CMakeBuild})
