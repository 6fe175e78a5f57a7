"""Parts with the most common features of real parts (a cone's apex, a
sphere's pole, filleted and chamfered edges, a fused sphere), made, written
with export_step and read back with import_step and import_step_by_hierarchy
as a user does: each comes back with no ERROR line and the volume it was
written with. Their degenerated edges hold no number of the shape, and no
import may take them for one. (The same shapes and more go through every
import of the kit, BREP included, in geomkit's HealthyShapesImport tests.)"""
import pytest

import vorncore as v

SHAPES = {
    "cone with its apex on top": lambda o: o.prim.make_cone_r1_r2_h(10, 0, 20),
    "cone with its apex below": lambda o: o.prim.make_cone_r1_r2_h(0, 10, 20),
    "sphere": lambda o: o.prim.make_sphere_r(15),
    "torus": lambda o: o.prim.make_torus_r_r(20, 5),
    "box with every edge filleted": lambda o: o.local.make_fillet_all(o.prim.make_box_dx_dy_dz(40, 30, 20), 4),
    "filleted box fused with a sphere": lambda o: o.boolean.make_fuse(
        o.local.make_fillet_all(o.prim.make_box_dx_dy_dz(40, 30, 20), 4),
        o.prim.make_sphere_pnt_r(o.point(40, 30, 20), 8), False, False),
    "chamfered box": lambda o: o.local.make_chamfer_all(o.prim.make_box_dx_dy_dz(40, 30, 20), 3),
}


@pytest.fixture(scope="module")
def kit(ops):
    ops.local = v.GeometryLocalOperations()
    ops.exporter = v.ExportOperations()
    ops.importer = v.ImportOperations()
    return ops


def errors(text):
    return [line for line in text.splitlines() if "[ERROR]" in line]


@pytest.mark.parametrize("name", sorted(SHAPES))
def test_part_written_with_export_step_comes_back_without_an_error(kit, name, tmp_path, capfd):
    made = SHAPES[name](kit)
    assert not made.is_null()
    volume = kit.props(made)[2]
    assert volume > 0
    path = str(tmp_path / "part.step")
    kit.exporter.export_step(made, path)
    capfd.readouterr()

    whole = kit.importer.import_step(path, False)
    assert errors(capfd.readouterr().out) == []
    assert not whole.is_null()
    assert kit.props(whole)[2] == pytest.approx(volume, rel=1e-6)

    names, texts, objects, flags = kit.importer.import_step_by_hierarchy(path)
    out = capfd.readouterr().out
    assert errors(out) == []
    assert "Import step by hierarchy was a success!" in out
    assert len(objects) == 1 and flags == [False]
    assert kit.props(objects[0])[2] == pytest.approx(volume, rel=1e-6)
