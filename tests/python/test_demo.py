"""The main job, scripts/demo, run as a user runs it: on a small real part,
without any STEP part at hand, then with bad paths. What it exported is read
back by gmsh in a process of its own."""
import json
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "scripts", "demo.py")
sys.path.insert(0, os.path.dirname(__file__))
from processes import run  # noqa: E402
from step_samples import step_sample  # noqa: E402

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


def bodies(inp):
    """The node sets of the connected parts of the INP file's elements."""
    parent = {}

    def root(node):
        while parent.setdefault(node, node) != node:
            parent[node] = parent[parent[node]]
            node = parent[node]
        return node

    in_elements = False
    for line in inp.splitlines():
        if line.startswith("*"):
            in_elements = line.startswith("*Element")
        elif in_elements and line.strip():
            nodes = [int(n) for n in line.split(",")[1:] if n.strip()]
            for node in nodes[1:]:
                parent[root(node)] = root(nodes[0])
    parts = {}
    for node in list(parent):
        parts.setdefault(root(node), set()).add(node)
    return list(parts.values())


def run_demo(*args, env=None):
    return run([sys.executable, DEMO, *args], capture_output=True, text=True, env=env)


def test_demo_builds_saves_reloads_and_exports(tmp_path):
    step = step_sample("face_recognition_sample_part.stp")
    out = tmp_path / "out"
    temporary, home = tmp_path / "tmp", tmp_path / "home"
    temporary.mkdir()
    home.mkdir()
    done = run_demo(step, str(out), env=dict(os.environ, TMPDIR=str(temporary), HOME=str(home)))
    assert done.returncode == 0, done.stdout + done.stderr
    assert "The reloaded model matches the one built." in done.stdout
    progress = [line for line in done.stdout.splitlines() if line.startswith("[")]
    assert len(progress) == 12 and progress[-1].endswith("exporting the master mesh as MSH, MED, INP and STL")
    # Engine log lines stay in the log file, off the terminal.
    assert "C++[" not in done.stdout and (out / "engine.log").stat().st_size > 0

    # Only the output directory was written: nothing is left in the temporary
    # one, nor in the home directory (where gmsh's FLTK would keep its
    # preferences).
    assert sorted(p.name for p in out.iterdir()) == ["demo.cbf", "engine.log", "geometry", "mesh"]
    assert list(temporary.iterdir()) == [] and list(home.rglob("*")) == []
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
    read = run([sys.executable, "-c", GMSH_COUNTS, str(mesh_dir / "DefaultMasterMesh.msh")],
               capture_output=True, text=True)
    assert read.returncode == 0, read.stderr
    counts = json.loads(read.stdout.strip().splitlines()[-1])
    assert counts["elements"].get("Triangle 3") == summary["TRIANGLE_3NODE"]
    assert counts["elements"].get("Tetrahedron 4") == summary["TETRAHEDRON_4NODE"]
    assert counts["nodes"] >= nodes
    # The INP file writes every element under the solver type the demo gave it.
    inp = (mesh_dir / "DefaultMasterMesh.inp").read_text()
    types = {line.split("type=")[1].split(",")[0] for line in inp.splitlines() if line.startswith("*Element")}
    assert types == {"S3", "C3D4"}, types
    # Two bodies: the plate (its volume stands on its skin's nodes) and the part's skin.
    assert len(bodies(inp)) == 2


# The other sample parts, each through every step at the demo's own sizes
# (the part at its diagonal over 12). Their skins come out sound: every
# triangle edge used by two triangles (one on the free boundary of the open
# spline surface), never by the three or four of a fold. A rod of as1_pe_203
# far thinner than that size folds unless refined by its curvature.
@pytest.mark.parametrize("name,edge_uses", [
    ("as1_pe_203.stp", {2}), ("splinecage.stp", {1, 2}), ("Ventilator.stp", {2})])
def test_demo_runs_through_on_every_sample_part(tmp_path, name, edge_uses):
    step = step_sample(name)
    out = tmp_path / "out"
    done = run_demo(step, str(out))
    assert done.returncode == 0, done.stdout + done.stderr
    progress = [line for line in done.stdout.splitlines() if line.startswith("[")]
    assert len(progress) == 12 and "The reloaded model matches the one built." in done.stdout
    uses = {}
    in_shells = False
    for line in (out / "mesh" / "DefaultMasterMesh.inp").read_text().splitlines():
        if line.startswith("*"):
            in_shells = line.startswith("*Element") and "type=S3" in line
        elif in_shells and line.strip():
            a, b, c = (int(n) for n in line.split(",")[1:4])
            for edge in ((a, b), (b, c), (c, a)):
                key = (min(edge), max(edge))
                uses[key] = uses.get(key, 0) + 1
    assert set(uses.values()) == edge_uses


def test_demo_without_samples_builds_its_part_with_the_kit_and_says_so(tmp_path):
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    done = run_demo(env=dict(os.environ, TMPDIR=str(temporary), VORN_STEP_DATA_DIR=str(tmp_path / "no-samples")))
    assert done.returncode == 0, done.stdout + done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("demo: no sample STEP part at " + str(tmp_path / "no-samples")), lines[0]
    assert "angle bracket built with the kit" in lines[0]
    progress = [line for line in lines if line.startswith("[")]
    assert len(progress) == 12 and "angle bracket with three holes, built with the kit" in progress[3]
    assert not any("STEP import" in line for line in progress)
    assert "The reloaded model matches the one built." in done.stdout
    assert any(line.split()[-2:] == ["Angle", "bracket"] for line in lines), done.stdout
    # The default output directory is a new one in the temporary directory.
    [out] = temporary.iterdir()
    assert f"Output directory: {out}" in done.stdout
    for ext in ("msh", "med", "inp", "stl"):
        assert (out / "mesh" / f"DefaultMasterMesh.{ext}").stat().st_size > 0


@pytest.mark.parametrize("step,output,message", [
    ("missing.stp", None, "STEP file not found or not readable"),
    (None, "a-file", "output path is not a directory"),
])
def test_demo_refuses_bad_paths_with_one_error_line(tmp_path, step, output, message):
    (tmp_path / "a-file").write_text("not a directory")
    (tmp_path / "part.stp").write_text("ISO-10303-21;")   # not read: the output path is refused first
    step = str(tmp_path / (step or "part.stp"))
    done = run_demo(step, str(tmp_path / (output or "out")))
    assert done.returncode != 0
    errors = done.stderr.strip().splitlines()
    assert len(errors) == 1 and errors[0].startswith("demo: error: ") and message in errors[0]
    assert not (tmp_path / "out").exists()


def test_a_failure_after_the_engine_started_names_its_log_and_repeats_its_reason(tmp_path):
    # A file that is no STEP file: the engine refuses it and says why in its
    # log; the demo's one error line repeats that and names the log file.
    part = tmp_path / "part.stp"
    part.write_text("this is not a STEP file\n")
    out = tmp_path / "out"
    done = run_demo(str(part), str(out))
    assert done.returncode != 0
    errors = done.stderr.strip().splitlines()
    assert len(errors) == 1 and errors[0].startswith("demo: error: the STEP file could not be imported"), errors
    log = out / "engine.log"
    assert str(log) in errors[0], errors[0]
    logged = [line for line in log.read_text().splitlines() if "[ERROR]" in line]
    # The engine's reason names the file it refused.
    assert logged and str(part) in logged[-1], logged
    assert "last engine error: " in errors[0] and str(part) in errors[0].split("last engine error: ")[1], errors


def test_a_setting_the_engine_refuses_ends_the_demo_with_one_line(tmp_path):
    # The engine raises ValueError naming the variable and its value; the
    # demo says that in its one line and names its log, without a traceback.
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    done = run_demo(env=dict(os.environ, TMPDIR=str(temporary), VORN_TESSELLATION_MEMORY_MB="abc",
                             VORN_STEP_DATA_DIR=str(tmp_path / "no-samples")))
    assert done.returncode == 1
    errors = done.stderr.strip().splitlines()
    assert len(errors) == 1 and errors[0].startswith("demo: error: "), done.stderr
    [out] = temporary.iterdir()
    assert 'VORN_TESSELLATION_MEMORY_MB is "abc"' in errors[0] and str(out / "engine.log") in errors[0], errors
