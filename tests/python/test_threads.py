"""Sweeps from Python threads at once: the same results as one after the other and as
tavrin-sim's, and the GIL free while they run."""
import threading

import numpy as np

import tavrin
from conftest import tool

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


# Eight sweeps, each its own options, and tavrin-sim's arguments for the same: its stdout is
# the summary, then the reach table.
EIGHT = [
    (dict(percent="0:99:11", seeds="0:199"), ["--percent", "0:99:11", "--seeds", "0:199"]),
    (dict(percent=[5, 55], seeds="100:299", population=[50, 150]),
     ["--percent", "5,55", "--seeds", "100:299", "--population", "50,150"]),
    (dict(percent=30, seeds="0:299", genes=12, fitness="ones"),
     ["--percent", "30", "--seeds", "0:299", "--genes", "12", "--fitness", "ones"]),
    (dict(percent=[0, 90], seed=7, replicates=150, crossover="uniform"),
     ["--percent", "0,90", "--seeds", "7:156", "--crossover", "uniform"]),
    (dict(percent=60, seeds="0:99", cut=[3, 12], mutation=2),
     ["--percent", "60", "--seeds", "0:99", "--cut", "3,12", "--mutation", "2"]),
    (dict(percent=[20, 40], seeds="500:699", generations=[40, 90]),
     ["--percent", "20,40", "--seeds", "500:699", "--generations", "40,90"]),
    (dict(percent=75, seeds="0:249", sexual=[0, 50]),
     ["--percent", "75", "--seeds", "0:249", "--sexual", "0,50"]),
    (dict(percent="10:90:40", seeds="65336:65535", genes=40),
     ["--percent", "10:90:40", "--seeds", "65336:65535", "--genes", "40"]),
]


def test_eight_threads_at_once_each_get_the_tools_bytes():
    results = [None] * len(EIGHT)
    failures = []
    # All eight held back until every one is ready, so that they run at once.
    start = threading.Barrier(len(EIGHT))

    def work(i):
        try:
            start.wait(timeout=60)
            results[i] = tavrin.sweep(**EIGHT[i][0], threads=2, progress=False)
        except BaseException as e:  # noqa: BLE001 - handed to the main thread
            failures.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(EIGHT))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, failures
    for (keywords, args), result in zip(EIGHT, results):
        _, stdout, _ = tool(*args, "--reach", "0.8")
        assert (result.summary_csv() + "\n" + result.reach_csv(0.8)).encode() == stdout, args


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
