"""Runs pytest on the files given, for ctest: any status but 0 fails, and pytest's own
statuses (no tests collected, usage, interruption) are named, so that a file whose tests
vanished fails rather than passes."""
import sys

import pytest

MEANINGS = {1: "tests failed", 2: "interrupted", 3: "pytest's internal error",
            4: "pytest's usage error", 5: "no tests collected"}

# Guarded: the processes multiprocessing spawns (Dask's workers) import this file again.
if __name__ == "__main__":
    status = int(pytest.main(["-p", "no:cacheprovider", "-q", *sys.argv[1:]]))
    if status != 0:
        print(f"run_pytest: pytest exited {status}: {MEANINGS.get(status, 'unknown')}",
              file=sys.stderr)
    sys.exit(status)
