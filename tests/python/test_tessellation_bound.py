"""Tessellations a caller sizes run where their memory is measured and capped:
fine requests on real parts export, a request beyond the memory bound is
refused naming the bound, and Ctrl-C ends an export with KeyboardInterrupt,
leaving the target as it was and nothing beside it, in its meshing and in the
read-back of the written file; Ctrl-C in the refined size of a T2G
tessellation leaves the model as it was."""
import json
import os
import struct
import sys
import textwrap
import time

import pytest

import vorncore
from processes import interrupted, run
from step_samples import step_sample

BOUND_VARIABLE = "VORN_TESSELLATION_MEMORY_MB"


def errors_in(out):
    return [line for line in out.splitlines() if "[ERROR]" in line]


def leftovers(folder, target):
    return sorted(name for name in os.listdir(folder) if name != os.path.basename(target))


def binary_stl_triangles(path):
    data = open(path, "rb").read()
    count = struct.unpack_from("<I", data, 80)[0]
    assert len(data) == 84 + 50 * count
    return count


@pytest.mark.parametrize("part", ["as1_pe_203.stp", "Ventilator.stp"])
def test_a_fine_request_on_a_real_part_exports(tmp_path, capfd, part):
    shape = vorncore.ImportOperations().import_step(step_sample(part), False)
    exporter = vorncore.ExportOperations()
    extent = exporter.get_default_stl_size(shape) * 25
    target = tmp_path / "part.stl"
    capfd.readouterr()
    assert exporter.export_stl(shape, str(target), extent / 10000, True) is True
    assert binary_stl_triangles(str(target)) > 1000
    assert errors_in(capfd.readouterr().out) == []
    assert leftovers(str(tmp_path), str(target)) == []


@pytest.mark.parametrize("binary", [True, False])
def test_a_request_beyond_the_memory_bound_is_refused_and_the_target_kept(tmp_path, capfd, monkeypatch, binary):
    monkeypatch.setenv(BOUND_VARIABLE, "32")
    target = tmp_path / "sphere.stl"
    target.write_bytes(b"the earlier export")
    sphere = vorncore.Geometry3DPrimitives().make_sphere_r(10.0)
    capfd.readouterr()
    with pytest.raises(ValueError, match=r"deflection 0\.001 needs more than the 32 MiB .*" + BOUND_VARIABLE):
        vorncore.ExportOperations().export_stl(sphere, str(target), 1e-3, binary)
    errors = errors_in(capfd.readouterr().out)
    assert len(errors) == 1 and "32 MiB" in errors[0], errors
    assert target.read_bytes() == b"the earlier export"
    assert leftovers(str(tmp_path), str(target)) == []
    # The same request within the default bound.
    monkeypatch.delenv(BOUND_VARIABLE)
    assert vorncore.ExportOperations().export_stl(sphere, str(target), 1e-3, binary) is True
    assert leftovers(str(tmp_path), str(target)) == []


DEFAULT_SIZE_CHILD = textwrap.dedent("""
    import json, sys
    import vorncore
    shape = vorncore.ImportOperations().import_step(sys.argv[1], False)
    try:
        result = vorncore.ExportOperations().export_stl(shape, sys.argv[2], 0.0, True)
    except ValueError as e:
        result = "ValueError: " + str(e)
    print("RESULT " + json.dumps(result), flush=True)
""")


def test_the_default_size_beyond_the_bound_raises_as_a_chosen_size_does(tmp_path):
    # A real part at its default size, in a process whose bound is far too
    # small for it: ValueError naming the bound, the target as it was.
    target = tmp_path / "part.stl"
    target.write_bytes(b"the earlier export")
    done = run([sys.executable, "-c", DEFAULT_SIZE_CHILD, step_sample("Ventilator.stp"), str(target)],
               capture_output=True, text=True, env=dict(os.environ, **{BOUND_VARIABLE: "1"}))
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    result = [line for line in done.stdout.splitlines() if line.startswith("RESULT ")][-1][len("RESULT "):]
    assert result.startswith('"ValueError: ') and "needs more than the 1 MiB" in result and BOUND_VARIABLE in result, \
        result
    errors = errors_in(done.stdout)
    assert len(errors) == 1 and "1 MiB" in errors[0], errors
    assert target.read_bytes() == b"the earlier export"
    assert leftovers(str(tmp_path), str(target)) == []


def test_the_fast_checks_are_bounded_too(monkeypatch, capfd):
    prim = vorncore.Geometry3DPrimitives()
    sphere = prim.make_sphere_r(10.0)
    measure = vorncore.ExtGeometryMeasureOperations(vorncore.GeometryMeasureOperations())
    monkeypatch.setenv(BOUND_VARIABLE, "32")
    with pytest.raises(RuntimeError, match="32 MiB"):
        measure.fast_intersect(sphere, sphere, 0.0, 1e-3)
    monkeypatch.delenv(BOUND_VARIABLE)
    assert measure.fast_intersect(sphere, sphere, 0.0, 1e-3)[0] is True


def healthy_shapes():
    prim = vorncore.Geometry3DPrimitives()
    return {
        "box": prim.make_box_dx_dy_dz(100.0, 40.0, 10.0),
        "sphere": prim.make_sphere_r(10.0),
        "cylinder": prim.make_cylinder_r_h(5.0, 20.0),
        "torus": prim.make_torus_r_r(10.0, 2.0),
    }


@pytest.mark.parametrize("name", ["box", "sphere", "cylinder", "torus"])
@pytest.mark.parametrize("relative", [0.0, 1.0 / 25, 1.0 / 5000, 1e-4])
def test_healthy_deflections_still_export(tmp_path, capfd, name, relative):
    shape = healthy_shapes()[name]
    exporter = vorncore.ExportOperations()
    extent = exporter.get_default_stl_size(shape) * 25
    target = tmp_path / "part.stl"
    assert exporter.export_stl(shape, str(target), relative * extent, True) is True
    assert binary_stl_triangles(str(target)) > 0
    assert errors_in(capfd.readouterr().out) == []


CHILD = textwrap.dedent("""
    import json, sys
    import vorncore
    what, target = sys.argv[1], sys.argv[2]
    if what == "sphere":
        shape, deflection = vorncore.Geometry3DPrimitives().make_sphere_r(10.0), 6e-4
    else:
        shape = vorncore.ImportOperations().import_step(what, False)
        deflection = vorncore.ExportOperations().get_default_stl_size(shape) * 25 / 10000
    try:
        # Said inside the try: a Ctrl-C that comes just before the call ends
        # it as one during the call does, never the child itself.
        print("CALLING", flush=True)
        result = vorncore.ExportOperations().export_stl(shape, target, deflection, True)
    except KeyboardInterrupt:
        result = "KeyboardInterrupt"
    print("RESULT " + json.dumps(result), flush=True)
""")


# Ctrl-C early in an export of a real part (seconds of meshing), and a
# second into a longer one.
@pytest.mark.parametrize("what,delay", [("Ventilator.stp", 0.3), ("sphere", 1.0)])
def test_ctrl_c_ends_an_export_with_keyboard_interrupt(tmp_path, what, delay):
    source = step_sample(what) if what.endswith(".stp") else what
    target = tmp_path / "part.stl"
    target.write_bytes(b"the earlier export")
    status, out, err = interrupted([sys.executable, "-c", CHILD, source, str(target)], "CALLING",
                                   lambda process: time.sleep(delay))
    assert status == 0, out[-3000:] + err[-3000:]
    assert 'RESULT "KeyboardInterrupt"' in out, out[-3000:]
    assert target.read_bytes() == b"the earlier export"
    assert leftovers(str(tmp_path), str(target)) == []


READ_BACK_CHILD = textwrap.dedent("""
    import json, sys
    import vorncore
    target, binary = sys.argv[1], sys.argv[2] == "binary"
    sphere = vorncore.Geometry3DPrimitives().make_sphere_r(10.0)
    try:
        result = vorncore.ExportOperations().export_stl(sphere, target, 0.05, binary)
    except KeyboardInterrupt:
        result = "KeyboardInterrupt"
    print("RESULT " + json.dumps(result), flush=True)
""")


# The write-fault library sends SIGINT as the export's caller starts to read
# its written file back (the meshing child has ended and written it whole):
# the Ctrl-C lands in the read-back, however fast the machine is.
@pytest.mark.parametrize("form", ["ascii", "binary"])
def test_ctrl_c_while_an_export_is_read_back_keeps_the_target(tmp_path, form):
    shim = os.environ.get("VORN_WRITE_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_WRITE_FAULT_SHIM must name the built preload library (ctest sets it)"
    target = tmp_path / "part.stl"
    target.write_bytes(b"the earlier export")
    env = dict(os.environ, LD_PRELOAD=shim, VORN_FAULT_PATH=".writing-", VORN_FAULT_READ_SIGNAL="2")
    done = run([sys.executable, "-c", READ_BACK_CHILD, str(target), form], capture_output=True, text=True,
               env=env)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    assert 'RESULT "KeyboardInterrupt"' in done.stdout, done.stdout[-3000:]
    assert target.read_bytes() == b"the earlier export"
    assert leftovers(str(tmp_path), str(target)) == []
    # Without the signal the same export is written and read back whole.
    done = run([sys.executable, "-c", READ_BACK_CHILD, str(target), form], capture_output=True, text=True)
    assert "RESULT true" in done.stdout, done.stdout[-3000:] + done.stderr[-3000:]
    assert target.read_bytes().startswith(b"solid" if form == "ascii" else b"")
    assert leftovers(str(tmp_path), str(target)) == []


REFINED_CHILD = textwrap.dedent("""
    import json, os, sys
    import vorncore
    base, here = sys.argv[1], sys.argv[2]
    sys.path.insert(0, here)
    import model_snapshot
    from processes import children_of
    model = vorncore.Model(vorncore.ModelConfiguration("m", base, "geo", "mesh"))
    item = model.add_file("Part", model.add_container("Geometry").get_instance_id()).get_instance_id()
    box = vorncore.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 20.0, 30.0)
    before = model_snapshot.snapshot(model, base, exact=True)
    files = sorted(os.listdir(os.path.join(base, "geo")))
    # The kernel-fault library stops the curvature survey of the refined
    # size at its first face until a signal comes.
    os.environ["VORN_KERNEL_FAULT"] = "pause"
    try:
        result = model.add_geometry(item, box, False, True, {}).is_valid()
    except KeyboardInterrupt:
        result = "KeyboardInterrupt"
    del os.environ["VORN_KERNEL_FAULT"]
    kept = (model_snapshot.snapshot(model, base, exact=True) == before and
            sorted(os.listdir(os.path.join(base, "geo"))) == files)
    children = children_of(os.getpid())
    again = model.add_geometry(item, box, False, True, {}).is_valid()
    print("RESULT " + json.dumps({"result": result, "kept": kept, "children": children, "again": again}),
          flush=True)
""")


def test_ctrl_c_during_the_refined_size_of_a_tessellation_keeps_the_model(tmp_path, monkeypatch):
    shim = os.environ.get("VORN_KERNEL_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_KERNEL_FAULT_SHIM must name the built preload library (ctest sets it)"
    monkeypatch.setenv("LD_PRELOAD", shim)
    status, out, err = interrupted([sys.executable, "-c", REFINED_CHILD, str(tmp_path),
                                    os.path.dirname(os.path.abspath(__file__))], "KERNEL PAUSED",
                                   lambda process: None)
    assert status == 0, out[-3000:] + err[-3000:]
    line = [entry for entry in out.splitlines() if entry.startswith("RESULT ")][-1]
    result = json.loads(line[len("RESULT "):])
    assert result == {"result": "KeyboardInterrupt", "kept": True, "children": [], "again": True}, \
        (result, out[-3000:], err[-3000:])


SURVEY_CRASH_CHILD = textwrap.dedent("""
    import json, os
    import vorncore
    exporter = vorncore.ExportOperations()
    box = vorncore.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 20.0, 30.0)
    # The kernel-fault library crashes the curvature survey's child.
    os.environ["VORN_KERNEL_FAULT"] = "segv"
    try:
        result = exporter.get_refined_stl_size(box)
    except Exception as e:
        result = type(e).__name__ + ": " + str(e)
    del os.environ["VORN_KERNEL_FAULT"]
    print("RESULT " + json.dumps({"result": result, "again": exporter.get_refined_stl_size(box)}), flush=True)
""")


def test_a_crash_of_the_refined_size_survey_raises_with_the_childs_reason(tmp_path):
    shim = os.environ.get("VORN_KERNEL_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_KERNEL_FAULT_SHIM must name the built preload library (ctest sets it)"
    done = run([sys.executable, "-c", SURVEY_CRASH_CHILD], capture_output=True, text=True,
               env=dict(os.environ, LD_PRELOAD=shim))
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    result = json.loads([line for line in done.stdout.splitlines() if line.startswith("RESULT ")][-1][7:])
    said = result["result"]
    assert said.startswith("RuntimeError: GetRefinedStlSize: the curvature survey of the shape failed"), said
    assert "signal 11" in said, said
    assert result["again"] == pytest.approx(0.6, abs=1e-6), result
