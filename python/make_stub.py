"""Writes the tavrin package's type stubs (__init__.pyi) from the built package itself, so
that an editor shows the options the option table gives, with their help.

    make_stub.py PACKAGE_PARENT OUT
"""
import os
import sys

sys.path.insert(0, sys.argv[1])
import tavrin  # noqa: E402

_TYPES = {
    "whole": "int | None",
    "list": "int | str | Iterable[int] | None",
    "words": "str | Iterable[str] | None",
    "fraction": "float | None",
}


def options(keys):
    lines = []
    for key in keys:
        o = tavrin.OPTIONS.get(key) or tavrin._BY_KEYWORD[key]
        lines.append(f"    {key}: {_TYPES[o['kind']]} = None,")
    return lines


QUOTES = '"' * 3


def doc(f):
    """The function's docstring, indented as a stub's body."""
    lines = f.__doc__.replace(QUOTES, "'" * 3).split("\n")
    body = "\n".join(("    " + line).rstrip() for line in lines)
    return ["    " + QUOTES + body.lstrip() + "\n    " + QUOTES]


out = [
    "# Type stubs of the tavrin package, written by the build from the option table.",
    "from typing import Any, Callable, Iterable",
    "import numpy",
    "import numpy.typing",
    "import pandas",
    "",
    "__version__: str",
    "OPTIONS: dict[str, dict[str, Any]]",
    "OUTCOMES: tuple[str, ...]",
    "EVALUATE_OUTCOMES: tuple[str, ...]",
    "Progress = bool | Callable[[int, int], object] | None",
    "",
    "class Sweep:",
    "    means: numpy.typing.NDArray[numpy.float32]",
    "    seeds: numpy.typing.NDArray[numpy.uint16]",
    "    @property",
    "    def conditions(self) -> pandas.DataFrame: ...",
    "    @property",
    "    def command(self) -> str: ...",
    "    def summary(self) -> pandas.DataFrame: ...",
    "    def summary_csv(self) -> str: ...",
    "    def reach(self, threshold: float) -> pandas.DataFrame: ...",
    "    def reach_csv(self, threshold: float) -> str: ...",
    "    def first_reach(self, threshold: float) -> numpy.typing.NDArray[numpy.float64]: ...",
    "    def runs(self) -> pandas.DataFrame: ...",
    "    def write(self, folder: str | os.PathLike[str], reach: float | None = None,",
    "              runs: bool = False) -> str: ...",
    "",
    "def sweep(",
    "    design: pandas.DataFrame | None = None,",
    "    *,",
    *options(tavrin.OPTIONS),
    "    threads: int | None = None,",
    "    progress: Progress = None,",
    ") -> Sweep:",
    *doc(tavrin.sweep),
    "",
    "def run(",
    "    percent: int,",
    "    seed: int,",
    "    *,",
    *options(tavrin._MODEL),
    ") -> numpy.typing.NDArray[numpy.float32]:",
    *doc(tavrin.run),
    "",
    "def outcomes(",
    "    *,",
    "    seed: int,",
    *options(["percent"] + tavrin._MODEL + ["reach"]),
    ") -> dict[str, Any]:",
    *doc(tavrin.outcomes),
    "",
    "def evaluate(",
    "    X: numpy.typing.ArrayLike,",
    "    names: Iterable[str],",
    "    *,",
    "    seeds: int | str | Iterable[int],",
    "    reach: float | None = None,",
    "    threads: int | None = None,",
    "    progress: Progress = False,",
    *options(tavrin._MODEL + ["percent"]),
    ") -> numpy.typing.NDArray[numpy.float64]:",
    *doc(tavrin.evaluate),
]
out.insert(2, "import os")
text = "\n".join(out) + "\n"
temporary = sys.argv[2] + ".tmp"
with open(temporary, "w", encoding="utf-8") as f:
    f.write(text)
os.replace(temporary, sys.argv[2])
