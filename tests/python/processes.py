"""Child processes in the tests: those whose parent is a given one, read
from /proc (a child that an engine call left behind, running or not reaped,
shows here), and a Python child interrupted as by Ctrl-C."""
import os
import signal
import subprocess


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open("/proc/%s/stat" % entry).read()
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(entry))
    return found


def interrupted(args, ready, when_ready, timeout):
    """Runs args (a Python child) until it prints a line starting with
    `ready`, then calls when_ready(process) and sends it SIGINT, as a Ctrl-C
    would; gives (exit status, standard output, standard error) once it has
    ended, and kills it should the test fail before."""
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ))
    try:
        while True:
            line = process.stdout.readline()
            assert line, process.stderr.read()[-3000:]
            if line.startswith(ready):
                break
        when_ready(process)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=timeout)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return process.returncode, out, err
