"""Ctrl+C: SIGINT to a Python process running a long sweep ends it promptly with
KeyboardInterrupt, as it would end a Python loop."""
import os
import signal
import subprocess
import sys
import time

import pytest

CHILD = r"""
import sys, tavrin
def progress(done, total):
    if done > 0 and not progress.said:
        progress.said = True
        print("running", flush=True)
progress.said = False
try:
    tavrin.sweep(percent="0:99", seeds="all", threads=2, progress=progress)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    raise
print("finished", flush=True)
"""


def test_sigint_stops_a_sweep_with_keyboard_interrupt():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=os.environ)
    try:
        line = child.stdout.readline()
        if line != "running\n":
            child.kill()
            pytest.fail(f"the sweep did not start: {line!r}\n{child.stderr.read()}")
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        # 6.5 million runs take minutes; stopped, the runs under way finish and no more start.
        out, err = child.communicate(timeout=60)
        took = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert out == "interrupted\n", err
    assert "KeyboardInterrupt" in err
    assert child.returncode in (-signal.SIGINT, 130), err
    assert took < 20, took
