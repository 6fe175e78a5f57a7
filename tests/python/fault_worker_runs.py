"""Runs a worker script of the write-fault tests under the preload shim that
makes chosen writes fail, and reads back what it printed: a "RESULT <json>"
line per case and, between "<<<TAG" and "TAG>>>", the log of each case."""
import json
import os
import sys

import processes

HERE = os.path.dirname(os.path.abspath(__file__))


def run_fault_worker(worker, cases, work, tag):
    """Returns (results, logs) of the cases, in their order."""
    shim = os.environ.get("VORN_WRITE_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_WRITE_FAULT_SHIM must name the built preload library (ctest sets it)"
    env = dict(os.environ, LD_PRELOAD=shim, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = processes.run([sys.executable, os.path.join(HERE, worker), json.dumps(cases), str(work)],
                         capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    results, logs, log = [], [], None
    for line in done.stdout.splitlines():
        if line == "<<<" + tag:
            log = []
        elif line == tag + ">>>":
            logs.append(log)
            log = None
        elif line.startswith("RESULT "):
            results.append(json.loads(line[len("RESULT "):]))
        elif log is not None:
            log.append(line)
    assert len(results) == len(cases) == len(logs), done.stdout[-3000:]
    return results, logs
