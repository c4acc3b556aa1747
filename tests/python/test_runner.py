"""The runner ctest calls pytest through: a file whose tests vanished fails, saying so."""
import os
import subprocess
import sys

RUNNER = os.path.join(os.path.dirname(__file__), "run_pytest.py")


def run(tmp_path, text):
    (tmp_path / "test_case.py").write_text(text)
    return subprocess.run([sys.executable, RUNNER, str(tmp_path / "test_case.py")],
                          capture_output=True, text=True, cwd=tmp_path, timeout=120)


def test_no_tests_collected_fails(tmp_path):
    done = run(tmp_path, "# nothing here\n")
    assert done.returncode == 5
    assert "run_pytest: pytest exited 5: no tests collected" in done.stderr


def test_a_failing_test_fails_and_a_passing_one_passes(tmp_path):
    failed = run(tmp_path, "def test_x():\n    assert 1 == 2\n")
    assert failed.returncode == 1 and "tests failed" in failed.stderr
    passed = run(tmp_path, "def test_x():\n    assert 1 == 1\n")
    assert passed.returncode == 0 and passed.stderr == ""
