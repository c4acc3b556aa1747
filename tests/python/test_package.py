"""write() against tavrin-sim --package: the same files byte for byte, and the same
descriptor but for its provenance (how and where it was made)."""
import json
import os

import pytest

import tavrin
from conftest import tool

# The module's sweep and write(), and tavrin-sim's arguments for the same package.
CASES = {
    "percentages": (dict(percent="0:90:30", seeds=range(50)), dict(reach=0.8, runs=True),
                    ["--percent", "0,30,60,90", "--seeds", "0:49", "--reach", "0.8", "--runs",
                     "runs.csv", "--threads", "2"]),
    "model": (dict(percent=[20, 70], seed=3, replicates=12, population=[40, 80], genes=12,
                   fitness="ones", mutation=1), dict(reach=0.6),
              ["--percent", "20,70", "--seeds", "3:14", "--population", "40,80", "--genes", "12",
               "--fitness", "ones", "--mutation", "1", "--reach", "0.6"]),
    "no reach": (dict(percent=50, seeds="0:9", cut=[3, 9], crossover="uniform"), dict(),
                 ["--percent", "50", "--seeds", "0,1,2,3,4,5,6,7,8,9", "--cut", "3,9",
                  "--crossover", "uniform"]),
    "one run": (dict(percent=50, seed=9), dict(runs=True),
                ["--percent", "50", "--seed", "9", "--runs", "runs.csv"]),
}


@pytest.mark.parametrize("name", list(CASES))
def test_write_is_the_tools_package(name, tmp_path):
    keywords, options, args = CASES[name]
    result = tavrin.sweep(**keywords, progress=False)
    assert result.write(tmp_path / "py", **options) == str(tmp_path / "py")
    tool(*args, "--package", "pkg", cwd=tmp_path)

    made, expected = tmp_path / "py", tmp_path / "pkg"
    assert sorted(os.listdir(made)) == sorted(os.listdir(expected))
    assert len(os.listdir(made)) >= 6
    for file in os.listdir(expected):
        if file != "datapackage.json":
            assert (made / file).read_bytes() == (expected / file).read_bytes(), file
    ours = json.loads((made / "datapackage.json").read_text())
    theirs = json.loads((expected / "datapackage.json").read_text())
    assert ours.pop("provenance")["front_end"].startswith("Python ")
    theirs.pop("provenance")
    assert ours == theirs
    # And as text, up to the provenance that ends it.
    ours_text = (made / "datapackage.json").read_text()
    theirs_text = (expected / "datapackage.json").read_text()
    assert ours_text[:ours_text.index('"provenance"')] == theirs_text[:theirs_text.index('"provenance"')]
    assert ours["tavrin"]["command"].startswith(result.command)


def test_write_needs_a_free_place_and_leaves_nothing_when_refused(tmp_path):
    result = tavrin.sweep(percent=10, seeds="0:4", progress=False)
    (tmp_path / "full").mkdir()
    (tmp_path / "full/x").write_text("x")
    with pytest.raises(ValueError, match="--package needs a folder that does not exist or is empty"):
        result.write(tmp_path / "full")
    with pytest.raises(ValueError, match="--reach needs a mean fitness from 0 to 1"):
        result.write(tmp_path / "new", reach=2)
    with pytest.raises(RuntimeError, match="cannot create a folder beside"):
        result.write(tmp_path / "no/such/place")
    assert sorted(os.listdir(tmp_path)) == ["full"]
