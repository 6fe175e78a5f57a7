"""Tessellations a caller sizes: a runaway deflection is refused before any
work starts, healthy ones still export, and Ctrl-C ends a long export with
KeyboardInterrupt, leaving the target as it was and nothing beside it."""
import os
import signal
import subprocess
import sys
import textwrap

import pytest

import vorncore


def errors_in(out):
    return [line for line in out.splitlines() if "[ERROR]" in line]


def leftovers(folder, target):
    return sorted(name for name in os.listdir(folder) if name != os.path.basename(target))


@pytest.mark.parametrize("binary", [True, False])
def test_a_runaway_deflection_is_refused_and_the_target_kept(tmp_path, capfd, binary):
    target = tmp_path / "sphere.stl"
    target.write_bytes(b"the earlier export")
    sphere = vorncore.Geometry3DPrimitives().make_sphere_r(10.0)
    capfd.readouterr()
    with pytest.raises(ValueError, match=r"would make about .* triangles, more than the 1e\+06"):
        vorncore.ExportOperations().export_stl(sphere, str(target), 1e-5, binary)
    errors = errors_in(capfd.readouterr().out)
    assert len(errors) == 1 and "would make about" in errors[0] and "1e+06" in errors[0], errors
    assert target.read_bytes() == b"the earlier export"
    assert leftovers(str(tmp_path), str(target)) == []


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
    assert target.stat().st_size > 84
    assert errors_in(capfd.readouterr().out) == []


CHILD = textwrap.dedent("""
    import json, os, sys, time
    import vorncore
    sphere = vorncore.Geometry3DPrimitives().make_sphere_r(10.0)
    try:
        # Said inside the try: a Ctrl-C that comes just before the call ends
        # it as one during the call does, never the child itself.
        print("CALLING", flush=True)
        # Large but allowed: some seconds of meshing on any machine.
        result = vorncore.ExportOperations().export_stl(sphere, sys.argv[1], 6e-4, True)
    except KeyboardInterrupt:
        result = "KeyboardInterrupt"
    print("RESULT " + json.dumps(result), flush=True)
""")


def test_ctrl_c_ends_a_long_export_with_keyboard_interrupt(tmp_path):
    target = tmp_path / "sphere.stl"
    target.write_bytes(b"the earlier export")
    process = subprocess.Popen([sys.executable, "-c", CHILD, str(target)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=dict(os.environ))
    try:
        while True:
            line = process.stdout.readline()
            assert line, process.stderr.read()[-3000:]
            if line.startswith("CALLING"):
                break
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == 0, out[-3000:] + err[-3000:]
    assert 'RESULT "KeyboardInterrupt"' in out, out[-3000:]
    assert target.read_bytes() == b"the earlier export"
    assert leftovers(str(tmp_path), str(target)) == []
