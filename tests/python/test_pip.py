"""pip install --no-build-isolation . from a checkout, without the network (--no-index):
the module builds with the system's CMake and pybind11 and gives the same means."""
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import tavrin

SOURCE = os.environ.get("TAVRIN_SOURCE_DIR", "")


def test_pip_installs_the_checkout(tmp_path):
    if not os.path.isdir(os.path.join(SOURCE, ".git")) and not os.path.isfile(
            os.path.join(SOURCE, ".git")):
        pytest.fail(f"TAVRIN_SOURCE_DIR is no checkout: {SOURCE!r}")
    files = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others",
                            "--exclude-standard"], capture_output=True,
                           check=True).stdout.decode().split("\0")
    checkout = tmp_path / "checkout"
    for name in filter(None, files):
        if os.path.isfile(os.path.join(SOURCE, name)):
            os.makedirs(checkout / os.path.dirname(name), exist_ok=True)
            shutil.copy2(os.path.join(SOURCE, name), checkout / name)
    target = tmp_path / "site"
    env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="2", PIP_NO_INDEX="1")
    # The build pip makes is a plain one, whatever this test's module was built as.
    for name in ("PYTHONPATH", "LD_PRELOAD", "ASAN_OPTIONS"):
        env.pop(name, None)
    done = subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation",
                           "--no-deps", "--no-index", "--target", str(target), str(checkout)],
                          capture_output=True, text=True, env=env, timeout=1200)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]
    for name in ("__init__.py", "__init__.pyi", "py.typed", "dask.py"):
        assert (target / "tavrin" / name).is_file(), name
    script = ("import sys, tavrin; print(tavrin.__file__); "
              "sys.stdout.write(tavrin.run(25, 3, population=60).tobytes().hex())")
    ran = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         env=dict(env, PYTHONPATH=str(target)), cwd=tmp_path, timeout=120)
    assert ran.returncode == 0, ran.stderr
    where, means = ran.stdout.split("\n", 1)
    assert where == str(target / "tavrin" / "__init__.py")
    np.testing.assert_array_equal(np.frombuffer(bytes.fromhex(means), dtype=np.float32),
                                  tavrin.run(25, 3, population=60))
