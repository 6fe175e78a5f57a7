"""A save whose writes fail as on a full disk, a failing device or under a
file-size limit returns False with one ERROR naming the file and the
system's reason (or, for a write refused only for an instant, what the file
lacks); the previous save stays on disk byte for byte and loads as it was;
the next save of the same process without the fault works. Every load is
made by a fresh process and compared bit for bit. The faults come from a
preload library (tests/faults) or RLIMIT_FSIZE, in one child interpreter.
Links planted at the temporary names of a save or of a T2G file's rewrite
are neither written through nor put in place."""
import errno
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fault_worker_runs import run_fault_worker  # noqa: E402


def fault(path, after=0, error=errno.ENOSPC, on_sync=False, nth=0):
    """nth: only the nth write call fails, once."""
    env = {"VORN_FAULT_PATH": path, "VORN_FAULT_AFTER": str(after), "VORN_FAULT_ERRNO": str(error)}
    if on_sync:
        env["VORN_FAULT_FSYNC"] = "1"
    if nth:
        env["VORN_FAULT_NTH"] = str(nth)
    return {"env": env}


MESH = "DefaultMasterMesh.msh"
DOCUMENT = ".cbf"
# id, the fault, a part of the failing file's name, the system's reason.
CASES = [
    ("mesh file: full disk at once", fault(MESH), MESH, "No space left on device"),
    ("mesh file: full disk after 3000 bytes", fault(MESH, 3000), MESH, "No space left on device"),
    ("mesh file: device error after 6000 bytes", fault(MESH, 6000, errno.EIO), MESH, "Input/output error"),
    ("mesh file: flush to disk fails", fault(MESH, error=errno.EIO, on_sync=True), MESH, "Input/output error"),
    ("document: full disk at once", fault(DOCUMENT), DOCUMENT, "No space left on device"),
    ("document: device error after 700000 bytes", fault(DOCUMENT, 700000, errno.EIO), DOCUMENT,
     "Input/output error"),
    ("document: flush to disk fails", fault(DOCUMENT, error=errno.EIO, on_sync=True), DOCUMENT,
     "Input/output error"),
    # gmsh writes on after a refused write: the file lacks a chunk in its
    # middle, and nothing in the system tells any more.
    ("mesh file: the second write refused for an instant", fault(MESH, error=errno.EFBIG, nth=2), MESH,
     "does not hold the mesh written into it"),
    # The document holds a 1 MB ID table: 500 kB lets the mesh file pass.
    ("file-size limit: mesh file", {"fsize": 4000}, MESH, "File too large"),
    ("file-size limit: document", {"fsize": 500000}, DOCUMENT, "File too large"),
    # In a document over 16 MiB the write fails inside the document writer,
    # which must not carry the failure into the next save.
    ("file-size limit: inside the document writer", {"fsize": 4000000, "large": True}, DOCUMENT,
     "File too large"),
]
# A geometry's T2G file that cannot be written: the geometry is not added.
T2G_CASES = [
    ("T2G file: full disk after 2000 bytes", dict(fault(".t2g", 2000), geometry=True), "No space left on device"),
    ("T2G file: device error at once", dict(fault(".t2g", 0, errno.EIO), geometry=True), "Input/output error"),
]


@pytest.fixture(scope="module")
def outcomes(tmp_path_factory):
    cases = [case for _, case, _, _ in CASES] + [case for _, case, _ in T2G_CASES] + [{"links": True}]
    return run_fault_worker("write_faults_worker.py", cases, tmp_path_factory.mktemp("write_faults"), "SAVE")


@pytest.mark.parametrize("number", range(len(CASES)), ids=[name for name, _, _, _ in CASES])
def test_a_failed_write_fails_the_save_and_keeps_the_previous_one(outcomes, number):
    _, _, file_part, reason = CASES[number]
    results, logs = outcomes
    result = results[number]
    errors = [line for line in logs[number] if "[ERROR]" in line]
    assert len(errors) == 1, logs[number]
    assert file_part in errors[0] and reason in errors[0], errors[0]
    assert result == {"save": False, "unchanged": True, "loads": True, "same": True, "next_save": True,
                      "next_loads": True}


@pytest.mark.parametrize("number", range(len(T2G_CASES)), ids=[name for name, _, _ in T2G_CASES])
def test_a_geometry_whose_shape_file_cannot_be_written_is_not_added(outcomes, number):
    results, logs = outcomes
    result = results[len(CASES) + number]
    reason = T2G_CASES[number][2]
    log = logs[len(CASES) + number]
    assert any("[ERROR]" in line and ".t2g: " + reason in line for line in log), log
    assert result == {"added": False, "t2g_unchanged": True, "next_save": True, "next_loads": True}


def test_links_at_temporary_names_are_neither_written_through_nor_put_in_place(outcomes):
    results, logs = outcomes
    result = results[-1]
    assert not [line for line in logs[-1] if "[ERROR]" in line], logs[-1]
    assert result == {"save": True, "loads": True, "linked_load": True, "outside_file": "outside",
                      "outside_directory": ["kept"], "t2g_is_a_file": True, "links_left": []}
