"""docs/notebooks/fair-test.ipynb runs from top to bottom in a Jupyter kernel of this Python,
as a reader runs it, with no cell failing; the repository holds it without outputs."""
import os

import nbclient
import nbformat

NOTEBOOK = os.path.join(os.environ.get("TAVRIN_SOURCE_DIR", ""), "docs/notebooks/fair-test.ipynb")


def test_the_repository_holds_the_notebook_stripped():
    nb = nbformat.read(NOTEBOOK, as_version=4)
    nbformat.validate(nb)
    code = [c for c in nb.cells if c.cell_type == "code"]
    assert code
    for cell in code:
        assert cell.outputs == [] and cell.execution_count is None, cell.source[:80]


def test_the_notebook_runs_and_draws_its_figures(tmp_path):
    nb = nbformat.read(NOTEBOOK, as_version=4)
    # The kernel is this interpreter (ipykernel's own kernel: sys.executable), with the
    # module the build made on its path; a failing cell raises CellExecutionError here.
    client = nbclient.NotebookClient(nb, timeout=600, kernel_name="python3",
                                     resources={"metadata": {"path": str(tmp_path)}})
    client.execute()
    code = [c for c in nb.cells if c.cell_type == "code"]
    assert all(c.execution_count for c in code)
    errors = [o for c in code for o in c.outputs if o.output_type == "error"]
    assert not errors
    figures = [o for c in code for o in c.outputs if "image/png" in o.get("data", {})]
    assert len(figures) >= 4
    text = "".join(o.get("text", "") for c in code for o in c.outputs)
    assert "Warning" not in text, text
