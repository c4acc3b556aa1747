"""tavrin.dask on a real LocalCluster of worker processes: the shards merged on the client
give tavrin.sweep's results and tavrin-sim --package's files byte for byte, whatever the
count of shards; refused options are the tool's, before anything reaches the scheduler; a
worker killed in the middle of a shard is retried to the same bytes, or named when Dask
gives up; Ctrl+C on the client cancels the shards; a damaged or foreign shard is refused
naming it."""
import contextlib
import json
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import tavrin
import tavrin.dask
from conftest import tool
from tavrin import _tavrin

WORKERS = 2


@contextlib.contextmanager
def local_cluster(**scheduler):
    """A LocalCluster of WORKERS processes of one thread each and its client, up and
    connected; closed however the test ends. A cluster that cannot start fails the test
    with what it logged."""
    from distributed import Client, LocalCluster
    cluster = client = None
    try:
        try:
            cluster = LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True,
                                   dashboard_address=":0", scheduler_kwargs=scheduler)
            client = Client(cluster)
            client.wait_for_workers(WORKERS, timeout=120)
        except Exception as e:  # noqa: BLE001 - reported with the cluster's logs
            logs = ""
            if cluster is not None:
                with contextlib.suppress(Exception):
                    logs = "\n".join(f"--- {name}\n" + "\n".join(line for _, line in entries)
                                     for name, entries in cluster.get_logs().items())
            pytest.fail(f"the LocalCluster did not start: {type(e).__name__}: {e}\n{logs}")
        yield cluster, client
    finally:
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()


def submitted_plugin():
    """A scheduler plugin that keeps the keys of every graph given to the scheduler (which
    runs in this process, in the LocalCluster)."""
    from distributed.diagnostics.plugin import SchedulerPlugin

    class Submitted(SchedulerPlugin):
        def __init__(self):
            self.keys = []

        def update_graph(self, scheduler, keys=(), **kwargs):
            self.keys += list(keys)

    return Submitted()


@pytest.fixture(scope="module")
def cluster():
    with local_cluster() as (cluster, client):
        submitted = submitted_plugin()
        cluster.scheduler.add_plugin(submitted, name="tavrin-test-submitted")
        yield client, submitted


def same_package(made, expected):
    """Every file byte for byte, the descriptor but for its provenance (how and where it
    was made)."""
    assert sorted(os.listdir(made)) == sorted(os.listdir(expected))
    for name in os.listdir(expected):
        if name != "datapackage.json":
            assert (made / name).read_bytes() == (expected / name).read_bytes(), name
    ours = (made / "datapackage.json").read_text()
    theirs = (expected / "datapackage.json").read_text()
    assert ours[:ours.index('"provenance"')] == theirs[:theirs.index('"provenance"')]
    return json.loads(ours)["provenance"]


# Keywords, the count of shards, write()'s options, and tavrin-sim's arguments for the same
# package. Conditions of different lengths, cut across by the shards' blocks; one shard;
# a shard for each of the sweep's runs.
CASES = {
    "7 shards across conditions": (
        dict(percent="0:90:30", seeds="0:49", generations=[50, 120], fitness="ones"), 7,
        dict(reach=0.6, runs=True),
        ["--percent", "0:90:30", "--seeds", "0:49", "--generations", "50,120", "--fitness", "ones",
         "--reach", "0.6", "--runs", "runs.csv"]),
    "3 shards": (dict(percent=[20, 70], seed=3, replicates=30, population=[40, 80], genes=12),
                 3, dict(reach=0.8),
                 ["--percent", "20,70", "--seeds", "3:32", "--population", "40,80", "--genes",
                  "12", "--reach", "0.8"]),
    "1 shard": (dict(percent=50, seeds="0:9", cut=[3, 9], crossover="uniform"), 1, dict(),
                ["--percent", "50", "--seeds", "0:9", "--cut", "3,9", "--crossover", "uniform"]),
    "a shard a run": (dict(percent=[10, 60], seeds="0:4"), 10, dict(runs=True),
                      ["--percent", "10,60", "--seeds", "0:4", "--runs", "runs.csv"]),
}


@pytest.mark.parametrize("name", list(CASES))
def test_the_shards_merge_to_the_sweep_and_the_tools_package(name, cluster, tmp_path):
    client, submitted = cluster
    keywords, shards, options, args = CASES[name]
    before = len(submitted.keys)
    seen = []
    ours = tavrin.dask.sweep(client, **keywords, shards=shards,
                             progress=lambda done, total: seen.append((done, total)))
    whole = tavrin.sweep(**keywords, progress=False)
    # Each shard ran as a task of its own, and the progress counted every run.
    assert sorted(k for k in submitted.keys[before:] if k.startswith("tavrin-shard-")) == sorted(
        k for k in submitted.keys[before:])
    assert len(submitted.keys) - before == shards
    runs = whole.means.shape[0] * whole.means.shape[1]
    assert len(seen) == shards and seen[-1] == (runs, runs)

    np.testing.assert_array_equal(ours.means, whole.means)
    assert ours.summary_csv() == whole.summary_csv()
    assert ours.reach_csv(0.7) == whole.reach_csv(0.7)
    assert ours.command == whole.command
    pd.testing.assert_frame_equal(ours.runs(), whole.runs())
    ours.write(tmp_path / "dask", **options)
    whole.write(tmp_path / "whole", **options)
    tool(*args, "--package", "cli", cwd=tmp_path)
    assert same_package(tmp_path / "dask", tmp_path / "cli")["front_end"].endswith(
        f"on Dask: merged from {shards} shard{'s' if shards > 1 else ''}")
    same_package(tmp_path / "whole", tmp_path / "cli")


def test_a_design_on_dask_merges_to_its_sweep_and_the_tools_package(cluster, tmp_path):
    client, _ = cluster
    design = pd.DataFrame({"percent": [0, 50, 90, 50], "population": [30, 60, 30, 90],
                           "fitness": ["value", "ones", "ones", "value"]})
    design.to_csv(tmp_path / "d.csv", index=False)
    ours = tavrin.dask.sweep(client, design, seeds="0:24", genes=16, shards=3, progress=False)
    whole = tavrin.sweep(design, seeds="0:24", genes=16, progress=False)
    np.testing.assert_array_equal(ours.means, whole.means)
    assert ours.summary_csv() == whole.summary_csv()
    assert ours.command == whole.command
    ours.write(tmp_path / "dask", reach=0.8)
    tool("--design", "d.csv", "--seeds", "0:24", "--genes", "16", "--reach", "0.8",
         "--package", "cli", cwd=tmp_path)
    same_package(tmp_path / "dask", tmp_path / "cli")


def refusal(*args):
    status, _, stderr = tool(*args, check=False)
    assert status == 2, stderr
    return stderr.strip().removeprefix("tavrin-sim: ").removesuffix(" (see --help)")


# Keywords (with shards) and tavrin-sim's arguments that it refuses the same way.
REFUSED = [
    (dict(percent=120, seeds="0:4", shards=2), ["--percent", "120", "--seeds", "0:4"]),
    (dict(percent=10, seeds="0:4", population="many", shards=2),
     ["--percent", "10", "--seeds", "0:4", "--population", "many"]),
    (dict(percent=10, seed=1.5, shards=2), ["--percent", "10", "--seed", "1.5"]),
    (dict(percent=10, seeds="0:4", shards=0),
     ["--percent", "10", "--seeds", "0:4", "--shard", "0/0", "--package", "p"]),
    (dict(percent=10, seeds="0:4", shards=2**20 + 1),
     ["--percent", "10", "--seeds", "0:4", "--shard", f"0/{2**20 + 1}", "--package", "p"]),
    # More shards than runs: refused, as the tool refuses it, rather than empty shards.
    (dict(percent=[10, 60], seeds="0:4", shards=11),
     ["--percent", "10,60", "--seeds", "0:4", "--shard", "0/11", "--package", "p"]),
]


@pytest.mark.parametrize("keywords,args", REFUSED, ids=[" ".join(a) for _, a in REFUSED])
def test_refusals_are_the_tools_and_come_before_any_task(keywords, args, cluster, tmp_path):
    client, submitted = cluster
    message = refusal(*args)
    before = len(submitted.keys)
    with pytest.raises(ValueError) as refused:
        tavrin.dask.sweep(client, **keywords, progress=False)
    assert str(refused.value) == message
    assert len(submitted.keys) == before


@pytest.mark.parametrize("shards", [1.5, True, "3", 2.0])
def test_shards_is_a_whole_number(shards, cluster):
    client, submitted = cluster
    before = len(submitted.keys)
    with pytest.raises(TypeError, match="shards must be a whole number of parts"):
        tavrin.dask.sweep(client, percent=10, seeds="0:4", shards=shards)
    assert len(submitted.keys) == before


def test_by_default_a_shard_for_each_of_the_clusters_threads(cluster):
    client, submitted = cluster
    before = len(submitted.keys)
    ours = tavrin.dask.sweep(client, percent=[10, 60], seeds="0:9", progress=False)
    assert len(submitted.keys) - before == WORKERS
    np.testing.assert_array_equal(ours.means,
                                  tavrin.sweep(percent=[10, 60], seeds="0:9", progress=False).means)
    # With fewer runs than threads, a shard a run.
    before = len(submitted.keys)
    tavrin.dask.sweep(client, percent=10, seed=4, progress=False)
    assert len(submitted.keys) - before == 1


# Long enough that a worker is caught in the middle of a shard: about a second a shard
# here on one thread.
LONG = dict(percent="0:99:2", seeds="0:599")


def kill_a_worker_mid_shard(client, running):
    """Waits until a worker runs one of the shards, then kills its process (SIGKILL, as the
    kernel's out-of-memory killer or a lost node would); the keys of the shards the worker
    held, the one it ran first."""

    def executing(dask_worker):
        held = [str(k) for k in dask_worker.state.tasks]
        return os.getpid(), [str(ts.key) for ts in dask_worker.state.executing], held

    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and running.is_alive():
        for pid, keys, held in client.run(executing).values():
            shard = [k for k in keys if k.startswith("tavrin-shard-")]
            if shard:
                os.kill(pid, signal.SIGKILL)
                return shard + [k for k in held if k.startswith("tavrin-shard-") and k != shard[0]]
        time.sleep(0.02)
    pytest.fail("no worker was seen running a shard")


def sweep_in_thread(client, **keywords):
    out = {}

    def work():
        try:
            out["sweep"] = tavrin.dask.sweep(client, **LONG, progress=False, **keywords)
        except BaseException as e:  # noqa: BLE001 - handed to the test
            out["error"] = e

    running = threading.Thread(target=work)
    running.start()
    return running, out


def test_a_worker_killed_mid_shard_is_retried_to_the_same_bytes(cluster, tmp_path):
    client, _ = cluster
    running, out = sweep_in_thread(client, shards=3)
    kill_a_worker_mid_shard(client, running)
    running.join(timeout=600)
    assert not running.is_alive()
    assert "error" not in out, out.get("error")
    whole = tavrin.sweep(**LONG, progress=False)
    np.testing.assert_array_equal(out["sweep"].means, whole.means)
    assert out["sweep"].summary_csv() == whole.summary_csv()
    out["sweep"].write(tmp_path / "dask")
    whole.write(tmp_path / "whole")
    same_package(tmp_path / "dask", tmp_path / "whole")
    # The nanny restarts the worker for the tests after.
    client.wait_for_workers(WORKERS, timeout=120)


def test_ctrl_c_on_the_client_cancels_the_shards():
    with local_cluster() as (cluster, client):
        def shards_on_scheduler():
            # list() copies the keys at once, as the scheduler's thread changes them.
            keys = list(cluster.scheduler.tasks)
            return [k for k in keys if str(k).startswith("tavrin-shard-")]

        def interrupt_once_a_shard_runs():
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and not shards_on_scheduler():
                time.sleep(0.01)
            os.kill(os.getpid(), signal.SIGINT)

        interrupter = threading.Thread(target=interrupt_once_a_shard_runs)
        interrupter.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                tavrin.dask.sweep(client, **LONG, shards=3, progress=False)
        finally:
            interrupter.join()
        # The scheduler forgets every shard: none is left to run.
        deadline = time.monotonic() + 60
        while shards_on_scheduler() and time.monotonic() < deadline:
            time.sleep(0.01)
        assert shards_on_scheduler() == []


def test_a_shard_dask_gives_up_on_is_named():
    with local_cluster(allowed_failures=0) as (_, client):
        running, out = sweep_in_thread(client, shards=3)
        killed = kill_a_worker_mid_shard(client, running)
        running.join(timeout=600)
        assert not running.is_alive()
    # Dask gives up on each shard the worker held, the one it ran and those waiting their
    # turn on it; the first to come back is named.
    parts = [k.removeprefix("tavrin-shard-").split("-")[0].replace("of", "/") for k in killed]
    error = out.get("error")
    assert isinstance(error, RuntimeError), out
    assert any(str(error).startswith(f"shard {part} failed on Dask: KilledWorker")
               for part in parts), (error, parts)


def test_tavrin_imports_without_distributed():
    # None in sys.modules makes an import of it fail, as where it is not installed.
    script = ("import sys; sys.modules['distributed'] = None; import tavrin, tavrin.dask; "
              "print(sorted(m for m in sys.modules if m.startswith(('distributed', 'dask'))))")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=os.environ, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "['distributed']\n"


# Shards as the workers return them, checked as merge checks a shard's folder.
WORDS = ["--percent", "0,50", "--seeds", "0:5", "--genes", "12", "--threads", "1"]


def shards_of(words, count):
    return [tavrin.dask._run_shard(words, None, f"{k}/{count}") for k in range(count)]


def test_a_workers_shard_is_the_tools_shard(tmp_path):
    descriptor, means, where = tavrin.dask._run_shard(WORDS, None, "1/3")
    assert where == "a process outside Dask's workers"
    tool(*WORDS, "--shard", "1/3", "--package", "cli", cwd=tmp_path)
    (tmp_path / "ours").mkdir()
    (tmp_path / "ours/datapackage.json").write_text(descriptor)
    name = json.loads(descriptor)["resources"][0]["path"]
    (tmp_path / "ours" / name).write_bytes(means)
    assert same_package(tmp_path / "ours", tmp_path / "cli")["front_end"].endswith(
        "on Dask: shard 1/3")


def flipped(data, at):
    return data[:at] + bytes([data[at] ^ 0x40]) + data[at + 1:]


def damaged(good, foreign):
    """Rows: what is given to merge for each shard, and what its refusal must say."""
    named = [(f"shard {k}/3 from w{k}", k, d, m) for k, (d, m, _) in enumerate(good)]
    other = [(f"shard {k}/3 from w{k}", k, d, m) for k, (d, m, _) in enumerate(foreign)]
    d1, m1 = named[1][2], named[1][3]
    return {
        "a flipped byte": (named[:1] + [(named[1][0], 1, d1, flipped(m1, len(m1) - 3))]
                           + named[2:], r"^'shard 1/3 from w1/[^']+\.npy' .*SHA-256"),
        "cut short": (named[:1] + [(named[1][0], 1, d1, m1[:-4])] + named[2:],
                      r"^'shard 1/3 from w1/[^']+\.npy' holds \d+ bytes"),
        "no descriptor": (named[:1] + [(named[1][0], 1, "{", m1)] + named[2:],
                          r"^'shard 1/3 from w1/datapackage.json' "),
        "another index": (named[:1] + [(named[1][0], 1, named[2][2], named[2][3])] + named[2:],
                          r"^'shard 1/3 from w1' holds shard 2/3, not shard 1/3$"),
        "one of another sweep": (named[:2] + other[2:], r"shard 2/3 in 'shard 2/3 from w2'.*"
                                 r"another sweep"),
        "all of another sweep": (other, r"^'shard 0/3 from w0' is of another sweep: "),
        "one missing": (named[:1] + named[2:], r"^shard 1/3 is missing$"),
    }


def test_damaged_and_foreign_shards_are_refused_naming_them():
    good = shards_of(WORDS, 3)
    foreign = shards_of(["--percent", "0,50", "--seeds", "0:5", "--genes", "13"], 3)
    rows = damaged(good, foreign)
    for name, (given, message) in rows.items():
        held = _tavrin.HeldSweep(WORDS)
        with pytest.raises(ValueError, match=message):
            held.merge(given, 3)
    # And the good ones make the sweep.
    held = _tavrin.HeldSweep(WORDS)
    held.merge([(f"shard {k}/3", k, d, m) for k, (d, m, _) in enumerate(good)], 3)
    whole = tavrin.sweep(percent=[0, 50], seeds="0:5", genes=12, threads=1, progress=False)
    np.testing.assert_array_equal(held.means, whole.means)
    assert held.summary_text() == whole.summary_csv()
