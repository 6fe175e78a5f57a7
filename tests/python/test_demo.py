"""The main job, scripts/demo, run as a user runs it: on a small real part,
then with a bad STEP path. What it exported is read back by gmsh in a
process of its own."""
import json
import os
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "scripts", "demo.py")
STEP_DIR = os.environ.get("VORN_STEP_DATA_DIR", os.path.join(ROOT, "..", "shared", "data", "step"))

GMSH_COUNTS = r"""
import json, sys
import gmsh
gmsh.initialize()
gmsh.option.setNumber("General.Terminal", 0)
gmsh.open(sys.argv[1])
counts = {}
for t in gmsh.model.mesh.getElementTypes():
    counts[gmsh.model.mesh.getElementProperties(t)[0]] = len(gmsh.model.mesh.getElementsByType(t)[0])
print(json.dumps({"nodes": len(gmsh.model.mesh.getNodes()[0]), "elements": counts}))
gmsh.finalize()
"""


def run_demo(*args, env=None):
    return subprocess.run([sys.executable, DEMO, *args], capture_output=True, text=True, timeout=600, env=env)


def test_demo_builds_saves_reloads_and_exports(tmp_path):
    step = os.path.join(STEP_DIR, "face_recognition_sample_part.stp")
    out = tmp_path / "out"
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    done = run_demo(step, str(out), env=dict(os.environ, TMPDIR=str(temporary)))
    assert done.returncode == 0, done.stdout + done.stderr
    assert "The reloaded model matches the one built." in done.stdout
    progress = [line for line in done.stdout.splitlines() if line.startswith("[")]
    assert len(progress) == 12 and progress[-1].endswith("exporting the master mesh as MSH, MED, INP and STL")
    # Engine log lines stay in the log file, off the terminal.
    assert "C++[" not in done.stdout and (out / "engine.log").stat().st_size > 0

    # Only the output directory was written: nothing is left in the temporary one.
    assert sorted(p.name for p in out.iterdir()) == ["demo.cbf", "engine.log", "geometry", "mesh"]
    assert list(temporary.iterdir()) == []
    mesh_dir = out / "mesh"
    for ext in ("msh", "med", "inp", "stl"):
        assert (mesh_dir / f"DefaultMasterMesh.{ext}").stat().st_size > 0

    # The summary's element counts are what gmsh reads back from the MSH export.
    summary = {}
    for line in done.stdout.splitlines():
        parts = line.split()
        if parts[:1] == ["elements"]:
            summary[parts[2]] = int(parts[3])
        if parts[:1] == ["nodes:"]:
            nodes = int(parts[1])
    assert summary.get("TRIANGLE_3NODE", 0) > 0 and summary.get("TETRAHEDRON_4NODE", 0) > 0
    read = subprocess.run([sys.executable, "-c", GMSH_COUNTS, str(mesh_dir / "DefaultMasterMesh.msh")],
                          capture_output=True, text=True, timeout=120)
    assert read.returncode == 0, read.stderr
    counts = json.loads(read.stdout.strip().splitlines()[-1])
    assert counts["elements"].get("Triangle 3") == summary["TRIANGLE_3NODE"]
    assert counts["elements"].get("Tetrahedron 4") == summary["TETRAHEDRON_4NODE"]
    assert counts["nodes"] >= nodes


@pytest.mark.parametrize("step,output,message", [
    ("missing.stp", None, "STEP file not found or not readable"),
    (None, "a-file", "output path is not a directory"),
])
def test_demo_refuses_bad_paths_with_one_error_line(tmp_path, step, output, message):
    (tmp_path / "a-file").write_text("not a directory")
    step = str(tmp_path / step) if step else os.path.join(STEP_DIR, "splinecage.stp")
    done = run_demo(step, str(tmp_path / (output or "out")))
    assert done.returncode != 0
    errors = done.stderr.strip().splitlines()
    assert len(errors) == 1 and errors[0].startswith("demo: error: ") and message in errors[0]
    assert not (tmp_path / "out").exists()
