"""Sweeps as Slurm job arrays, on a real single-node Slurm started by the test.

Run by ctest as root: the daemons start jobs as their users, which only root can. Not as
root, it exits 77, which ctest reports as skipped, never as passed. Where the daemons cannot
start, every test fails with what each daemon logged.

Python rather than a shell script: the daemons, their deadlines and their stopping on every
way out (a failed check, an exception, Ctrl+C) are a context manager here, and the waits are
conditions polled against a deadline, which a shell's traps and sleeps make fragile.
"""

import argparse
import os
import shutil
import signal
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from slurm_cluster import ClusterError, SlurmCluster, missing_tools  # noqa: E402

SKIP = 77
ARGS = None  # the command line's paths, set in main


class ClusterTest(unittest.TestCase):
    """One cluster for the tests of the class, started once and stopped at the end."""

    @classmethod
    def setUpClass(cls):
        cls.work = Path(ARGS.work) / cls.__name__
        cls.work.mkdir()
        cls.cluster = SlurmCluster(cls.work / "cluster")
        try:
            cls.cluster.start()
        except BaseException:
            cls.cluster.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()

    def test_batch_job_runs_on_the_node(self):
        out = self.work / "hello.out"
        job = self.cluster.sbatch(
            ["--output", str(out), "--wrap", 'echo "job $SLURM_JOB_ID on $SLURMD_NODENAME"']
        )
        states = self.cluster.wait_jobs([job], timeout=120)
        self.assertEqual(states, {job: "COMPLETED"})
        self.assertEqual(out.read_text(), f"job {job} on {self.cluster.node}\n")

    def test_failing_job_is_failed(self):
        job = self.cluster.sbatch(["--output", "/dev/null", "--wrap", "exit 3"])
        self.assertEqual(self.cluster.wait_jobs([job], timeout=120), {job: "FAILED"})


class HarnessTest(unittest.TestCase):
    """The cluster's own behaviour when it cannot start."""

    def test_a_daemon_that_cannot_start_fails_with_its_log(self):
        # A setting each daemon refuses, and the line of its log that says so.
        cases = [
            ("SelectType", "select/nosuch", "slurmctld", "select/nosuch"),
            ("ProctrackType", "proctrack/nosuch", "slurmd", "proctrack/nosuch"),
        ]
        for key, value, daemon, logged in cases:
            with self.subTest(key=key):
                cluster = SlurmCluster(
                    Path(ARGS.work) / f"broken-{daemon}", start_timeout=30,
                    overrides={key: value},
                )
                with self.assertRaises(ClusterError) as caught:
                    with cluster:
                        pass
                message = str(caught.exception)
                self.assertIn(f"{daemon} ended with status", message)
                log = message[message.index(f"--- {daemon}.log ---"):]
                self.assertIn(logged, log)
                for name, proc in cluster.daemons.items():
                    self.assertIsNotNone(proc.poll(), f"{name} still runs")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True, help="a folder for the clusters' files")
    ARGS, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        print("skipped: a Slurm cluster's daemons must run as root, and this is uid "
              f"{os.geteuid()}", file=sys.stderr)
        return SKIP
    missing = missing_tools()
    if missing:
        print("Slurm is not installed (./dev test installs it): missing " + ", ".join(missing),
              file=sys.stderr)
        return 1
    # The last run's files stay for a look until the next run.
    shutil.rmtree(ARGS.work, ignore_errors=True)
    Path(ARGS.work).mkdir(parents=True)
    # A stop from outside (ctest's timeout, Ctrl+C) unwinds like an error: the daemons stop.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    finally:
        for cluster in list(SlurmCluster.running):
            cluster.stop()
    result = program.result
    if result.testsRun == 0:
        print("no test ran", file=sys.stderr)
        return 1
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
