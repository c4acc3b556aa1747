"""The module's arrays and frames against tavrin-sim's CSV, for a table of options: the
summary and reach tables byte for byte and value for value, every run's means against the
tool's runs table, the conditions against the options."""
import io

import numpy as np
import pandas as pd
import pytest

import tavrin
from conftest import tool

# The module's keywords and the same sweep as tavrin-sim's arguments, written by hand.
CASES = {
    "percentages": (dict(percent=[0, 50], seeds=range(20)),
                    ["--percent", "0,50", "--seeds", "0:19"]),
    "crossed": (dict(percent=30, seeds="0:39", cut=[4, 12], mutation=(0, 2)),
                ["--percent", "30", "--seeds", "0:39", "--cut", "4,12", "--mutation", "0,2"]),
    "model": (dict(percent=np.array([10, 90]), seed=7, replicates=25, population=[30, 200],
                   genes=40, fitness="ones", crossover="uniform"),
              ["--percent", "10,90", "--seed", "7", "--replicates", "25", "--population",
               "30,200", "--genes", "40", "--fitness", "ones", "--crossover", "uniform"]),
    "words": (dict(percent=20, seeds=[3, 1, 2], fitness=["value", "ones"], sexual=[0, 100]),
              ["--percent", "20", "--seeds", "3,1,2", "--fitness", "value,ones", "--sexual",
               "0,100"]),
    "one run": (dict(percent=50, seed=9), ["--percent", "50", "--seed", "9"]),
    "generations": (dict(percent=[0, 99], seeds=[5, 3, 1], generations=[20, 45]),
                    ["--percent", "0,99", "--seeds", "5,3,1", "--generations", "20,45"]),
}


def read(data, **kw):
    return pd.read_csv(io.BytesIO(data), float_precision="round_trip", **kw)


@pytest.fixture(scope="module", params=list(CASES))
def case(request, tmp_path_factory):
    keywords, args = CASES[request.param]
    folder = tmp_path_factory.mktemp("tool")
    _, summary, _ = tool(*args, "--reach", "0.75", "--reach-out", str(folder / "reach.csv"),
                         "--runs", str(folder / "runs.csv"), "--threads", "3")
    return (tavrin.sweep(**keywords, progress=False), args, summary,
            (folder / "reach.csv").read_bytes(), (folder / "runs.csv").read_bytes())


def test_summary_is_the_tools(case):
    result, _, summary, _, _ = case
    assert result.summary_csv().encode() == summary
    pd.testing.assert_frame_equal(result.summary(), read(summary), check_exact=True)


def test_reach_is_the_tools(case):
    result, _, _, reach, _ = case
    assert result.reach_csv(0.75).encode() == reach
    pd.testing.assert_frame_equal(result.reach(0.75), read(reach), check_exact=True)


def test_runs_and_means_are_the_tools(case):
    result, _, _, _, runs = case
    expected = read(runs, dtype={"mean_fitness": np.float32})
    pd.testing.assert_frame_equal(result.runs(), expected, check_exact=True)
    # The array: condition by condition, seed by seed, each condition's generations, then NaN.
    c, s, g = result.means.shape
    assert result.means.dtype == np.float32 and c * s == len(result.conditions) * len(result.seeds)
    rows = iter(expected.itertuples(index=False))
    for i, generations in enumerate(result.conditions["generations"]):
        for k in range(s):
            series = [next(rows).mean_fitness for _ in range(generations)]
            np.testing.assert_array_equal(result.means[i, k, :generations], series)
            assert np.isnan(result.means[i, k, generations:]).all()


def test_conditions_are_the_options(case):
    result, args, _, _, _ = case
    conditions = result.conditions
    given = dict(zip(args[::2], args[1::2]))
    percents = [int(p) for p in given["--percent"].split(",")]
    assert list(dict.fromkeys(conditions["percent"])) == percents
    for column in ("population", "genes", "fitness", "crossover", "cut", "mutation"):
        if f"--{column}" in given:
            words = given[f"--{column}"].split(",")
            assert {str(v) for v in conditions[column]} == set(words)
    if "--cut" not in given:
        assert list(conditions["cut"]) == [3 + p // 5 for p in conditions["percent"]]


def test_means_are_the_sweeps_own_memory():
    result = tavrin.sweep(percent=[0, 40], seeds="0:9", progress=False)
    first, second = result.means, result.means
    assert first.ctypes.data == second.ctypes.data and not first.flags.owndata
    assert not first.flags.writeable
    with pytest.raises(ValueError):
        first[0, 0, 0] = 1


def test_run_is_one_runs_series():
    _, out, _ = tool("--percent", "35", "--seed", "123", "--cut", "9", "--genes", "30")
    series = tavrin.run(35, 123, cut=9, genes=30)
    assert series.dtype == np.float32 and series.shape == (70,)
    np.testing.assert_array_equal(series, read(out, dtype={"mean_fitness": np.float32})
                                  ["mean_fitness"].to_numpy())


def test_outcomes_name_the_runs_results():
    got = tavrin.outcomes(percent=60, seed=4, population=50, reach=0.7)
    series = tavrin.run(60, 4, population=50)
    np.testing.assert_array_equal(got["series"], series)
    assert got["mean_fitness"] == float(series[-1])
    assert got["first_reach"] == int(np.argmax(series >= np.float32(0.7)))
    assert np.isnan(tavrin.outcomes(percent=60, seed=4, population=50)["first_reach"])
    with pytest.raises(TypeError):
        tavrin.outcomes(60, 4)  # keyword-only, as workflow tools call it
