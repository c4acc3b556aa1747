"""Ctrl+C: SIGINT to a Python process running a long sweep, or writing a large package, ends
it with KeyboardInterrupt, as it would end a Python loop, long before the work could have
ended; a package being written when it came leaves nothing behind."""
import os
import signal
import subprocess
import sys
import time

import pytest

# The child says when the work is under way and, caught, how far it got and when
# (time.monotonic is the machine's clock, the same in both processes).
SWEEP = r"""
import sys, time, tavrin
def progress(done, total):
    progress.done = done
    if done > 0 and not progress.said:
        progress.said = True
        print("running", flush=True)
progress.said, progress.done = False, 0
try:
    tavrin.sweep(percent="0:99", seeds="all", threads=2, progress=progress)
except KeyboardInterrupt:
    print(f"interrupted {time.monotonic()!r} {progress.done}", flush=True)
    raise
print("finished", flush=True)
"""

# A sweep that is quick to run and slow to write: 50,000 runs of 70 generations in the runs
# table, some 90 MB of text.
WRITE = r"""
import sys, time, tavrin
result = tavrin.sweep(percent="0:99", seeds="0:499", genes=1, progress=False)
print("writing", flush=True)
try:
    result.write(sys.argv[1], runs=True)
except KeyboardInterrupt:
    print(f"interrupted {time.monotonic()!r}", flush=True)
    raise
print("finished", flush=True)
"""


def start(code, *args):
    return subprocess.Popen([sys.executable, "-c", code, *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=os.environ)


def said(child, line):
    """Waits for the child's first line, failing with its stderr when it is another."""
    first = child.stdout.readline()
    if first != line:
        child.kill()
        out, err = child.communicate()
        pytest.fail(f"the child did not start its work: {first + out!r}\n{err}")


def interrupt(child, ready):
    """Waits for ready() (a condition on the child's state), sends SIGINT, and returns the
    child's output after it, its stderr and the time the signal was sent."""
    try:
        deadline = time.monotonic() + 300
        while not ready():
            if child.poll() is not None or time.monotonic() > deadline:
                child.kill()
                out, err = child.communicate()
                pytest.fail(f"the child never got under way: {out!r}\n{err}")
            time.sleep(0.005)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert "KeyboardInterrupt" in err, err
    assert child.returncode in (-signal.SIGINT, 130), err
    return out, err, sent


def test_sigint_stops_a_sweep_with_keyboard_interrupt():
    child = start(SWEEP)
    said(child, "running\n")
    out, err, sent = interrupt(child, lambda: True)
    word, caught, done = out.split()
    # 6.5 million runs, minutes of work: stopped with most of them not run.
    assert word == "interrupted", out
    assert int(done) < 6_553_600 // 2, out
    took = float(caught) - sent
    print(f"KeyboardInterrupt {took * 1000:.0f} ms after SIGINT, {done} of 6,553,600 runs done")
    assert 0 <= took < 20, took


def test_sigint_during_write_leaves_no_package(tmp_path):
    place = tmp_path / "pkg"
    child = start(WRITE, str(place))
    said(child, "writing\n")
    # The write is under way once its folder, hidden beside the place, is there.
    out, err, sent = interrupt(child, lambda: any(tmp_path.iterdir()))
    word, caught = out.split()
    assert word == "interrupted", (out, err)
    # Nothing at the place, nor the hidden folder beside it, nor anything in it.
    assert list(tmp_path.iterdir()) == []
    took = float(caught) - sent
    print(f"KeyboardInterrupt {took * 1000:.0f} ms after SIGINT during write()")
    assert 0 <= took < 20, took
