"""The type stubs and help: every option of the table is a keyword an editor and help() show."""
import ast
import inspect
import json
import os
import pydoc

import tavrin


def test_stub_declares_every_option_of_the_table():
    stub = os.path.join(os.path.dirname(tavrin.__file__), "__init__.pyi")
    tree = ast.parse(open(stub, encoding="utf-8").read())
    functions = {f.name: f for f in tree.body if isinstance(f, ast.FunctionDef)}
    assert {"run", "sweep", "outcomes", "evaluate"} <= set(functions)
    table = json.loads(tavrin._tavrin.option_table())["options"]
    keywords = {o["name"][2:].replace("-", "_") for o in table} - {
        "design", "runs", "plot", "plot_end", "reach", "reach_out", "package", "shard", "threads", "quiet",
        "version", "help"}
    declared = {a.arg for a in functions["sweep"].args.kwonlyargs}
    assert keywords <= declared and {"threads", "progress"} <= declared
    assert [a.arg for a in functions["sweep"].args.args] == ["design"]
    assert ast.get_docstring(functions["sweep"]) == inspect.getdoc(tavrin.sweep)


def test_help_shows_the_options_and_their_ranges():
    text = pydoc.render_doc(tavrin.sweep, renderer=pydoc.plaintext)
    signature = inspect.signature(tavrin.sweep)
    for key, option in tavrin.OPTIONS.items():
        assert key in signature.parameters
        assert signature.parameters[key].kind is inspect.Parameter.KEYWORD_ONLY
        assert f"  {key} ({option['kind']}" in text
        if "low" in option:
            assert f"{option['low']}..{option['high']}" in text
