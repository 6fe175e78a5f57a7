"""The tests' guard against a hung child (processes.py) watches the work, not
the clock: a child that keeps using CPU time, itself or in a process below
it, is waited for however long it takes, even many times the stall window;
a child that uses none for a whole window is killed with its descendants,
and the test fails saying how long it was still running. The stall window is
short here to keep the tests fast."""
import subprocess
import sys
import textwrap

import pytest

import processes

STALL = 1.0

# Works for 2 s of its own CPU time: at least two stall windows of wall
# time, however busy the machine.
SPIN = "import time\nwhile time.process_time() < 2.0: pass\nprint('done', flush=True)\n"
# The same work in a child of its own, which the process waits for.
SPIN_BELOW = textwrap.dedent(f"""
    import subprocess, sys
    subprocess.run([sys.executable, "-c", {SPIN!r}], check=True)
    print("done", flush=True)
""")
SLEEP = "import time\nprint('asleep', flush=True)\ntime.sleep(600)\n"
# Sleeps in a child of its own as well: both are killed.
SLEEP_BELOW = textwrap.dedent(f"""
    import subprocess, sys
    child = subprocess.Popen([sys.executable, "-c", {SLEEP!r}])
    print("CHILD %d" % child.pid, flush=True)
    child.wait()
""")


@pytest.mark.parametrize("script", [SPIN, SPIN_BELOW], ids=["itself", "in its child"])
def test_a_child_that_keeps_working_is_waited_for_past_the_stall_window(script):
    done = processes.run([sys.executable, "-c", script], capture_output=True, text=True, stall=STALL)
    assert done.returncode == 0 and done.stdout.splitlines()[-1] == "done", done.stdout + done.stderr


@pytest.mark.parametrize("script", [SLEEP, SLEEP_BELOW], ids=["itself", "in its child"])
def test_a_child_that_uses_no_cpu_time_is_killed_and_reported_still_running(script):
    with pytest.raises(pytest.fail.Exception, match=r"still running after \d+ s: it used no CPU time for 1 s"):
        processes.run([sys.executable, "-c", script], capture_output=True, text=True, stall=STALL)


WAITS = {
    "communicate": lambda process: processes.communicate(process, stall=STALL),
    "read_until": lambda process: processes.read_until(process, "never printed", stall=STALL),
    "wait_for": lambda process: processes.wait_for(lambda: False, process, stall=STALL),
}


@pytest.mark.parametrize("wait", WAITS)
def test_every_wait_of_the_guard_gives_up_on_a_sleeping_tree_and_kills_it(wait):
    process = subprocess.Popen([sys.executable, "-c", SLEEP_BELOW], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        [child] = processes.wait_for(lambda: processes.children_of(process.pid), process)
        with pytest.raises(pytest.fail.Exception, match=r"still running after \d+ s"):
            WAITS[wait](process)
        assert process.poll() is not None and not processes.running(child)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def test_a_child_that_ends_is_not_waited_for():
    quick = subprocess.Popen([sys.executable, "-c", "pass"])
    assert processes.wait_for(lambda: False, quick) is False and quick.returncode == 0
