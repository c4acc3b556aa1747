"""A real single-node Slurm cluster for a test, from Debian's slurm-wlm and munge.

Everything lives in one temporary folder: a munge key and a munged on its own socket, a
slurm.conf with its own state, spool, log and pid paths and two free ports, and slurmctld and
slurmd in the foreground. Nothing of the machine's own /etc/slurm or /etc/munge is read or
written, so the cluster can run beside another one, and the machine is left as it was.

The daemons must run as root: slurmd starts the jobs as the user who submitted them. Use as a
context manager; every daemon started is stopped on the way out, whatever happened, and any
job step a slurmd left behind is ended too (the test's process adopts them, see below).
"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import time
from pathlib import Path

# What each executable comes in, for the message when one is missing.
PACKAGES = {
    "munged": "munge",
    "mungekey": "munge",
    "slurmctld": "slurmctld",
    "slurmd": "slurmd",
    "sbatch": "slurm-client",
    "scontrol": "slurm-client",
    "scancel": "slurm-client",
    "sinfo": "slurm-client",
}

# The node's CPUs as Slurm is told them: four, whatever the machine has, so that a 4-task array
# runs at once on a two-core machine as on a large one (slurmd takes the configuration over
# what it finds).
NODE_CPUS = 4


class ClusterError(Exception):
    """The cluster could not start or answer; the message carries what its daemons logged."""


def missing_tools():
    """The executables the cluster needs that are not on PATH, each with its package."""
    return [f"{tool} (Debian: {pkg})" for tool, pkg in PACKAGES.items() if not shutil.which(tool)]


def _free_port():
    # Bound and closed at once: another process could take it before the daemon does, which
    # shows as the daemon failing to start, with its log saying so.
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _adopt_orphans():
    """Makes this process the one that orphans of its descendants are given to.

    slurmd starts each job under a slurmstepd that leaves slurmd's process tree; as the
    subreaper the test still finds those processes afterwards (they are its children then),
    and ends them by their process ids without guessing at names.
    """
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def _children_of(pid):
    """The process ids whose parent is pid, from /proc."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The command name, in parentheses, may hold spaces: the fields after it are plain.
        fields = stat[stat.rindex(")") + 2 :].split()
        if int(fields[1]) == pid:
            children.append(int(entry))
    return children


def _tail(path, lines=60):
    try:
        text = Path(path).read_text(errors="replace")
    except OSError as e:
        return f"(cannot read: {e.strerror})"
    kept = text.splitlines()[-lines:]
    return "\n".join(kept) if kept else "(empty)"


class SlurmCluster:
    """slurmctld and one slurmd (the node named as the host, with NODE_CPUS CPUs) in root_dir."""

    # Started and not yet stopped, for a caller that must stop them on its way out whatever
    # skipped the usual stop (an interrupt in the middle of a test runner).
    running = []

    def __init__(self, root_dir, start_timeout=60.0, overrides=None):
        # Made by start: munged wants every folder above its socket open to every user.
        self.root = Path(root_dir)
        self.overrides = dict(overrides or {})  # slurm.conf settings in place of the usual
        self.start_timeout = start_timeout
        self.host = socket.gethostname().split(".")[0]
        self.node = self.host
        self.conf = self.root / "etc" / "slurm.conf"
        self.munge_dir = self.root / "munge"
        self.munge_socket = self.munge_dir / "munge.socket"
        self.log_dir = self.root / "log"
        self.daemons = {}  # name -> Popen, in the order started
        self.env = dict(os.environ, SLURM_CONF=str(self.conf))
        # What a client started by the test must not take from the test's own environment:
        # another cluster's settings.
        for key in list(self.env):
            if key.startswith(("SLURM_", "SBATCH_", "SQUEUE_", "SINFO_", "SCONTROL_")):
                if key != "SLURM_CONF":
                    del self.env[key]

    # -- starting ---------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        if os.geteuid() != 0:
            raise ClusterError("the Slurm daemons must run as root (slurmd starts jobs as their user)")
        missing = missing_tools()
        if missing:
            raise ClusterError("missing: " + ", ".join(missing))
        _adopt_orphans()
        SlurmCluster.running.append(self)
        for sub in ("etc", "munge", "log", "state", "spool", "run"):
            (self.root / sub).mkdir(mode=0o700, parents=True, exist_ok=True)
        # munged lets every user reach its socket, and refuses a folder on the way that would
        # stop them; the key beside it stays the owner's alone.
        for folder in (self.root, self.munge_dir):
            os.chmod(folder, 0o755)
        self._start_munge()
        self._write_conf()
        deadline = time.monotonic() + self.start_timeout
        self._start("slurmctld", ["slurmctld", "-D", "-v", "-f", str(self.conf)])
        self._wait(deadline, "slurmctld to answer a ping", self._controller_up)
        self._start("slurmd", ["slurmd", "-D", "-v", "-f", str(self.conf), "-N", self.node])
        self._wait(deadline, f"the node {self.node} to be idle", self._node_idle)

    def _start_munge(self):
        key = self.munge_dir / "munge.key"
        self._check_run(["mungekey", "--create", f"--keyfile={key}"], "mungekey")
        os.chmod(key, 0o600)
        self._start(
            "munged",
            [
                "munged",
                "--foreground",
                f"--socket={self.munge_socket}",
                f"--key-file={key}",
                f"--pid-file={self.munge_dir / 'munged.pid'}",
                f"--log-file={self.log_dir / 'munged.log'}",
                f"--seed-file={self.munge_dir / 'munged.seed'}",
            ],
        )
        deadline = time.monotonic() + self.start_timeout
        self._wait(deadline, "munged's socket", self.munge_socket.exists)

    def _write_conf(self):
        r = self.root
        ctld_port, slurmd_port = _free_port(), _free_port()
        while slurmd_port == ctld_port:
            slurmd_port = _free_port()
        # No cgroups anywhere: processes tracked by their parents, no task confinement, no
        # accounting, so the cluster runs in a container as on a bare machine.
        settings = {
            "ClusterName": "tavrintest",
            "SlurmctldHost": f"{self.host}(127.0.0.1)",
            "SlurmctldPort": ctld_port,
            "SlurmdPort": slurmd_port,
            "SlurmUser": "root",
            "SlurmdUser": "root",
            "AuthType": "auth/munge",
            "CredType": "cred/munge",
            "AuthInfo": f"socket={self.munge_socket}",
            "StateSaveLocation": r / "state",
            "SlurmdSpoolDir": r / "spool",
            "SlurmctldPidFile": r / "run" / "slurmctld.pid",
            "SlurmdPidFile": r / "run" / "slurmd.pid",
            "SlurmctldLogFile": self.log_dir / "slurmctld.log",
            "SlurmdLogFile": self.log_dir / "slurmd.log",
            "ProctrackType": "proctrack/linuxproc",
            "TaskPlugin": "task/none",
            "SelectType": "select/cons_tres",
            "SelectTypeParameters": "CR_Core",
            "JobAcctGatherType": "jobacct_gather/none",
            "AccountingStorageType": "accounting_storage/none",
            "JobCompType": "jobcomp/none",
            "MpiDefault": "none",
            "SwitchType": "switch/none",
            "SlurmdParameters": "config_overrides",
            "ReturnToService": 2,
            # Finished jobs stay listed, with their states, for the test's whole run.
            "MinJobAge": 3600,
            "SchedulerType": "sched/builtin",
            "MailProg": "/bin/true",
        }
        settings.update(self.overrides)
        lines = [f"{key}={value}" for key, value in settings.items()]
        lines += [
            f"NodeName={self.node} NodeAddr=127.0.0.1 CPUs={NODE_CPUS} RealMemory=1000 State=UNKNOWN",
            f"PartitionName=test Nodes={self.node} Default=YES MaxTime=INFINITE State=UP",
        ]
        self.conf.write_text("\n".join(lines) + "\n")

    def _start(self, name, argv):
        stderr = open(self.log_dir / f"{name}.stderr", "wb")
        try:
            self.daemons[name] = subprocess.Popen(
                argv,
                stdin=subprocess.DEVNULL,
                stdout=stderr,
                stderr=stderr,
                env=self.env,
                start_new_session=True,
            )
        finally:
            stderr.close()

    def _check_run(self, argv, what):
        done = subprocess.run(argv, capture_output=True, text=True, env=self.env)
        if done.returncode != 0:
            raise ClusterError(
                f"{what} failed ({done.returncode}): {done.stderr.strip()}\n{self.logs()}"
            )
        return done.stdout

    def _wait(self, deadline, what, ready):
        while True:
            for name, proc in self.daemons.items():
                if proc.poll() is not None:
                    raise ClusterError(
                        f"{name} ended with status {proc.returncode} while waiting for {what}\n"
                        + self.logs()
                    )
            if ready():
                return
            if time.monotonic() > deadline:
                raise ClusterError(f"timed out waiting for {what}\n" + self.logs())
            time.sleep(0.2)

    def _controller_up(self):
        done = subprocess.run(["scontrol", "ping"], capture_output=True, text=True, env=self.env)
        return done.returncode == 0 and " is UP" in done.stdout

    def _node_idle(self):
        done = subprocess.run(
            ["sinfo", "--noheader", "--nodes", self.node, "--format", "%T"],
            capture_output=True,
            text=True,
            env=self.env,
        )
        return done.returncode == 0 and done.stdout.strip() == "idle"

    # -- using ------------------------------------------------------------------------------

    def client(self, argv, check=True):
        """Runs a Slurm client command against this cluster; its stdout."""
        done = subprocess.run(argv, capture_output=True, text=True, env=self.env)
        if check and done.returncode != 0:
            raise ClusterError(
                f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}\n{self.logs()}"
            )
        return done.stdout

    def sbatch(self, args):
        """Submits a batch job (or array); its job id."""
        out = self.client(["sbatch", "--parsable", *args]).strip()
        return out.split(";")[0]

    def job_fields(self, job_id):
        """Each record's fields (for an array, each task's) of scontrol show job."""
        out = self.client(["scontrol", "--oneliner", "show", "job", str(job_id)])
        return [dict(field.split("=", 1) for field in line.split() if "=" in field)
                for line in out.splitlines() if "JobState=" in line]

    def wait_field(self, job_id, key, value, timeout):
        """Waits until the job's field says value (a scheduler's pass may take a while)."""
        deadline = time.monotonic() + timeout
        while True:
            fields = self.job_fields(job_id)
            if fields and all(f.get(key) == value for f in fields):
                return
            if time.monotonic() > deadline:
                raise ClusterError(f"job {job_id}'s {key} is not {value} after {timeout} s: "
                                   f"{fields}\n" + self.logs())
            time.sleep(0.5)

    def job_states(self, job_id):
        """{task or job id: state} of a job, or of each task of an array, from scontrol."""
        states = {}
        for fields in self.job_fields(job_id):
            task = fields.get("ArrayTaskId")
            key = f"{fields['ArrayJobId']}_{task}" if task is not None else fields["JobId"]
            states[key] = fields["JobState"]
        return states

    def wait_jobs(self, job_ids, timeout, finished=("COMPLETED", "FAILED", "CANCELLED",
                                                     "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY",
                                                     "BOOT_FAIL", "DEADLINE", "PREEMPTED")):
        """Waits until every task of the jobs has ended; their states."""
        deadline = time.monotonic() + timeout
        while True:
            states = {}
            for job in job_ids:
                states.update(self.job_states(job))
            # An array whose tasks have not all been split off yet shows as one pending
            # record, so an ended state everywhere is an ended array.
            if states and all(s in finished for s in states.values()):
                return states
            for name, proc in self.daemons.items():
                if proc.poll() is not None:
                    raise ClusterError(
                        f"{name} ended with status {proc.returncode} while jobs ran: {states}\n"
                        + self.logs()
                    )
            if time.monotonic() > deadline:
                raise ClusterError(f"jobs still not done after {timeout} s: {states}\n" + self.logs())
            time.sleep(0.5)

    def logs(self):
        """What every daemon wrote: its log file and its stderr, the last lines of each."""
        parts = []
        for name in ("munged", "slurmctld", "slurmd"):
            for suffix in (".log", ".stderr"):
                path = self.log_dir / f"{name}{suffix}"
                if path.exists():
                    parts.append(f"--- {path.name} ---\n{_tail(path)}")
        return "\n".join(parts) if parts else "(no daemon wrote anything)"

    # -- stopping ---------------------------------------------------------------------------

    def stop(self):
        """Ends every job, then every daemon, then whatever job step outlived its slurmd."""
        if self in SlurmCluster.running:
            SlurmCluster.running.remove(self)
        if "slurmctld" in self.daemons and self.daemons["slurmctld"].poll() is None:
            subprocess.run(
                ["scancel", "--full", "--quiet", f"--user={os.getuid()}"],
                capture_output=True,
                env=self.env,
                timeout=30,
            )
            # The steps end their jobs and then themselves; slurmd must outlive them to be
            # told. Whatever is left after the deadline is ended below all the same.
            deadline = time.monotonic() + 20
            while self._job_processes() and time.monotonic() < deadline:
                time.sleep(0.2)
        for name in ("slurmd", "slurmctld", "munged"):
            proc = self.daemons.get(name)
            if proc is None or proc.poll() is not None:
                continue
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        # A killed step leaves its job's processes to this process in turn: a level a round.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            left = self._job_processes()
            if not left:
                break
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self._reap()
            time.sleep(0.05)
        self._reap()

    def _job_processes(self):
        """This cluster's job steps and jobs among this process's children.

        As the subreaper (see _adopt_orphans) this process receives every slurmstepd; each
        carries the cluster's SLURM_CONF in its environment, as do the jobs they start, so a
        process of another cluster the same test runs is never taken for one of this one's.
        """
        self._reap()
        daemons = {p.pid for p in self.daemons.values()}
        mark = f"SLURM_CONF={self.conf}".encode()
        found = []
        for pid in _children_of(os.getpid()):
            if pid in daemons:
                continue
            try:
                environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if mark in environ:
                found.append(pid)
        return found

    def _reap(self):
        """Collects the ended processes handed to this process (never a daemon, waited for
        by its Popen)."""
        daemons = {p.pid for p in self.daemons.values()}
        for pid in _children_of(os.getpid()):
            if pid in daemons:
                continue
            try:
                state = Path(f"/proc/{pid}/stat").read_text()
            except OSError:
                continue
            if state[state.rindex(")") + 2] == "Z":
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass
