"""An export whose writes fail as on a full disk, a failing device or under
a file-size limit returns False with one ERROR naming the file and the
system's reason; the file an earlier export wrote stays byte for byte and
no temporary file is left; the next export without the fault works. The
faults come from a preload library (tests/faults) or RLIMIT_FSIZE, in one
child interpreter. Ctrl-C while a STEP export translates or writes its file
gives KeyboardInterrupt, with the earlier file as it was and nothing beside
it."""
import errno
import json
import os
import signal
import sys
import textwrap

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import processes  # noqa: E402
from fault_worker_runs import run_fault_worker  # noqa: E402
from step_samples import step_sample  # noqa: E402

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
# gmsh writes on after a write refused for an instant: its file lacks a chunk
# in its middle and ends as its format ends. The master mesh's MSH file
# (gmsh's default form) is read back whole; its STL writer is our own and
# sees the refused write itself. Export, what the ERROR says.
REFUSED_ONCE = {"env": {"VORN_FAULT_PATH": FOLDER, "VORN_FAULT_NTH": "2", "VORN_FAULT_ERRNO": str(errno.EFBIG)}}
REFUSED_ONCE_CASES = [
    ("master mesh msh", "it does not hold the mesh written into it ("),
    ("master mesh stl", "Failed to write "),
]


@pytest.fixture(scope="module")
def outcomes(tmp_path_factory):
    cases = [{"export": export, "fault": FAULTS[fault][1]} for export, fault in CASES]
    cases += [{"export": export, "fault": REFUSED_ONCE} for export, _ in REFUSED_ONCE_CASES]
    return run_fault_worker("export_faults_worker.py", cases, tmp_path_factory.mktemp("export_faults"), "EXPORT")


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


@pytest.mark.parametrize("number", range(len(REFUSED_ONCE_CASES)),
                         ids=[export + ": write refused once mid-file" for export, _ in REFUSED_ONCE_CASES])
def test_a_chunk_missing_mid_file_fails_the_export_and_keeps_the_earlier_file(outcomes, number):
    lacks = REFUSED_ONCE_CASES[number][1]
    results, logs = outcomes
    result = dict(results[len(CASES) + number])
    path = result.pop("path")
    errors = [line for line in logs[len(CASES) + number] if "[ERROR]" in line]
    assert len(errors) == 1, logs[len(CASES) + number]
    assert "write " + path + ": " + lacks in errors[0], errors[0]
    assert result == {"first": True, "faulty": False, "unchanged": True, "next": True}


STEP_WRITE_CHILD = textwrap.dedent("""
    import json, os, sys
    import vorncore
    from processes import children_of
    target = sys.argv[1]
    box = vorncore.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 20.0, 30.0)
    try:
        result = vorncore.ExportOperations().export_step(box, target)
    except KeyboardInterrupt:
        result = "KeyboardInterrupt"
    print("RESULT " + json.dumps({"result": result, "children": children_of(os.getpid())}), flush=True)
""")


# The write-fault library sends SIGINT to the process group (as Ctrl-C on a
# terminal does) at the STEP writer's first write to the temporary file; the
# write goes on, and the writer, which asks for Ctrl-C before each block it
# writes and once more at its end, stops there.
def test_ctrl_c_while_a_step_export_writes_keeps_the_earlier_file(tmp_path):
    shim = os.environ.get("VORN_WRITE_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_WRITE_FAULT_SHIM must name the built preload library (ctest sets it)"
    target = tmp_path / "box.step"
    target.write_bytes(b"the earlier export")
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, LD_PRELOAD=shim, VORN_FAULT_PATH=".writing-", VORN_FAULT_WRITE_SIGNAL="2",
               PYTHONPATH=os.pathsep.join([here, os.environ.get("PYTHONPATH", "")]))
    done = processes.run([sys.executable, "-c", STEP_WRITE_CHILD, str(target)], capture_output=True, text=True,
                         env=env, start_new_session=True)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    lines = [line for line in done.stdout.splitlines() if line.startswith("RESULT ")]
    assert lines, done.stdout[-3000:] + done.stderr[-3000:]
    assert json.loads(lines[-1][len("RESULT "):]) == {"result": "KeyboardInterrupt", "children": []}
    assert target.read_bytes() == b"the earlier export"
    assert os.listdir(tmp_path) == ["box.step"]


LARGE_EXPORT_CHILD = textwrap.dedent("""
    import json, os, signal, sys, time
    import vorncore
    from processes import children_of
    source, target, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
    part = vorncore.ImportOperations().import_step(source, False)
    move = vorncore.GeometryTransformOperations()
    large = vorncore.GeometryShapeOperations().make_compound(
        [move.translate_d_x_d_y_d_z_copy(part, 1000.0 * i, 0.0, 0.0) for i in range(copies)])
    exporter = vorncore.ExportOperations()
    # What a whole export costs, once warm.
    for _ in range(2):
        start = time.process_time()
        assert exporter.export_step(large, target) is True
        whole = time.process_time() - start
    # The Ctrl-C comes from the process's own CPU-time clock: the kernel's
    # profiling timer fires once the call has used its share of a whole
    # export, and its handler, run by the engine's next check, sends SIGINT
    # as a terminal would; the check after that one meets the Ctrl-C.
    signal.signal(signal.SIGPROF, lambda *_: signal.raise_signal(signal.SIGINT))
    # An export's CPU time varies with what else the machine runs (caches,
    # a busy sibling core): where an export ends before its share of the
    # timed one has elapsed, the timer never fired and nothing was asked of
    # the export; that share is timed again against the export just made.
    results = []
    for share in (0.05, 0.3, 0.65):
        for attempt in range(5):
            with open(target, "wb") as f:
                f.write(b"the earlier export")
            start = time.process_time()
            try:
                signal.setitimer(signal.ITIMER_PROF, share * whole)
                result = exporter.export_step(large, target)
            except KeyboardInterrupt:
                result = "KeyboardInterrupt"
            finally:
                pending = signal.setitimer(signal.ITIMER_PROF, 0)[0]
            if result is not True or pending == 0:
                break
            whole = time.process_time() - start
        with open(target, "rb") as f:
            kept = f.read() == b"the earlier export"
        results.append({"share": share, "result": result, "kept": kept, "children": children_of(os.getpid()),
                        "listing": sorted(os.listdir(os.path.dirname(target)))})
    print("RESULTS " + json.dumps({"whole": whole, "results": results}), flush=True)
""")


# Ctrl-C at points of a large export (four Ventilators side by side, about
# 17 MB), given as shares of the CPU time a whole export takes: early in the
# translation, about where the translation puts its entities into the model,
# and while the file is written. The child's own CPU clock times the signal,
# so it falls where it is meant to however busy the machine is.
def test_ctrl_c_in_a_large_step_export_keeps_the_earlier_file(tmp_path):
    here = os.path.dirname(os.path.abspath(__file__))
    target = tmp_path / "large.step"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([here, os.environ.get("PYTHONPATH", "")]))
    done = processes.run([sys.executable, "-c", LARGE_EXPORT_CHILD, step_sample("Ventilator.stp"), str(target), "4"],
                         capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    lines = [line for line in done.stdout.splitlines() if line.startswith("RESULTS ")]
    assert lines, done.stdout[-3000:] + done.stderr[-3000:]
    report = json.loads(lines[-1][len("RESULTS "):])
    for result in report["results"]:
        assert result == {"share": result["share"], "result": "KeyboardInterrupt", "kept": True, "children": [],
                          "listing": ["large.step"]}, (report["whole"], result)
