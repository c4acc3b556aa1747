"""The Python module against tavrin-sim, as ratios measured in one run (Release build):

- a sweep of 100,000 runs from Python / the same sweep by tavrin-sim on the same threads
  (goal: at most 1.02): what the module adds to the tool's work, the process start of the
  tool counted against it;
- two Python threads each sweeping half the conditions on half the cores / one sweep of all
  of them on all the cores (goal: at most 1.1): whether the GIL is held while runs run.

Rounds alternate the sides so that a busy machine slows them alike; each ratio is of the
fastest rounds, which a shared machine disturbs least (the medians' ratios follow it).

    bench_python.py TAVRIN_SIM [benchmark options, which it leaves to the others]
TAVRIN_BENCH_PYTHON_ROUNDS sets the rounds (5).
"""
import os
import resource
import statistics
import subprocess
import sys
import threading
import time

import tavrin

TOOL = sys.argv[1]
ROUNDS = int(os.environ.get("TAVRIN_BENCH_PYTHON_ROUNDS", "5"))
THREADS = max(2, os.cpu_count() or 2) // 2 * 2  # even, so that halves are whole
PERCENTS, SEEDS = "0:99", "0:999"  # 100 conditions x 1,000 seeds


def timed(work, cpu=None):
    """Wall seconds of work(); with cpu, its processor seconds (this process's and its
    children's) appended there too."""
    before = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    work()
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
    if cpu is not None:
        cpu.append(sum(a.ru_utime + a.ru_stime - b.ru_utime - b.ru_stime
                       for a, b in zip(after, before)))
    return wall


def tool_sweep():
    subprocess.run([TOOL, "--percent", PERCENTS, "--seeds", SEEDS, "--threads", str(THREADS),
                    "--quiet"], check=True, stdout=subprocess.DEVNULL)


def python_sweep():
    result = tavrin.sweep(percent=PERCENTS, seeds=SEEDS, threads=THREADS, progress=False)
    result.summary_csv()


def two_threads():
    failures = []

    def half(percents):
        try:
            tavrin.sweep(percent=percents, seeds=SEEDS, threads=THREADS // 2, progress=False)
        except BaseException as e:  # noqa: BLE001 - reported below
            failures.append(e)

    threads = [threading.Thread(target=half, args=(p,)) for p in ("0:49", "50:99")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise failures[0]


def main():
    python_sweep()  # the first sweep pays for the tables' first allocations
    times = {"tool": [], "python": [], "two": []}
    cpu = {"tool": [], "python": []}
    for _ in range(ROUNDS):
        times["tool"].append(timed(tool_sweep, cpu["tool"]))
        times["python"].append(timed(python_sweep, cpu["python"]))
        times["two"].append(timed(two_threads))
        times["python"].append(timed(python_sweep, cpu["python"]))  # also the one sweep
    best = {k: min(v) for k, v in times.items()}
    median = {k: statistics.median(v) for k, v in times.items()}
    for k, v in times.items():
        print(f"{k:>6}: fastest {best[k]:.3f} s, median {median[k]:.3f} s of "
              f"{', '.join(f'{t:.3f}' for t in v)}")
    print(f"Python sweep / tavrin-sim sweep of 100,000 runs on {THREADS} threads: "
          f"{best['python'] / best['tool']:.3f} (goal: at most 1.02; medians "
          f"{median['python'] / median['tool']:.3f}; processor time "
          f"{min(cpu['python']) / min(cpu['tool']):.3f})")
    print(f"two Python threads on {THREADS // 2} threads each / one sweep on {THREADS}: "
          f"{best['two'] / best['python']:.3f} (goal: at most 1.1; medians "
          f"{median['two'] / median['python']:.3f})")


main()
