"""Tavrin's selection experiments from Python.

The same sweeps as the command line ``tavrin-sim``, over the same library: the options are
the command line's (``percent``, ``seeds``, ``cut``, ``population``, ...), take the same
values (a number, a LIST such as ``"0:99:5"``, a list or a range) and are refused with the
command line's message as a ``ValueError``.

- ``run(percent, seed, **model)``: one experiment, a numpy float32 array of its means.
- ``sweep(**options)``: every condition with every seed; a ``Sweep`` with ``.means``
  (conditions x seeds x generations), ``.conditions``, ``.summary()``, ``.reach(x)``,
  ``.runs()`` and ``.write(folder)``.
- ``outcomes(seed=..., **options)``: one run's named outcomes, as workflow tools call a model.
- ``evaluate(X, names, seeds=..., **fixed)``: one row of outcomes per row of X, as SALib calls
  a vectorised model.
- ``tavrin.dask.sweep(client, **options)``: the same sweep as shards on a Dask cluster, merged
  into the same ``Sweep``.

Experiments run in C++ with the GIL released; Ctrl+C stops a sweep, or a write, within a
moment.
"""

from __future__ import annotations

import inspect
import io
import json
import numbers
import os
import sys
import time
import warnings

import numpy as np

from . import _tavrin

__version__ = _tavrin.version
__all__ = ["run", "sweep", "outcomes", "evaluate", "Sweep", "OPTIONS", "OUTCOMES",
           "EVALUATE_OUTCOMES"]

_TABLE = json.loads(_tavrin.option_table())["options"]


def _keyword(option_name):
    return option_name[2:].replace("-", "_")


# The options a sweep takes as keywords: the table's less its files, flags, --reach (a
# threshold of .reach() and .write()), --threads (a keyword of its own) and --shard (the
# command line's split of a sweep over processes; in Python, tavrin.sweep runs it whole).
_NOT_KEYWORDS = {"--design", "--runs", "--plot", "--plot-end", "--reach", "--reach-out", "--package",
                 "--shard", "--threads", "--quiet", "--version", "--help"}
OPTIONS = {_keyword(o["name"]): o for o in _TABLE if o["name"] not in _NOT_KEYWORDS}
"""The sweep's options by keyword, as the option table gives them (kind, range, default, help)."""
_BY_KEYWORD = {_keyword(o["name"]): o for o in _TABLE}
_SEED_OPTIONS = ("seed", "seeds", "replicates")
_MODEL = [k for k in OPTIONS if k not in ("percent",) + _SEED_OPTIONS]

OUTCOMES = ("mean_fitness", "first_reach", "series")
"""The names outcomes() gives: the last generation's mean, the generation that first reaches
the threshold (NaN for none or without one), and every generation's mean."""


def _item(value):
    if isinstance(value, str):
        return value
    if isinstance(value, (bool, np.bool_)):
        return str(value)
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        f = float(value)
        return str(int(f)) if f.is_integer() and abs(f) < 2**53 else repr(f)
    return str(value)


def _text(value):
    """A keyword's value as the command line writes it."""
    if isinstance(value, str):
        return value
    if isinstance(value, range):
        if len(value) > 2 and value.step > 0:
            step = "" if value.step == 1 else f":{value.step}"
            return f"{value.start}:{value[-1]}{step}"
        return ",".join(str(v) for v in value)
    if isinstance(value, np.ndarray) and value.ndim == 0:
        return _item(value.item())
    if hasattr(value, "__iter__"):
        return ",".join(_item(v) for v in value)
    return _item(value)


def _fraction(value):
    return value if isinstance(value, str) else repr(float(value)) if isinstance(
        value, numbers.Real) and not isinstance(value, bool) else str(value)


# Values that are no number, word or list of them, though they iterate: bytes would give
# their byte values, a set or a dict an order of its own.
_NOT_VALUES = (bytes, bytearray, memoryview, set, frozenset, dict)


def _check_type(caller, key, value):
    items = value if isinstance(value, (list, tuple)) else [value]
    for item in items:
        if isinstance(item, _NOT_VALUES):
            raise TypeError(f"{caller}() takes {key} as a number, a word, a LIST string or a "
                            f"list of them, not {type(item).__name__}")


def _words(caller, options, threads=None, seeded=True):
    """The command line's words for keywords; TypeError for a keyword that is no option or a
    value of no type an option takes."""
    words = []
    for key, value in options.items():
        if key not in OPTIONS:
            raise TypeError(f"{caller}() got an unexpected keyword argument '{key}'")
        if value is not None:
            _check_type(caller, key, value)
            words += [OPTIONS[key]["name"], _text(value)]
    if threads is not None:
        _check_type(caller, "threads", threads)
        words += ["--threads", _item(threads)]
    if seeded and not any(options.get(k) is not None for k in _SEED_OPTIONS):
        # As tavrin-sim does: the low 16 bits of a millisecond clock, said so.
        seed = int(time.monotonic() * 1000) & 0xFFFF
        warnings.warn(f"no seed given; seeded from the clock with {seed} (seed={seed} "
                      "repeats this run)", stacklevel=3)
        words += ["--seed", str(seed)]
    return words


def _in_notebook():
    shell = sys.modules.get("IPython")
    try:
        return shell is not None and "IPKernelApp" in shell.get_ipython().config
    except Exception:
        return False


class _Bar:
    """A tqdm bar driven by the sweep's progress calls."""

    def __init__(self):
        # The notebook's widget needs ipywidgets; without it, the text bar (tqdm.auto would
        # fall back to it too, with a warning each session).
        try:
            import ipywidgets  # noqa: F401
            from tqdm.auto import tqdm
        except ImportError:
            from tqdm.std import tqdm
        self._tqdm, self._bar = tqdm, None

    def __call__(self, done, total):
        if self._bar is None:
            self._bar = self._tqdm(total=total, unit="runs", unit_scale=True)
        self._bar.update(done - self._bar.n)

    def close(self):
        if self._bar is not None:
            self._bar.close()


def _progress_of(progress):
    """The callback for progress=...: None shows a tqdm bar in a notebook or on a terminal
    where tqdm is installed, False nothing, True a tqdm bar, a callable gets (done, total)."""
    if progress is False:
        return None
    if progress is None:
        try:
            import tqdm  # noqa: F401
        except ImportError:
            return None
        if not (_in_notebook() or sys.stderr.isatty()):
            return None
        return _Bar()
    if progress is True:
        return _Bar()
    if not callable(progress):
        raise TypeError("progress must be None, True, False or a callable(done, total)")
    return progress


def _run_held(held, progress):
    callback = _progress_of(progress)
    try:
        held.run(callback)
    finally:
        if isinstance(callback, _Bar):
            callback.close()
    return held


def _front_end():
    return f"Python {sys.version.split()[0]}, tavrin module {__version__}"


def _read_csv(text):
    import pandas as pd
    # round_trip: each number as the nearest double to its digits, as Python's float() reads.
    return pd.read_csv(io.StringIO(text), float_precision="round_trip")


class Sweep:
    """Every run of a sweep and its tables, as tavrin-sim writes them.

    means: numpy float32 array, conditions x seeds x generations (the longest; NaN past a
        shorter condition's), read-only and shared with the sweep, not copied.
    conditions: pandas DataFrame, one row per condition: percent and every model setting.
    seeds: the seeds every condition ran, in order.
    command: the tavrin-sim command line that makes the same files.
    """

    def __init__(self, held, front_end=None):
        self._held = held
        # What made it, for the provenance of write()'s descriptor.
        self._front_end = front_end or _front_end()
        self.means = held.means
        self.seeds = np.asarray(held.seeds(), dtype=np.uint16)
        self._conditions = None

    @property
    def conditions(self):
        if self._conditions is None:
            import pandas as pd
            self._conditions = pd.DataFrame(self._held.conditions())
        return self._conditions

    @property
    def command(self):
        return self._held.command(None)

    def __repr__(self):
        c, s, g = self.means.shape
        return f"<tavrin.Sweep: {c} conditions x {s} seeds x {g} generations>"

    def summary(self):
        """The summary as a DataFrame: tavrin-sim's CSV, one row per condition and generation
        (percent[, settings], generation, runs, mean, sd, ci95_low, ci95_high, p05, median,
        p95, min, max); for a single run its series (generation, mean_fitness)."""
        return _read_csv(self._held.summary_text())

    def summary_csv(self):
        """The summary's CSV text, byte for byte tavrin-sim's."""
        return self._held.summary_text()

    def _threshold(self, threshold):
        text = _fraction(threshold)
        _tavrin.check(list(self._held.words()) + ["--reach", text])
        return float(text)

    def reach_csv(self, threshold):
        """The reach table's CSV text at a threshold, as tavrin-sim --reach writes it."""
        return self._held.reach_text(self._threshold(threshold))

    def reach(self, threshold):
        """How fast each condition reaches a mean fitness: per condition the runs, how many
        reach the threshold in some generation, their share and the quartiles of the first
        generation that does (tavrin-sim's --reach table)."""
        return _read_csv(self.reach_csv(threshold))

    def first_reach(self, threshold):
        """conditions x seeds: the first generation whose mean reaches the threshold, NaN for
        none."""
        return self._held.first_reaching(self._threshold(threshold))

    def runs(self):
        """Every run's series in long form, as tavrin-sim --runs writes it: percent[, settings],
        seed, generation, mean_fitness (float32, the model's own values)."""
        import pandas as pd
        generations = np.asarray(self._held.generations(), dtype=np.int64)
        seeds = self.seeds.astype(np.int64)
        c, s, longest = self.means.shape
        if c == 0:
            index = np.zeros(0, dtype=np.int64)
        else:
            index = np.repeat(np.arange(c), s * generations)
        if c and (generations == longest).all():
            seed = np.tile(np.repeat(seeds, longest), c)
            generation = np.tile(np.arange(longest), c * s)
            mean = self.means.reshape(-1)
        else:
            seed = np.concatenate([np.repeat(seeds, g) for g in generations] or [seeds[:0]])
            generation = np.concatenate([np.tile(np.arange(g), s) for g in generations]
                                        or [seeds[:0]])
            mean = np.concatenate([self.means[i, :, :g].reshape(-1)
                                   for i, g in enumerate(generations)] or [self.means[:0, 0, 0]])
        frame = {"percent": self.conditions["percent"].to_numpy(np.int64)[index]}
        for column in self._held.key_columns():
            values = self.conditions[column].to_numpy()
            frame[column] = values[index]
        frame["seed"] = seed
        frame["generation"] = generation
        frame["mean_fitness"] = np.asarray(mean, dtype=np.float32)
        return pd.DataFrame(frame)

    def write(self, folder, reach=None, runs=False):
        """Writes the files of tavrin-sim --package into folder, which must not exist or be
        empty: the summary, the reach table (with reach) and the runs table (with runs) as
        CSV, both pictures as SVG and PNG, and datapackage.json describing them, whose
        command is the tavrin-sim command that makes the same files. The folder appears
        whole or not at all. Returns the folder."""
        folder = os.fspath(folder)
        threshold = None if reach is None else self._threshold(reach)
        self._held.write(folder, threshold, bool(runs), self._front_end)
        return folder


def _design_text(design):
    """A design's table as CSV text, for the reader tavrin-sim --design uses."""
    import pandas as pd
    frame = pd.DataFrame(design).copy()
    for column in frame.columns:
        values = frame[column]
        if column == "seeds":
            frame[column] = values.map(_text)
        elif values.dtype.kind == "f" and np.isfinite(values).all() and (values % 1 == 0).all():
            # Whole numbers that came as floats (a sampler's, or pandas' own) are whole.
            frame[column] = values.astype(np.int64)
    return frame.to_csv(index=False, lineterminator="\n")


def _design_words(caller, design, options, threads):
    import pandas as pd
    columns = pd.DataFrame(design).columns
    words = _words(caller, options, threads, seeded="seeds" not in columns)
    return words + ["--design", "design.csv"]


def sweep(design=None, *, threads=None, progress=None, **options):
    """Runs every condition with every seed and returns a Sweep.

    Options as tavrin-sim's (see tavrin.OPTIONS): percent is required; seed, seeds or
    replicates say which seeds (without them the seed comes from the clock, with a warning);
    cut, mutation, sexual, population, genes, generations, fitness and crossover may each
    take one value or several, and every combination of the values given runs. A value is a
    number, a word, a LIST string ("0:99:5", "value,ones"), or a list, tuple, range or array.

    design: a pandas DataFrame (or what makes one) whose rows are the conditions instead, as
    tavrin-sim --design reads a CSV table: columns percent and any of the model's settings,
    one value a cell, and seeds (a LIST, the same in every row); the options given beside it
    take one value each and hold for every row. Every table carries the design's columns.

    threads: the threads to run on, all cores by default. progress: None shows a tqdm bar in
    a notebook or on a terminal where tqdm is installed; False nothing; True a tqdm bar; a
    callable is called as progress(done, total) about ten times a second.
    Raises ValueError with tavrin-sim's message for a value it refuses.
    """
    if design is None:
        return Sweep(_run_held(_tavrin.HeldSweep(_words("sweep", options, threads)), progress))
    held = _tavrin.HeldSweep(_design_words("sweep", design, options, threads),
                             _design_text(design))
    return Sweep(_run_held(held, progress))


def run(percent, seed, **model):
    """One experiment: a numpy float32 array of the mean fitness of each generation.

    The model's options as tavrin.sweep takes them, one value each.
    """
    held = _tavrin.HeldSweep(_words("run", dict(percent=percent, seed=seed, **model)))
    means = held.means
    if means.shape[0] != 1:
        raise ValueError(f"run() runs one experiment: give one value of each option, not "
                         f"{means.shape[0]} conditions (sweep() runs several)")
    held.run(None)
    return held.means[0, 0]


def outcomes(*, seed, reach=None, **options):
    """One run's outcomes by name, keyword-only, as the EMA workbench's Model(function=...)
    and ReplicatorModel call a model and as Dask's submit maps one: mean_fitness (the last
    generation's mean), first_reach (the first generation whose mean reaches reach, NaN for
    none or without reach) and series (every generation's mean, float32)."""
    if any(options.get(k) is not None for k in ("seeds", "replicates")):
        raise TypeError("outcomes() runs one seed: give seed=, not seeds or replicates")
    held = _tavrin.HeldSweep(_words("outcomes", dict(seed=seed, **options)))
    if held.means.shape[0] != 1:
        raise ValueError(f"outcomes() runs one experiment: give one value of each option, not "
                         f"{held.means.shape[0]} conditions")
    threshold = None
    if reach is not None:
        text = _fraction(reach)
        _tavrin.check(list(held.words()) + ["--reach", text])
        threshold = float(text)
    held.run(None)
    series = held.means[0, 0]
    first = np.nan if threshold is None else float(held.first_reaching(threshold)[0, 0])
    return {"mean_fitness": float(series[-1]), "first_reach": first, "series": series}


EVALUATE_OUTCOMES = ("mean_fitness", "first_reach")
"""The columns of evaluate()'s result."""


def evaluate(X, names, *, seeds, reach=None, threads=None, progress=False, **fixed):
    """Outcomes of many conditions, one row per row of X, as SALib's ProblemSpec.evaluate
    calls a vectorised model (sp.evaluate(tavrin.evaluate, names, seeds=...)).

    X: samples x len(names); column j holds values of the option names[j] (percent or a
    model's setting), rounded to whole numbers, fitness and crossover by the index of their
    word. fixed: the options every row shares (one value each). Each row runs with every
    seed, as one design, in C++ with the GIL released; rows that round to the same
    condition run once. The result is rows x 2 (EVALUATE_OUTCOMES): the mean over the seeds
    of the last generation's mean, and the median over the seeds that reach `reach` of the
    first generation that does (NaN without reach, or when none does).
    """
    names = list(names)
    X = np.asarray(X, dtype=float)
    if X.ndim == 1:
        X = X[:, None]
    if X.ndim != 2 or X.shape[1] != len(names):
        raise ValueError(f"X has {X.shape[-1] if X.ndim else 0} columns for {len(names)} names")
    for name in names:
        if name not in ("percent",) + tuple(_MODEL):
            raise ValueError(f"evaluate() varies percent and the model's settings, not {name!r}")
    rounded = np.rint(X).astype(np.int64)
    rows, inverse = np.unique(rounded, axis=0, return_inverse=True)
    frame = {}
    if "percent" not in names:
        if fixed.get("percent") is None:
            raise ValueError("--percent is required: give it in names or as percent=")
        frame["percent"] = [_text(fixed.pop("percent"))] * len(rows)
    for j, name in enumerate(names):
        words = OPTIONS[name].get("values")
        frame[name] = ([words[v] if 0 <= v < len(words) else str(v) for v in rows[:, j]]
                       if words else rows[:, j])
    options = dict(fixed, seeds=seeds)
    held = _tavrin.HeldSweep(_design_words("evaluate", frame, options, threads),
                             _design_text(frame))
    if reach is not None:
        text = _fraction(reach)
        _tavrin.check(list(held.words()) + ["--reach", text])
    held = _run_held(held, progress)
    means = held.means
    last = np.asarray(held.generations()) - 1
    out = np.full((len(rows), 2), np.nan)
    out[:, 0] = means[np.arange(len(rows)), :, last].astype(np.float64).mean(axis=1)
    if reach is not None:
        firsts = held.first_reaching(float(text))
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)  # a row none of whose runs reach
            out[:, 1] = np.nanmedian(firsts, axis=1)
    return out[inverse.reshape(-1)]


def _signature(params_before, options, params_after):
    params = list(params_before)
    for key in options:
        params.append(inspect.Parameter(key, inspect.Parameter.KEYWORD_ONLY, default=None))
    params += params_after
    return inspect.Signature(params)


_K = inspect.Parameter.KEYWORD_ONLY
sweep.__signature__ = _signature([
    inspect.Parameter("design", inspect.Parameter.POSITIONAL_OR_KEYWORD, default=None)], OPTIONS, [
    inspect.Parameter("threads", _K, default=None), inspect.Parameter("progress", _K, default=None)])
run.__signature__ = _signature([
    inspect.Parameter("percent", inspect.Parameter.POSITIONAL_OR_KEYWORD),
    inspect.Parameter("seed", inspect.Parameter.POSITIONAL_OR_KEYWORD)], _MODEL, [])
outcomes.__signature__ = _signature([inspect.Parameter("seed", _K)],
                                    ["percent"] + _MODEL + ["reach"], [])


def _options_help():
    lines = ["", "Options (tavrin-sim's, by keyword):"]
    for key, o in OPTIONS.items():
        if "low" in o:
            values = f"{o['low']}..{o['high']}"
        elif "values" in o:
            values = " | ".join(o["values"])
        else:
            values = ""
        lines.append(f"  {key} ({o['kind']}{', ' + values if values else ''}; default: "
                     f"{o['default']})")
        lines += ["      " + h for h in o["help"].split("\n")]
    return "\n".join(lines)


for _f in (sweep, run, outcomes):
    _f.__doc__ = inspect.cleandoc(_f.__doc__) + "\n" + _options_help()
