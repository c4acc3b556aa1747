"""What the module's tests share: tavrin-sim, run as a real process, to hold the module to."""
import os
import subprocess

import pytest

TOOL = os.environ.get("TAVRIN_SIM_EXE", "")


def tool(*args, cwd=None, check=True):
    """tavrin-sim's run: (exit status, stdout bytes, stderr text); with check, a status
    other than 0 fails the test with the tool's stderr."""
    if not TOOL or not os.access(TOOL, os.X_OK):
        pytest.fail(f"TAVRIN_SIM_EXE names no tavrin-sim to compare with: {TOOL!r}")
    done = subprocess.run([TOOL, *args], cwd=cwd, capture_output=True, timeout=600)
    stderr = done.stderr.decode("utf-8", "replace")
    if check and done.returncode != 0:
        pytest.fail(f"tavrin-sim {' '.join(args)} exited {done.returncode}:\n{stderr}")
    return done.returncode, done.stdout, stderr
