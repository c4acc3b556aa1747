"""Builds the tavrin module for pip through the project's own CMake build: the extension
and its type stubs come out of CMake's tavrin_python target (in build-pip/, beside the
other build folders) and go into the wheel beside python/tavrin/__init__.py."""
import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(ROOT, "build-pip")


def version():
    text = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    return re.search(r"project\(Tavrin VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        into = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        cmake = os.path.join(BUILD, "cmake")
        if not os.path.exists(os.path.join(cmake, "build.ninja")):
            subprocess.check_call([
                "cmake", "-S", ROOT, "-B", cmake, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                "-DTAVRIN_BUILD_TESTS=OFF", "-DTAVRIN_BUILD_BENCH=OFF", "-DTAVRIN_BUILD_SDL=OFF",
                "-DTAVRIN_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.check_call(["cmake", "--build", cmake, "--target", "tavrin_python", "-j", jobs])
        os.makedirs(into, exist_ok=True)
        built = os.path.join(cmake, "python", "tavrin")
        for name in glob.glob(os.path.join(built, "_tavrin*.so")) + [
                os.path.join(built, "__init__.pyi")]:
            shutil.copy2(name, into)


os.makedirs(BUILD, exist_ok=True)
setup(
    version=version(),
    ext_modules=[Extension("tavrin._tavrin", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD}, "egg_info": {"egg_base": BUILD}},
)
