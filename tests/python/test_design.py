"""Designs: a design with a grid's conditions gives the grid's bytes, from the tool and from
the module; the module's design is the tool's --design, its package included; refusals are
the tool's."""
import itertools
import json
import os

import numpy as np
import pandas as pd
import pytest

import tavrin
from conftest import tool

GRID = dict(percent=[0, 50], cut=[4, 12], population=[30, 60], fitness=["value", "ones"])
ROWS = list(itertools.product(*GRID.values()))


def design():
    return pd.DataFrame(ROWS, columns=list(GRID))


def test_a_design_gives_its_grids_bytes(tmp_path):
    args = ["--seeds", "0:24", "--reach", "0.7", "--genes", "16"]
    _, grid, _ = tool("--percent", "0,50", "--cut", "4,12", "--population", "30,60",
                      "--fitness", "value,ones", *args)
    design().to_csv(tmp_path / "d.csv", index=False)
    _, from_file, _ = tool("--design", str(tmp_path / "d.csv"), *args)
    assert from_file == grid
    ours = tavrin.sweep(design(), seeds="0:24", genes=16, progress=False)
    theirs = tavrin.sweep(**GRID, seeds="0:24", genes=16, progress=False)
    reach = grid.decode().split("\n\n")[1]
    assert ours.summary_csv() + "\n" + ours.reach_csv(0.7) == grid.decode()
    assert ours.reach_csv(0.7) == reach
    np.testing.assert_array_equal(ours.means, theirs.means)
    pd.testing.assert_frame_equal(ours.runs(), theirs.runs())


def test_a_design_in_another_order_is_another_sweep():
    rows = design().iloc[::-1].reset_index(drop=True)
    backwards = tavrin.sweep(rows.assign(seeds="0:4"), progress=False)
    forwards = tavrin.sweep(design().assign(seeds="0:4"), progress=False)
    np.testing.assert_array_equal(backwards.means, forwards.means[::-1])
    assert list(backwards.conditions["percent"]) == [r[0] for r in ROWS[::-1]]


def test_the_modules_design_package_is_the_tools(tmp_path):
    frame = pd.DataFrame({"percent": [10, 60, 90], "mutation": [0, 2, 1],
                          "seeds": ["0:9"] * 3})
    result = tavrin.sweep(frame, genes=12, progress=False)
    result.write(tmp_path / "py", reach=0.6, runs=True)
    frame.to_csv(tmp_path / "d.csv", index=False)
    tool("--design", "d.csv", "--genes", "12", "--reach", "0.6", "--runs", "r.csv",
         "--package", "pkg", cwd=tmp_path)
    names = sorted(os.listdir(tmp_path / "pkg"))
    assert names == sorted(os.listdir(tmp_path / "py"))
    assert any(n.startswith("tavrin-design-") for n in names)
    for name in names:
        if name != "datapackage.json":
            assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "pkg" / name).read_bytes()
    ours = json.loads((tmp_path / "py/datapackage.json").read_text())
    theirs = json.loads((tmp_path / "pkg/datapackage.json").read_text())
    ours.pop("provenance"), theirs.pop("provenance")
    assert ours == theirs
    # The command names the package's own table: run where it is, it makes the same files.
    command = ours["tavrin"]["command"].split()
    assert command[1] == "--design" and command[2] in names
    _, again, _ = tool(*command[1:-2], cwd=tmp_path / "pkg")
    summary = [n for n in names if n.startswith("tavrin-summary-")][0]
    assert again.decode().split("\n\n")[0] == (tmp_path / "pkg" / summary).read_text()


CASES = [
    (pd.DataFrame({"percent": [5, 5]}), {"seed": 1}),
    (pd.DataFrame({"percent": [120]}), {"seed": 1}),
    (pd.DataFrame({"cut": [3]}), {"seed": 1}),
    (pd.DataFrame({"percent": [10], "label": ["a"]}), {"seed": 1}),
    (pd.DataFrame({"percent": [10], "population": [10.5]}), {"seed": 1}),
    (pd.DataFrame({"percent": [10], "cut": [4]}), {"seed": 1, "cut": 5}),
    (pd.DataFrame({"percent": [10]}), {"seed": 1, "genes": [4, 5]}),
    (pd.DataFrame({"percent": [10], "seeds": ["0:3"]}), {"seed": 1}),
    (pd.DataFrame({"percent": [10, 20], "seeds": ["0:3", "0:4"]}), {}),
    (pd.DataFrame({"percent": [10]}), {"seed": 1, "percent": 20}),
]


@pytest.mark.parametrize("frame,options", CASES)
def test_refusals_are_the_tools(frame, options, tmp_path):
    frame.to_csv(tmp_path / "d.csv", index=False)
    args = []
    for key, value in options.items():
        args += [f"--{key}", ",".join(map(str, value)) if isinstance(value, list) else str(value)]
    status, _, stderr = tool("--design", str(tmp_path / "d.csv"), *args, check=False)
    assert status == 2, stderr
    message = stderr.strip().removeprefix("tavrin-sim: ").removesuffix(" (see --help)")
    with pytest.raises(ValueError) as refused:
        tavrin.sweep(frame, **options, progress=False)
    assert str(refused.value) == message


def test_evaluate_is_a_design_of_its_rows():
    X = np.array([[10.2, 40.4, 0.1], [60.0, 79.6, 0.9], [9.8, 39.9, 0.4], [35.0, 120.0, 1.2]])
    names = ["percent", "population", "fitness"]
    seeds = range(30)
    got = tavrin.evaluate(X, names, seeds=seeds, reach=0.8, genes=20)
    assert got.shape == (4, len(tavrin.EVALUATE_OUTCOMES))
    np.testing.assert_array_equal(got[0], got[2])  # the same condition once rounded
    for row, (percent, population, fitness) in zip(got, [(10, 40, "value"), (60, 80, "ones"),
                                                         (10, 40, "value"), (35, 120, "ones")]):
        one = tavrin.sweep(percent=percent, population=population, fitness=fitness, genes=20,
                           seeds=seeds, progress=False)
        summary = one.summary()
        assert row[0] == pytest.approx(summary["mean"].iloc[-1], rel=1e-7)
        reach = one.reach(0.8)
        if reach["reached"][0]:
            assert row[1] == reach["first_median"][0]
        else:
            assert np.isnan(row[1])
    assert np.isnan(tavrin.evaluate(X[:1], names, seeds=seeds)[0, 1])
    with pytest.raises(ValueError, match="not 'seed'"):
        tavrin.evaluate(X[:, :1], ["seed"], seeds=seeds)
