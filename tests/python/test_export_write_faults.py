"""An export whose writes fail as on a full disk, a failing device or under
a file-size limit returns False with one ERROR naming the file and the
system's reason; the file an earlier export wrote stays byte for byte and
no temporary file is left; the next export without the fault works. The
faults come from a preload library (tests/faults) or RLIMIT_FSIZE, in one
child interpreter."""
import errno
import json
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDER = "/faulty/"
EXPORTS = ["step", "binary stl", "ascii stl", "master mesh msh", "master mesh stl", "master mesh inp",
           "master mesh med"]
# id, the fault, the system's reason.
FAULTS = [
    ("full disk at once", {"env": {"VORN_FAULT_PATH": FOLDER, "VORN_FAULT_AFTER": "0",
                                   "VORN_FAULT_ERRNO": str(errno.ENOSPC)}}, "No space left on device"),
    ("device error after 3000 bytes", {"env": {"VORN_FAULT_PATH": FOLDER, "VORN_FAULT_AFTER": "3000",
                                               "VORN_FAULT_ERRNO": str(errno.EIO)}}, "Input/output error"),
    ("flush to disk fails", {"env": {"VORN_FAULT_PATH": FOLDER, "VORN_FAULT_ERRNO": str(errno.EIO),
                                     "VORN_FAULT_FSYNC": "1"}}, "Input/output error"),
    ("file-size limit", {"fsize": 2000}, "File too large"),
]
CASES = [(export, fault) for export in EXPORTS for fault in range(len(FAULTS))]


@pytest.fixture(scope="module")
def outcomes(tmp_path_factory):
    shim = os.environ.get("VORN_WRITE_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_WRITE_FAULT_SHIM must name the built preload library (ctest sets it)"
    work = tmp_path_factory.mktemp("export_faults")
    env = dict(os.environ, LD_PRELOAD=shim, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    cases = [{"export": export, "fault": FAULTS[fault][1]} for export, fault in CASES]
    done = subprocess.run([sys.executable, os.path.join(HERE, "export_faults_worker.py"), json.dumps(cases),
                           str(work)], capture_output=True, text=True, env=env, timeout=600)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    results, logs, log = [], [], None
    for line in done.stdout.splitlines():
        if line == "<<<EXPORT":
            log = []
        elif line == "EXPORT>>>":
            logs.append(log)
            log = None
        elif line.startswith("RESULT "):
            results.append(json.loads(line[len("RESULT "):]))
        elif log is not None:
            log.append(line)
    assert len(results) == len(CASES) == len(logs), done.stdout[-3000:]
    return results, logs


@pytest.mark.parametrize("number", range(len(CASES)),
                         ids=["%s: %s" % (export, FAULTS[fault][0]) for export, fault in CASES])
def test_a_failed_write_fails_the_export_and_keeps_the_earlier_file(outcomes, number):
    reason = FAULTS[CASES[number][1]][2]
    results, logs = outcomes
    result = dict(results[number])
    path = result.pop("path")
    errors = [line for line in logs[number] if "[ERROR]" in line]
    assert len(errors) == 1, logs[number]
    assert "file " + path + ": " in errors[0] or "write " + path + ": " in errors[0], errors[0]
    assert errors[0].endswith(": " + reason), errors[0]
    assert result == {"first": True, "faulty": False, "unchanged": True, "next": True}
