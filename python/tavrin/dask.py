"""Tavrin's sweeps on a Dask cluster.

``tavrin.dask.sweep(client, ...)`` splits a sweep into shards, the parts tavrin-sim's
``--shard K/N`` runs, runs each as a task on the workers of a ``distributed.Client``, and
merges their packages on the client as ``tavrin-sim merge`` does: the result is the
``Sweep`` that ``tavrin.sweep`` of the same arguments returns, byte for byte in its tables
and files. Workers need the tavrin module, not a shared file system: a shard comes back
to the client as its package's bytes.

``distributed`` is imported when a sweep is run, so ``import tavrin`` works without it.
"""

from __future__ import annotations

import inspect
import numbers
import os
import tempfile
import uuid

from . import _tavrin
from . import (OPTIONS, Sweep, _Bar, _design_text, _design_words, _front_end, _options_help,
               _progress_of, _signature, _words)

__all__ = ["sweep"]


def _on_dask(what):
    return f"{_front_end()}, on Dask: {what}"


def _run_shard(words, design, part):
    """A task: shard `part` ("K/N") of the sweep run on this worker's process into a
    temporary folder, as tavrin-sim --shard writes it; returned as the package's bytes,
    (descriptor text, means bytes, the worker's address), the folder removed."""
    # In the worker's own folder, which Dask clears of what a killed worker left.
    try:
        from distributed import get_worker
        worker = get_worker()
        where, under = worker.address, worker.local_directory
    except (ImportError, ValueError):
        where, under = "a process outside Dask's workers", None
    with tempfile.TemporaryDirectory(prefix="tavrin-shard-", dir=under) as scratch:
        folder = os.path.join(scratch, "shard")
        means = _tavrin.run_shard(words, design, part, folder, _on_dask(f"shard {part}"))
        with open(os.path.join(folder, "datapackage.json"), encoding="utf-8") as f:
            descriptor = f.read()
        with open(os.path.join(folder, means), "rb") as f:
            data = f.read()
    return descriptor, data, where


def _shard_count(shards, client, runs):
    if shards is None:
        # One shard for each of the cluster's threads, as many as there are runs at most.
        threads = sum(client.nthreads().values())
        if threads < 1:
            raise ValueError("the Dask cluster has no workers to run the shards on")
        return max(1, min(threads, runs))
    if isinstance(shards, (bool, float)) or not isinstance(shards, numbers.Integral):
        raise TypeError(f"shards must be a whole number of parts, not {shards!r}")
    _tavrin.check_shards(f"0/{int(shards)}")
    return int(shards)


def sweep(client, design=None, *, shards=None, threads=None, progress=None, **options):
    """Runs a sweep as shards on a Dask cluster and returns the Sweep tavrin.sweep returns
    for the same arguments: the same means, summary, reach and runs tables, and write()
    files.

    client: a distributed.Client. design and options: as tavrin.sweep takes them; they are
    checked on the client, with tavrin-sim's message, before anything is submitted.

    shards: the number of parts (1 to 1,048,576, at most the sweep's runs: conditions x
    seeds); by default one for each thread of the cluster's workers, or one a run when there
    are fewer runs. Part K holds the same runs as tavrin-sim --shard K/N, so the result does
    not depend on the count.

    threads: the threads each shard runs on in its worker, one by default: a worker runs as
    many shards at once as it has threads, so each of them runs one.

    progress: as tavrin.sweep's, counting the runs of the shards that have come back.

    Each shard comes back as its package (descriptor and .npy means) and is checked as
    tavrin-sim merge checks a shard's folder. A task that fails, a worker lost more often
    than Dask retries a task, or a shard that is damaged or of another sweep raises an error
    naming the shard; the tasks still running are then cancelled.
    """
    if design is None:
        words = _words("sweep", options, threads)
        design_text = None
    else:
        words = _design_words("sweep", design, options, threads)
        design_text = _design_text(design)
    held = _tavrin.HeldSweep(words, design_text)
    count = _shard_count(shards, client, held.means.shape[0] * held.means.shape[1])
    why = held.why_not_shards(count)
    if why:
        raise ValueError(why)
    task_words = list(held.words())
    if threads is None:
        task_words += ["--threads", "1"]

    callback = _progress_of(progress)
    total = held.means.shape[0] * held.means.shape[1]
    token = uuid.uuid4().hex[:12]
    parts = [f"{k}/{count}" for k in range(count)]
    futures = client.map(_run_shard, [task_words] * count, [design_text] * count, parts,
                         key=[f"tavrin-shard-{k}of{count}-{token}" for k in range(count)],
                         pure=False)
    index = {f.key: k for k, f in enumerate(futures)}
    try:
        from distributed import as_completed
        results = [None] * count
        done = 0
        for future in as_completed(futures):
            k = index[future.key]
            if future.status == "cancelled":
                raise RuntimeError(f"shard {parts[k]} was cancelled on Dask")
            if future.status != "finished":
                error = future.exception()
                raise RuntimeError(f"shard {parts[k]} failed on Dask: "
                                   f"{type(error).__name__}: {error}") from error
            results[k] = future.result()
            future.release()
            done += _tavrin.shard_runs(total, parts[k])[1]
            if callback is not None:
                callback(done, total)
    finally:
        client.cancel([f for f in futures if not f.done()])
        if isinstance(callback, _Bar):
            callback.close()

    given = [(f"shard {parts[k]} from {where}", k, descriptor, data)
             for k, (descriptor, data, where) in enumerate(results)]
    del results
    held.merge(given, count)
    return Sweep(held, _on_dask(f"merged from {count} shard{'s' if count != 1 else ''}"))


_K = inspect.Parameter.KEYWORD_ONLY
sweep.__signature__ = _signature([
    inspect.Parameter("client", inspect.Parameter.POSITIONAL_OR_KEYWORD),
    inspect.Parameter("design", inspect.Parameter.POSITIONAL_OR_KEYWORD, default=None)], OPTIONS, [
    inspect.Parameter("shards", _K, default=None), inspect.Parameter("threads", _K, default=None),
    inspect.Parameter("progress", _K, default=None)])
sweep.__doc__ = inspect.cleandoc(sweep.__doc__) + "\n" + _options_help()
