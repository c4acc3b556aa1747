"""Sweeps as Slurm job arrays, on a real single-node Slurm started by the test.

Run by ctest as root: the daemons start jobs as their users, which only root can. Not as
root, it exits 77, which ctest reports as skipped, never as passed. Where the daemons cannot
start, every test fails with what each daemon logged.

Python rather than a shell script: the daemons, their deadlines and their stopping on every
way out (a failed check, an exception, Ctrl+C) are a context manager here, and the waits are
conditions polled against a deadline, which a shell's traps and sleeps make fragile.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from slurm_cluster import ClusterError, SlurmCluster, missing_tools  # noqa: E402

# A small sweep whose 1,200 runs split into four shards across its conditions' edges (each
# condition has 200 runs, each shard 300), with conditions of two lengths.
SWEEP = "--percent 0,50,99 --generations 30,70 --seeds 0:199 --reach 0.9"
SHARDS = 4

SKIP = 77
ARGS = None  # the command line's paths, set in main


class ClusterCase(unittest.TestCase):
    """One cluster for the tests of a class, started once and stopped at the end."""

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


class BatchTest(ClusterCase):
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


def package_files(folder):
    """{name: bytes} of a package, its descriptor without the provenance (where, when and at
    what cost it ran, which differ between any two runs)."""
    files = {}
    for path in sorted(Path(folder).iterdir()):
        data = path.read_bytes()
        if path.name == "datapackage.json":
            descriptor = json.loads(data)
            descriptor.pop("provenance", None)
            data = json.dumps(descriptor, indent=2).encode()
        files[path.name] = data
    return files


class ArrayTest(ClusterCase):
    """The sweep as docs/cluster/submit.sh runs it: a job array of shards and a merge."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The one-machine sweep the cluster's bytes are held to.
        cls.whole = cls.work / "whole"
        cls.whole_runs = cls.work / "whole-runs.csv"
        done = subprocess.run(
            [ARGS.sim, *SWEEP.split(), "--runs", str(cls.whole_runs), "--package", str(cls.whole)],
            capture_output=True,
        )
        if done.returncode != 0:
            raise AssertionError(f"the one-machine sweep failed: {done.stderr.decode()}")
        cls.whole_summary = done.stdout

    def submit(self, work, *sbatch_args, sweep=SWEEP):
        """Runs submit.sh for the sweep into work; the array's job id (None when it submitted
        no shard) and the merge's."""
        env = dict(
            self.cluster.env,
            TAVRIN_SWEEP=sweep,
            TAVRIN_SHARDS=str(SHARDS),
            TAVRIN_WORK=str(work),
            TAVRIN_SIM=ARGS.sim,
            TAVRIN_MERGE_OUTPUTS=f"--package {work}/package --runs {work}/runs.csv",
        )
        done = subprocess.run(
            [str(Path(ARGS.scripts) / "submit.sh"), *sbatch_args],
            capture_output=True, text=True, env=env, cwd=work.parent,
        )
        self.assertEqual(done.returncode, 0, f"submit.sh failed: {done.stderr}\n{self.cluster.logs()}")
        array = re.search(r"^shards .*: job (\d+)$", done.stdout, re.M)
        merge = re.search(r"^merge: job (\d+)", done.stdout, re.M)
        self.assertIsNotNone(merge, done.stdout)
        return (array.group(1) if array else None), merge.group(1)

    def assert_same_as_whole(self, work):
        self.assertEqual(package_files(work / "package"), package_files(self.whole))
        self.assertEqual((work / "runs.csv").read_bytes(), self.whole_runs.read_bytes())

    def job_logs(self, work):
        return "\n".join(f"--- {p.name} ---\n{p.read_text(errors='replace')}"
                         for p in sorted((work / "logs").glob("*.out")))

    def test_array_and_merge_give_the_one_machine_bytes(self):
        work = self.work / "array"
        array, merge = self.submit(work)
        states = self.cluster.wait_jobs([array, merge], timeout=300)
        expected = {f"{array}_{k}": "COMPLETED" for k in range(SHARDS)}
        expected[merge] = "COMPLETED"
        self.assertEqual(states, expected, self.job_logs(work))
        self.assertEqual(sorted(p.name for p in (work / "shards").iterdir()),
                         sorted(str(k) for k in range(SHARDS)))
        self.assert_same_as_whole(work)

    def test_a_design_array_gives_the_one_machine_bytes(self):
        # A design's rows, one with another number of generations, and a column the same in
        # every row; its table where the tasks read it.
        design = self.work / "design.csv"
        design.write_text("percent,population,generations,genes\n"
                          "50,40,30,16\n0,80,70,16\n99,40,70,16\n")
        sweep = f"--design {design} --seeds 0:99 --reach 0.9"
        whole = self.work / "design-whole"
        done = subprocess.run([ARGS.sim, *sweep.split(), "--runs", str(whole) + "-runs.csv",
                               "--package", str(whole)], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        work = self.work / "design"
        array, merge = self.submit(work, sweep=sweep)
        states = self.cluster.wait_jobs([array, merge], timeout=300)
        expected = {f"{array}_{k}": "COMPLETED" for k in range(SHARDS)}
        expected[merge] = "COMPLETED"
        self.assertEqual(states, expected, self.job_logs(work))
        self.assertEqual(package_files(work / "package"), package_files(whole))
        self.assertEqual((work / "runs.csv").read_bytes(),
                         Path(str(whole) + "-runs.csv").read_bytes())

    def test_a_cancelled_task_is_missing_and_runs_again_alone(self):
        work = self.work / "cancelled"
        # Held, so that the task is cancelled before it can start.
        array, merge = self.submit(work, "--hold")
        self.cluster.client(["scancel", f"{array}_2"])
        self.cluster.client(["scontrol", "release", array])
        states = self.cluster.wait_jobs([array], timeout=300)
        # A task cancelled before it started leaves no record of its own, or a cancelled one.
        self.assertEqual(states.pop(f"{array}_2", "CANCELLED"), "CANCELLED")
        self.assertEqual(states, {f"{array}_{k}": "COMPLETED" for k in (0, 1, 3)},
                         self.job_logs(work))
        # The merge waits on a task that can no longer end well: it never starts.
        self.cluster.client(["scontrol", "release", merge])
        self.cluster.wait_field(merge, "Reason", "DependencyNeverSatisfied", timeout=120)
        self.assertEqual(self.cluster.job_states(merge), {merge: "PENDING"})
        self.cluster.client(["scancel", merge])

        shards = sorted(str(p) for p in (work / "shards").iterdir())
        missing = subprocess.run([ARGS.sim, "merge", "--missing", *shards],
                                 capture_output=True, text=True)
        self.assertEqual((missing.returncode, missing.stdout, missing.stderr), (0, "2/4\n", ""))
        # A merge without it is refused, naming it, and writes nothing.
        refused = subprocess.run([ARGS.sim, "merge", *shards, "--package", str(work / "package")],
                                 capture_output=True, text=True)
        self.assertEqual(refused.returncode, 2)
        self.assertIn("shard 2/4 is missing", refused.stderr)
        self.assertFalse((work / "package").exists())

        again, merge = self.submit(work)
        self.assertIsNotNone(again)
        states = self.cluster.wait_jobs([again, merge], timeout=300)
        self.assertEqual(states, {f"{again}_2": "COMPLETED", merge: "COMPLETED"},
                         self.job_logs(work))
        self.assert_same_as_whole(work)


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
    parser.add_argument("--sim", required=True, help="tavrin-sim")
    parser.add_argument("--scripts", required=True, help="docs/cluster, the scripts under test")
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
