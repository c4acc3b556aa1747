"""Errors as a table: each refused keyword's ValueError carries tavrin-sim's own message for
the same arguments, read from the tool's stderr."""
import numpy as np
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
    # Wrong types and values from Python: each refused as the tool refuses its text, never
    # rounded (1.5 is no seed 1) nor clamped.
    (dict(percent=10, seed=1, population="many"),
     ["--percent", "10", "--seed", "1", "--population", "many"]),
    (dict(percent=10, seed=1, population="30x"),
     ["--percent", "10", "--seed", "1", "--population", "30x"]),
    (dict(percent=10, seed=1.5), ["--percent", "10", "--seed", "1.5"]),
    (dict(percent=10, seed=np.float32(7.25)), ["--percent", "10", "--seed", "7.25"]),
    (dict(percent=10, seed=float("nan")), ["--percent", "10", "--seed", "nan"]),
    (dict(percent=10, seed=float("inf")), ["--percent", "10", "--seed", "inf"]),
    (dict(percent=10, seeds=[1, float("nan")]), ["--percent", "10", "--seeds", "1,nan"]),
    (dict(percent=10, seed=1, population=float("nan")),
     ["--percent", "10", "--seed", "1", "--population", "nan"]),
    (dict(percent=10, seed=1, population=np.array([30.5])),
     ["--percent", "10", "--seed", "1", "--population", "30.5"]),
    (dict(percent=10, seed=1, mutation=1e300),
     ["--percent", "10", "--seed", "1", "--mutation", "1e+300"]),
    (dict(percent=10, seed=-1), ["--percent", "10", "--seed", "-1"]),
    (dict(percent=10, seed=1, replicates=-1),
     ["--percent", "10", "--seed", "1", "--replicates", "-1"]),
    (dict(percent=10, seed=1, population=-5),
     ["--percent", "10", "--seed", "1", "--population", "-5"]),
    (dict(percent=10, seed=1, replicates=10**30),
     ["--percent", "10", "--seed", "1", "--replicates", str(10**30)]),
    (dict(percent=10, seed=1, generations=2**63),
     ["--percent", "10", "--seed", "1", "--generations", str(2**63)]),
    (dict(percent=10, seed=1, generations="1:99999999999999999999"),
     ["--percent", "10", "--seed", "1", "--generations", "1:99999999999999999999"]),
    (dict(percent=10, seed=1, fitness=1), ["--percent", "10", "--seed", "1", "--fitness", "1"]),
    (dict(percent=10, seed=1, fitness=["value", 3]),
     ["--percent", "10", "--seed", "1", "--fitness", "value,3"]),
    (dict(percent=10, seed=1, fitness="Value"),
     ["--percent", "10", "--seed", "1", "--fitness", "Value"]),
    (dict(percent=10, seed=1, threads=1.5), ["--percent", "10", "--seed", "1", "--threads", "1.5"]),
    (dict(percent=10, seed=1, threads=-1), ["--percent", "10", "--seed", "1", "--threads", "-1"]),
    (dict(percent=10, seed=1, threads=2**70),
     ["--percent", "10", "--seed", "1", "--threads", str(2**70)]),
]


@pytest.mark.parametrize("keywords,args", CASES, ids=[" ".join(a) for _, a in CASES])
def test_refusal_is_the_tools(keywords, args):
    message = refusal(*args)
    with pytest.raises(ValueError) as refused:
        tavrin.sweep(**keywords, progress=False)
    assert str(refused.value) == message


# The same refusals from each function that takes the options.
CALLS = {
    "run": lambda percent, seed, **model: tavrin.run(percent, seed, **model),
    "outcomes": lambda percent, seed, **model: tavrin.outcomes(percent=percent, seed=seed, **model),
}
ONE_RUN = [(k, a) for k, a in CASES
           if set(k) <= {"percent", "seed", "population", "mutation", "generations", "fitness"}
           and {"percent", "seed"} <= set(k) and not isinstance(k.get("percent"), list)]


@pytest.mark.parametrize("call", list(CALLS))
@pytest.mark.parametrize("keywords,args", ONE_RUN, ids=[" ".join(a) for _, a in ONE_RUN])
def test_one_run_refuses_as_the_tool(call, keywords, args):
    message = refusal(*args)
    with pytest.raises(ValueError) as refused:
        CALLS[call](**keywords)
    assert str(refused.value) == message


def refusal(*args):
    status, _, stderr = tool(*args, check=False)
    assert status == 2, stderr
    return stderr.strip().removeprefix("tavrin-sim: ").removesuffix(" (see --help)")


# Values of no type an option takes, though Python could iterate or print them.
# The keyword, its value and the type the message names.
WRONG_TYPES = [("seed", b"1", "bytes"), ("seed", bytearray(b"12"), "bytearray"),
               ("population", {30, 40}, "set"), ("population", {"a": 30}, "dict"),
               ("percent", [10, b"20"], "bytes"), ("genes", memoryview(b"1"), "memoryview")]


@pytest.mark.parametrize("key,value,kind", WRONG_TYPES,
                         ids=[f"{k}={v!r}" for k, v, _ in WRONG_TYPES])
def test_a_value_of_the_wrong_type_is_a_type_error(key, value, kind):
    keywords = dict(percent=10, seed=1)
    keywords[key] = value
    with pytest.raises(TypeError) as refused:
        tavrin.sweep(**keywords, progress=False)
    assert str(refused.value) == (f"sweep() takes {key} as a number, a word, a LIST string or a "
                                  f"list of them, not {kind}")


def test_a_whole_float_is_its_whole_number_and_only_that():
    # 2.0 is exactly 2 (as numpy and pandas hand whole numbers over); anything else is refused.
    exact = tavrin.sweep(percent=50.0, seeds=[2.0, np.float64(3)], genes=12.0, progress=False)
    whole = tavrin.sweep(percent=50, seeds=[2, 3], genes=12, progress=False)
    assert exact.summary_csv() == whole.summary_csv()
    for seed in (2.0000001, 2**53 + 2.0, -0.5):
        with pytest.raises(ValueError, match="--seed "):
            tavrin.sweep(percent=50, seed=seed, progress=False)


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
