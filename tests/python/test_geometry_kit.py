"""The geometry kit's answers from Python where they were wrong or missing:
groups listed on their shape, transformations repeated like a sample's,
lengths to the tolerance, curvatures, closing contours, gluing by list,
integer lists as arguments, counts of copies that cannot be built, curves
from expressions, the reasons of operations that fail, faces on constraint
pairs and points tested for being inside."""
import math

import pytest

import vorncore as vc


def test_groups_made_on_a_box_come_back_and_feed_the_union(ops):
    box = ops.prim.make_box_dx_dy_dz(10, 10, 10)
    faces = ops.faces(box)
    ids = ops.ext_shape.get_sub_shapes_indices(box, faces[:2])
    first = ops.group.create_group(box, vc.FACE)
    second = ops.group.create_group(box, vc.FACE)
    ops.group.add_object(first, ids[0])
    ops.group.add_object(second, ids[1])
    groups = ops.shape.get_existing_sub_objects_groups(box, True)
    union = ops.group.union_list_of_groups(groups)
    assert not union.is_null()
    assert sorted(ops.group.get_objects(union)) == sorted(ids)
    # The face groups of the box by type; it has no edge groups; another box has none.
    assert not ops.group.union_list_of_groups(ops.shape.get_existing_sub_objects(box, int(vc.FACE))).is_null()
    assert ops.group.union_list_of_groups(ops.shape.get_existing_sub_objects(box, int(vc.EDGE))).is_null()
    other = ops.prim.make_box_dx_dy_dz(1, 1, 1)
    assert ops.group.union_list_of_groups(ops.shape.get_existing_sub_objects_groups(other, True)).is_null()


def test_transform_like_other_repeats_the_samples_move(ops):
    sample = ops.prim.make_box_dx_dy_dz(10, 10, 10)
    ops.transform.translate_d_x_d_y_d_z(sample, 5, 0, 0)
    box = ops.prim.make_box_dx_dy_dz(10, 10, 10)
    moved = ops.transform.transform_like_other_copy(box, sample)
    assert ops.ext_measure.bounding_box(moved, True) == pytest.approx([5, 15, 0, 10, 0, 10], abs=1e-6)
    assert ops.ext_measure.bounding_box(box, True) == pytest.approx([0, 10, 0, 10, 0, 10], abs=1e-6)


def test_ellipse_length_to_the_tolerance(ops):
    ellipse = ops.curve.make_ellipse(ops.point(0, 0, 0), ops.vector(0, 0, 1), 10, 5, ops.vector(1, 0, 0))
    length = ops.ext_measure.get_basic_properties(ellipse, 1e-7)[0]
    assert length == pytest.approx(48.44224110273838, rel=1e-6)


def test_curvatures_are_magnitudes_named_by_size_poles_included(ops):
    cylinder = ops.prim.make_cylinder_r_h(5, 10)
    side = max(ops.faces(cylinder), key=lambda f: ops.props(f)[1])
    sphere = ops.faces(ops.prim.make_sphere_r(5))[0]
    m = ops.measure
    assert m.max_surface_curvature_by_param(side, 0.3, 0.5) == pytest.approx(0.2)
    assert m.min_surface_curvature_by_param(side, 0.3, 0.5) == pytest.approx(0.0, abs=1e-12)
    assert m.max_surface_curvature_by_point(side, ops.point(9, 0, 3)) == pytest.approx(0.2)
    for v in (0.0, 0.5, 1.0):  # both poles and the equator
        assert m.max_surface_curvature_by_param(sphere, 0.25, v) == pytest.approx(0.2, rel=1e-6)
        assert m.min_surface_curvature_by_param(sphere, 0.25, v) == pytest.approx(0.2, rel=1e-6)
    assert m.min_surface_curvature_by_point(sphere, ops.point(0, 0, 8)) == pytest.approx(0.2, rel=1e-6)
    # A failure is negative, which no curvature is.
    assert m.max_surface_curvature_by_param(side, 2.0, 0.5) < 0


def test_close_contour_adds_the_missing_side(ops):
    corners = [ops.point(0, 0, 0), ops.point(10, 0, 0), ops.point(10, 10, 0), ops.point(0, 10, 0)]
    open_square = ops.curve.make_polyline(corners, False)
    assert ops.props(open_square)[0] == pytest.approx(30.0)
    for wires in (None, [], [1]):  # the square is the wire with ID 1 of itself
        closed = ops.healing.close_contour(open_square, wires, False)
        assert not closed.is_null(), wires
        assert ops.props(closed)[0] == pytest.approx(40.0)
        face = ops.shape.make_face(closed, True)
        assert ops.props(face)[1] == pytest.approx(100.0)
    # A 10 mm gap is no common vertex.
    assert ops.healing.close_contour(open_square, None, True).is_null()
    with pytest.raises(TypeError):
        ops.healing.close_contour(open_square, ["1"], False)


def test_glue_by_list_glues_only_the_listed_face(ops):
    box = ops.prim.make_box_dx_dy_dz(10, 10, 10)
    block = ops.prim.make_box_dx_dy_dz(20, 20, 10)
    ell = vc.GeometryBooleanOperations().make_boolean(block, box, 2, False)
    side = next(f for f in ops.faces(box)
                if ops.ext_measure.bounding_box(f, True)[0:2] == pytest.approx([10, 10], abs=1e-9))
    glued_all = ops.shape.make_glue_faces([box, ell], 1e-6, True)
    glued_one = ops.shape.make_glue_faces_by_list([box, ell], 1e-6, [side], True, False)
    assert len(ops.faces(glued_all)) == 12
    assert len(ops.faces(glued_one)) == 13
    assert ops.props(glued_one)[2] == pytest.approx(4000.0)


def test_counts_of_copies_beyond_what_fits_are_refused(ops):
    box = ops.prim.make_box_dx_dy_dz(1, 1, 1)
    axis = ops.vector(0, 0, 1)
    assert ops.transform.translate1_d(box, axis, 2.0, 10_000_000).is_null()
    assert ops.transform.rotate1_d(box, axis, 10_000_000).is_null()
    assert not ops.transform.translate1_d(box, axis, 2.0, 10).is_null()


def test_projection_on_cylinder_and_path_of_a_pipe(ops):
    face = ops.prim.make_face_h_w(5, 10, 3)  # standing upright
    box = ops.ext_measure.bounding_box(face, True)
    height = box[5] - box[4]
    assert height > 0
    wrapped = ops.transform.make_projection_on_cylinder(face, 10, 0, math.pi / 2, 0)
    assert not wrapped.is_null()
    assert ops.props(wrapped)[1] == pytest.approx(10 * math.pi / 2 * height, rel=1e-6)
    cylinder = ops.prim.make_cylinder_r_h(1, 7)
    ends = [f for f in ops.faces(cylinder) if ops.props(f)[1] == pytest.approx(math.pi)]
    path = ops.prim.restore_path(cylinder, ends[0], ends[1])
    assert ops.props(path)[0] == pytest.approx(7.0)


def test_parametric_curves_in_three_kinds(ops):
    r, pitch, turns, a = 3.0, 0.5, 2.0, 2.0
    curves = [
        # helix: z rises by the pitch per radian
        (("3*cos(t)", "3*sin(t)", "0.5*t"), 2 * math.pi * turns,
         2 * math.pi * turns * math.sqrt(r * r + pitch * pitch)),
        # parabola y = t^2 over [0, a]
        (("t", "t^2", "0"), a, a / 2 * math.sqrt(1 + 4 * a * a) + math.asinh(2 * a) / 4),
    ]
    for expressions, end, length in curves:
        for kind, rel in [(vc.Polyline, 1e-4), (vc.Bezier, 1e-8), (vc.Interpolation, 1e-7)]:
            curve = ops.curve.make_curve_parametric(*expressions, 0.0, end, end / 400, kind, 0, False)
            assert not curve.is_null(), (expressions, kind)
            assert ops.props(curve)[0] == pytest.approx(length, rel=rel), (expressions, kind)
    # With the flag the integer is the number of steps: 4 chords of a quarter circle.
    chords = ops.curve.make_curve_parametric("cos(t)", "sin(t)", "0", 0.0, math.pi / 2, 99.0,
                                             vc.Polyline, 4, True)
    assert ops.props(chords)[0] == pytest.approx(8 * math.sin(math.pi / 16))


def test_operations_that_fail_say_why_once(ops, capfd):
    cylinder = ops.prim.make_cylinder_r_h(1, 7)
    disk = ops.prim.make_disk_r(1, 1)
    elsewhere = ops.transform.translate_d_x_d_y_d_z_copy(disk, 50.0, 0.0, 0.0)
    end = [f for f in ops.faces(cylinder) if ops.props(f)[1] == pytest.approx(math.pi)][0]
    calls = {
        "MakeSketcher": lambda: ops.curve.make_sketcher("Sketcher:F 0 0:TT 10 0:WW", [0, 0, 0, 0, 0, 1, 1, 0, 0]),
        "MakeSketcherOnPlane": lambda: ops.curve.make_sketcher_on_plane("Sketcher:F 0 0:TT 10 0:WW", disk),
        "Make3DSketcherCommand": lambda: ops.curve.make3_d_sketcher_command("3DSketcher:TT 0 0 0:TT 1 0 0"),
        "GetInPlaceByHistory": lambda: ops.shape.get_in_place_by_history(cylinder, end),
        "RestorePath": lambda: ops.prim.restore_path(cylinder, end, elsewhere),
        "MakeCurveParametric": lambda: ops.curve.make_curve_parametric("2*(t", "0", "0", 0.0, 1.0, 0.1,
                                                                      vc.Polyline, 0, False),
    }
    reasons = {"MakeSketcher": "not supported", "MakeSketcherOnPlane": "not supported",
               "Make3DSketcherCommand": "not supported", "GetInPlaceByHistory": "history",
               "RestorePath": "no edge of the pipe leads", "MakeCurveParametric": "Missing parenthesis"}
    capfd.readouterr()
    for name, call in calls.items():
        assert call().is_null(), name
        errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
        assert len(errors) == 1, (name, errors)
        assert f"{name}: " in errors[0] and reasons[name] in errors[0], errors[0]


def test_face_with_constraints_takes_pairs_of_edge_and_face(ops):
    square = ops.square(0.0)
    edges = ops.ext_shape.extract_shapes(square, vc.EDGE, False)
    none = ops.prim.make_box_dx_dy_dz(0.0, 1.0, 1.0)  # a null object: no face for this edge
    assert none.is_null()
    face = ops.shape.make_face_with_constraints([x for e in edges for x in (e, none)])
    assert not face.is_null()
    assert ops.props(face)[1] == pytest.approx(100.0, rel=1e-3)
    # Plain edges (every second one would be taken for a face), an odd list,
    # an edge where a face belongs: refused.
    for constraints in (edges, edges[:3], [edges[0], edges[1], edges[2], none]):
        assert ops.shape.make_face_with_constraints(constraints).is_null()


def test_are_coords_inside_refuses_coordinates_it_cannot_read(ops):
    box = ops.prim.make_box_dx_dy_dz(10, 10, 10)
    assert ops.measure.are_coords_inside(box, [5, 5, 5, 20, 5, 5], 1e-7) == [True, False]
    for coords, message in [([5, 5], "triples; 2 numbers"), ([5, 5, 5, 1], "triples; 4 numbers"),
                            ([5, math.nan, 5], "finite"), ([math.inf, 5, 5], "finite")]:
        with pytest.raises(ValueError, match=message):
            ops.measure.are_coords_inside(box, coords, 1e-7)
    with pytest.raises(ValueError, match="tolerance"):
        ops.measure.are_coords_inside(box, [5, 5, 5], math.nan)
