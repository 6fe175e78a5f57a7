"""Parts with the most common features of real parts (a cone's apex, a
sphere's pole, filleted and chamfered edges, a fused sphere), made, written
with export_step and read back with import_step and import_step_by_hierarchy
as a user does: each comes back with no ERROR line and the volume it was
written with. Their degenerated edges hold no number of the shape, and no
import may take them for one. (The same shapes and more go through every
import of the kit, BREP included, in geomkit's HealthyShapesImport tests.)"""
import math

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
    "tilted cone": lambda o: o.prim.make_cone_pnt_vec_r1_r2_h(
        o.point(5, -3, 2), o.basic.make_vector_two_pnt(o.point(5, -3, 2), o.point(6, -1, 5)), 0, 7, 11),
    "tiny sphere": lambda o: o.prim.make_sphere_r(1e-3),
    "huge sphere": lambda o: o.prim.make_sphere_r(1e5),
    "cylinder sector": lambda o: o.prim.make_cylinder_r_h_a(5, 10, math.pi / 3),
    "profile revolved three quarters about the axis it touches": lambda o: o.prim.make_revolution_axis_angle(
        o.shape.make_face(o.curve.make_polyline([o.point(0, 0, 0), o.point(12, 0, 6), o.point(8, 0, 20),
                                                 o.point(0, 0, 30)], True), True),
        o.basic.make_vector_two_pnt(o.point(0, 0, 0), o.point(0, 0, 1)), 1.5 * math.pi),
    "pipe along a spline": lambda o: v.ExtGeometry3DPrimitives(o.prim).make_pipe(
        o.shape.make_face(o.curve.make_circle_pnt_vec_r(o.point(0, 0, 0), o.vector(0, 0, 1), 1), True),
        o.curve.make_spline_interpolation([o.point(0, 0, 0), o.point(3, 2, 10), o.point(-2, 5, 20),
                                           o.point(0, 0, 30)], False, False))[0],
    "filleted cone": lambda o: o.local.make_fillet_all(o.prim.make_cone_r1_r2_h(10, 3, 20), 1),
    "box with a spherical pocket": lambda o: o.boolean.make_boolean(
        o.prim.make_box_dx_dy_dz(20, 20, 20), o.prim.make_sphere_pnt_r(o.point(10, 10, 20), 6), 2, False),
    "offset sphere": lambda o: o.transform.offset_shape_copy(o.prim.make_sphere_r(5), 1, False),
    "thickened disk": lambda o: o.prim.make_thickening(o.prim.make_disk_r(10, 1), None, 2, True, False),
    "draft prism on a box": lambda o: o.prim.make_draft_prism(
        o.prim.make_box_dx_dy_dz(20, 20, 5),
        o.shape.make_face(o.curve.make_circle_pnt_vec_r(o.point(10, 10, 5), o.vector(0, 0, 1), 4), True),
        5, 5, True, False),
}

# Shapes without volume: faces with a pole or an apex, a shell, and what
# has no face at all. Their length and area come back.
OPEN_SHAPES = {
    "disk": lambda o: o.prim.make_disk_r(10, 1),
    "face of a sphere": lambda o: o.faces(o.prim.make_sphere_r(5))[0],
    "face of a cone": lambda o: o.faces(o.prim.make_cone_r1_r2_h(5, 0, 5))[0],
    "shell of a hemisphere": lambda o: o.ext_shape.extract_shapes(
        o.boolean.make_boolean(o.prim.make_sphere_r(15), o.box_at(-20, -20, -20, 40, 40, 20), 2, False),
        int(v.TopAbs_ShapeEnum.SHELL), False)[0],
    "circle": lambda o: o.curve.make_circle_pnt_vec_r(o.point(0, 0, 0), o.vector(0, 0, 1), 3),
    "segment": lambda o: o.basic.make_line_two_pnt(o.point(0, 0, 0), o.point(1, 2, 3)),
    "vertex": lambda o: o.point(1, 2, 3),
}


@pytest.fixture(scope="module")
def kit(ops):
    ops.local = v.GeometryLocalOperations()
    ops.exporter = v.ExportOperations()
    ops.importer = v.ImportOperations()
    return ops


def errors(text):
    """The ERROR and WARN lines: a healthy part imports with neither (nothing
    lost, nothing for the reader to repair)."""
    return [line for line in text.splitlines() if "[ERROR]" in line or "[WARN]" in line]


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


@pytest.mark.parametrize("name", sorted(OPEN_SHAPES))
def test_shape_without_volume_comes_back_without_an_error(kit, name, tmp_path, capfd):
    made = OPEN_SHAPES[name](kit)
    assert not made.is_null()
    length, area, _ = kit.props(made)
    path = str(tmp_path / "part.step")
    assert kit.exporter.export_step(made, path) is True
    capfd.readouterr()

    whole = kit.importer.import_step(path, False)
    assert errors(capfd.readouterr().out) == []
    assert not whole.is_null()
    assert kit.props(whole)[:2] == pytest.approx([length, area], rel=1e-6)

    names, texts, objects, flags = kit.importer.import_step_by_hierarchy(path)
    out = capfd.readouterr().out
    assert errors(out) == []
    assert "Import step by hierarchy was a success!" in out
    assert objects and flags == [False] * len(objects)
