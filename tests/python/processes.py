"""Child processes in the tests: those whose parent is a given one, read
from /proc (a child that an engine call left behind, running or not reaped,
shows here), a Python child interrupted as by Ctrl-C, and the one guard
against a child that hangs.

The guard watches the work, not the clock: a child is waited for as long as
it, or a process below it, keeps using CPU time, however busy the machine
and however long that takes. Only a child whose tree uses no CPU time at all
for a whole stall window (STALL_SECONDS by default) is taken for hung: it is
killed with everything below it and the test fails, saying "still running
after N s". Every test that waits for a child waits through run(),
communicate(), read_until(), wait_for() or interrupted() below."""
import os
import select
import signal
import subprocess
import time

import pytest

# How long a child's tree may use no CPU time before it counts as hung. A
# child that waits on purpose (for a lock, for a signal the test sends) does
# so far more briefly.
STALL_SECONDS = 300.0
# How often the guard looks at the child.
POLL_SECONDS = 0.5

_TICK = os.sysconf("SC_CLK_TCK")


def _stats():
    """pid -> (parent pid, CPU seconds: own and reaped children's, user and
    system) of every process /proc shows."""
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            found[int(entry)] = (int(fields[1]), sum(int(n) for n in fields[11:15]) / _TICK)
    return found


def _tree(pid, stats):
    """pid and every process below it."""
    below = {}
    for child, (parent, _) in stats.items():
        below.setdefault(parent, []).append(child)
    tree, todo = [], [pid]
    while todo:
        current = todo.pop()
        tree.append(current)
        todo.extend(below.get(current, []))
    return tree


def children_of(pid):
    return [child for child, (parent, _) in _stats().items() if parent == pid]


def cpu_seconds(pid):
    """The CPU time the process and the processes below it have used (those
    it has reaped included), in seconds."""
    stats = _stats()
    return sum(stats[p][1] for p in _tree(pid, stats) if p in stats)


class _Watch:
    """Tells whether a process's tree has used CPU time within the last
    `stall` seconds; when it has not, kills the tree and fails the test."""

    def __init__(self, process, stall, what):
        self.process, self.stall, self.what = process, stall, what
        self.started = self.progressed = self.looked = time.monotonic()
        self.used = cpu_seconds(process.pid)

    def check(self):
        now = time.monotonic()
        if now - self.looked < min(POLL_SECONDS, self.stall / 4):
            return
        self.looked = now
        # Any change is work: time used, or a process of the tree that ended.
        used = cpu_seconds(self.process.pid)
        if used != self.used:
            self.used, self.progressed = used, now
        elif now - self.progressed >= self.stall:
            self.kill()
            try:
                _, err = self.process.communicate()
            except ValueError:  # the output is read elsewhere
                err = None
            tail = ("; its last output: " + err[-2000:]) if err else ""
            pytest.fail("%s still running after %.0f s: it used no CPU time for %g s%s"
                        % (self.what, now - self.started, self.stall, tail), pytrace=False)

    def kill(self):
        """Kills the process and everything below it, and returns once they
        are gone (a killed process ends as soon as it runs again)."""
        tree = _tree(self.process.pid, _stats())
        for pid in reversed(tree):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.process.wait()
        while any(running(pid) for pid in tree[1:]):
            time.sleep(0.01)


def running(pid):
    """Whether the process is there and has not ended (a zombie has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def communicate(process, input=None, stall=STALL_SECONDS, what=None):
    """process.communicate(input) under the guard: (stdout, stderr) once the
    process has ended."""
    watch = _Watch(process, stall, what or "the child %s" % _name(process.args))
    while True:
        try:
            return process.communicate(input, timeout=POLL_SECONDS)
        except subprocess.TimeoutExpired:
            input = None  # sent once, with the first call
            watch.check()


def run(args, input=None, stall=STALL_SECONDS, what=None, capture_output=False, check=False, **popen):
    """subprocess.run under the guard (it takes the same arguments, but no
    timeout: the stall window replaces it)."""
    if capture_output:
        popen["stdout"] = popen["stderr"] = subprocess.PIPE
    if input is not None:
        popen["stdin"] = subprocess.PIPE
    with subprocess.Popen(args, **popen) as process:
        try:
            out, err = communicate(process, input, stall, what)
        except BaseException:
            if process.poll() is None:
                _Watch(process, stall, "").kill()
            raise
    done = subprocess.CompletedProcess(process.args, process.returncode, out, err)
    if check:
        done.check_returncode()
    return done


def wait_for(condition, process, stall=STALL_SECONDS, what=None):
    """Waits until condition() holds or the process has ended, as long as
    the process's tree keeps using CPU time; gives condition()'s last value."""
    watch = _Watch(process, stall, what or "the child %s" % _name(process.args))
    while not condition() and process.poll() is None:
        time.sleep(POLL_SECONDS / 10)
        watch.check()
    return condition()


def _name(args):
    text = " ".join(args) if isinstance(args, (list, tuple)) else str(args)
    return repr(text[:80])


def read_until(process, ready, stall=STALL_SECONDS):
    """Reads the process's standard output (a pipe, text) until a line that
    starts with `ready` or for which `ready(line)` holds, under the guard;
    gives the output that followed that line (communicate() gives the rest).
    A process that ends first fails the test with its standard error."""
    test = ready if callable(ready) else (lambda line: line.startswith(ready))
    watch = _Watch(process, stall, "the child %s, before it printed the line awaited," % _name(process.args))
    # Read from the pipe itself, so that no line waits in a buffer the wait
    # does not see.
    pending, start = b"", 0
    while True:
        end = pending.find(b"\n", start)
        if end >= 0:
            if test(pending[start:end].decode(errors="replace")):
                return pending[end + 1:].decode(errors="replace")
            start = end + 1
        elif select.select([process.stdout], [], [], POLL_SECONDS)[0]:
            chunk = os.read(process.stdout.fileno(), 65536)
            assert chunk, process.stderr.read()[-3000:]
            pending += chunk
        else:
            watch.check()


def interrupted(args, ready, when_ready, stall=STALL_SECONDS):
    """Runs args (a Python child) until it prints a line starting with
    `ready`, then calls when_ready(process) and sends it SIGINT, as a Ctrl-C
    would; gives (exit status, standard output, standard error) once it has
    ended, and kills it should the test fail before. The waits are guarded
    as communicate() guards them."""
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ))
    try:
        before = read_until(process, ready, stall)
        when_ready(process)
        process.send_signal(signal.SIGINT)
        out, err = communicate(process, stall=stall)
        out = before + out
    finally:
        if process.poll() is None:
            _Watch(process, stall, "").kill()
    return process.returncode, out, err
