"""Errors as a table: each refused keyword's ValueError carries tavrin-sim's own message for
the same arguments, read from the tool's stderr."""
import pytest

import tavrin
from conftest import tool

CASES = [
    (dict(percent=120, seed=1), ["--percent", "120", "--seed", "1"]),
    (dict(percent="0:99:0", seed=1), ["--percent", "0:99:0", "--seed", "1"]),
    (dict(percent=[5, 5], seed=1), ["--percent", "5,5", "--seed", "1"]),
    (dict(percent=1.5, seed=1), ["--percent", "1.5", "--seed", "1"]),
    (dict(percent=True, seed=1), ["--percent", "True", "--seed", "1"]),
    (dict(percent=10, seed=70000), ["--percent", "10", "--seed", "70000"]),
    (dict(percent=10, seed=1, seeds=[1, 2]), ["--percent", "10", "--seed", "1", "--seeds", "1,2"]),
    (dict(percent=10, seed=65000, replicates=1000),
     ["--percent", "10", "--seed", "65000", "--replicates", "1000"]),
    (dict(percent=10, seed=1, population=5, cut=5),
     ["--percent", "10", "--seed", "1", "--population", "5", "--cut", "5"]),
    (dict(percent=90, seed=1, population=[10, 50]),
     ["--percent", "90", "--seed", "1", "--population", "10,50"]),
    (dict(percent=10, seed=1, genes=65), ["--percent", "10", "--seed", "1", "--genes", "65"]),
    (dict(percent=10, seed=1, fitness="best"), ["--percent", "10", "--seed", "1", "--fitness", "best"]),
    (dict(percent=10, seed=1, crossover=["half", "half"]),
     ["--percent", "10", "--seed", "1", "--crossover", "half,half"]),
    (dict(percent=10, seed=1, generations=0), ["--percent", "10", "--seed", "1", "--generations", "0"]),
    (dict(percent="\x1b[31m", seed=1), ["--percent", "\x1b[31m", "--seed", "1"]),
    (dict(seed=1), ["--seed", "1"]),
]


@pytest.mark.parametrize("keywords,args", CASES, ids=[" ".join(a) for _, a in CASES])
def test_refusal_is_the_tools(keywords, args):
    status, _, stderr = tool(*args, check=False)
    assert status == 2, stderr
    message = stderr.strip().removeprefix("tavrin-sim: ").removesuffix(" (see --help)")
    with pytest.raises(ValueError) as refused:
        tavrin.sweep(**keywords, progress=False)
    assert str(refused.value) == message


@pytest.mark.parametrize("threshold", [1.5, -0.1, "x", float("nan")])
def test_a_threshold_is_refused_as_reach_is(threshold):
    result = tavrin.sweep(percent=10, seeds="0:2", progress=False)
    status, _, stderr = tool("--percent", "10", "--seeds", "0:2", "--reach", str(threshold),
                             check=False)
    assert status == 2
    message = stderr.strip().removeprefix("tavrin-sim: ").removesuffix(" (see --help)")
    for call in (result.reach, result.first_reach):
        with pytest.raises(ValueError) as refused:
            call(threshold)
        assert str(refused.value) == message


def test_unknown_keywords_and_wrong_shapes():
    with pytest.raises(TypeError, match="unexpected keyword argument 'percentage'"):
        tavrin.sweep(percentage=10, seed=1)
    with pytest.raises(TypeError, match="unexpected keyword argument 'plot'"):
        tavrin.sweep(percent=10, seed=1, plot="x.svg")
    with pytest.raises(ValueError, match="one experiment"):
        tavrin.run([0, 10], 1)
    with pytest.raises(ValueError, match="--threads must lie between 1 and 1024, not '0'"):
        tavrin.sweep(percent=10, seed=1, threads=0)


def test_a_sweep_without_seeds_says_which_it_took():
    with pytest.warns(UserWarning, match=r"seeded from the clock with (\d+)"):
        result = tavrin.sweep(percent=10, progress=False)
    assert result.means.shape[1] == 1
