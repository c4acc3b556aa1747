"""Sweeps from two Python threads at once: the same results as one after the other, and the
GIL free while they run."""
import threading

import numpy as np

import tavrin

SWEEPS = [dict(percent="0:99:11", seeds="0:399", threads=2),
          dict(percent=[5, 55], seeds="100:599", population=[50, 150], genes=32, threads=2)]


def test_two_threads_at_once_equal_one_after_the_other():
    alone = [tavrin.sweep(**k, progress=False) for k in SWEEPS]
    together = [None, None]
    failures = []

    def work(i):
        try:
            together[i] = tavrin.sweep(**SWEEPS[i], progress=False)
        except BaseException as e:  # noqa: BLE001 - handed to the main thread
            failures.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, failures
    for a, b in zip(alone, together):
        np.testing.assert_array_equal(a.means, b.means)
        assert a.summary_csv() == b.summary_csv()
        assert a.reach_csv(0.8) == b.reach_csv(0.8)


def test_python_runs_while_a_sweep_does():
    counted = []
    ticks = 0
    stop = threading.Event()

    def count():
        nonlocal ticks
        while not stop.is_set():
            ticks += 1

    def progress(done, total):
        counted.append(ticks)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        tavrin.sweep(percent="0:99", seeds="0:999", threads=1, progress=progress)
    finally:
        stop.set()
        counter.join()
    # Between the sweep's progress calls, about a tenth of a second apart, the other thread
    # counted: the sweep held no GIL while its runs ran.
    steps = np.diff(counted)
    assert len(steps) >= 5 and np.median(steps) > 1000, counted
