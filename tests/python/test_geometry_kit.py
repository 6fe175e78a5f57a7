"""The geometry kit's answers from Python where they were wrong or missing:
groups listed on their shape, transformations repeated like a sample's,
lengths to the tolerance, curvatures, closing contours, gluing by list,
integer lists as arguments and counts of copies that cannot be built."""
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
