"""Geometry built, combined, transformed and measured from Python through the
operation classes and their Ext forms, and bad input that must fail cleanly."""
import copy
import math

import pytest

import vorncore as vc
from step_samples import step_sample

TOL = 1e-6


def test_box_volume_area_and_edge_length(ops):
    box = ops.prim.make_box_dx_dy_dz(10.0, 20.0, 30.0)
    assert not box.is_null() and not box.is_shape_null()
    _, area, volume = ops.props(box)
    assert volume == pytest.approx(6000.0, rel=TOL)
    assert area == pytest.approx(2200.0, rel=TOL)
    edges = ops.ext_shape.extract_shapes(box, vc.EDGE, False)
    assert len(edges) == 12
    assert sum(ops.props(e)[0] for e in edges) == pytest.approx(240.0, rel=TOL)
    assert ops.shape.number_of_sub_shapes(box, int(vc.FACE)) == 6


def test_cylinder_volume(ops):
    cyl = ops.prim.make_cylinder_r_h(5.0, 10.0)
    assert ops.props(cyl)[2] == pytest.approx(250.0 * math.pi, rel=1e-5)


@pytest.mark.parametrize("operation, expected", [(1, 125.0), (2, 875.0), (3, 1875.0)],
                         ids=["common", "cut", "fuse"])
def test_boolean_of_overlapping_boxes(ops, operation, expected):
    a = ops.prim.make_box_dx_dy_dz(10.0, 10.0, 10.0)
    b = ops.box_at(5.0, 5.0, 5.0, 10.0, 10.0, 10.0)
    result = ops.boolean.make_boolean(a, b, operation, False)
    assert not result.is_null()
    assert ops.props(result)[2] == pytest.approx(expected, rel=TOL)


def test_boolean_fuse_and_list_forms(ops):
    a = ops.prim.make_box_dx_dy_dz(10.0, 10.0, 10.0)
    b = ops.box_at(5.0, 5.0, 5.0, 10.0, 10.0, 10.0)
    assert ops.props(ops.boolean.make_fuse(a, b, False, False))[2] == pytest.approx(1875.0, rel=TOL)
    # Sequences travel opaquely from one method to another.
    both = ops.shape.make_explode(ops.shape.make_compound([a, b]), int(vc.SOLID), False,
                                  vc.EXPLODE_NEW_EXCLUDE_MAIN)
    assert isinstance(both, vc.TColStd_HSequenceOfTransient)
    only_b = ops.shape.make_explode(ops.shape.make_compound([b]), int(vc.SOLID), False,
                                    vc.EXPLODE_NEW_EXCLUDE_MAIN)
    assert ops.props(ops.boolean.make_common_list(both, False))[2] == pytest.approx(125.0, rel=TOL)
    assert ops.props(ops.boolean.make_fuse_list(both, False, False))[2] == pytest.approx(1875.0, rel=TOL)
    assert ops.props(ops.boolean.make_cut_list(a, only_b, False))[2] == pytest.approx(875.0, rel=TOL)


def _z_axis(ops):
    return ops.shape.make_edge(ops.point(0, 0, 0), ops.point(0, 0, 1))


@pytest.mark.parametrize("transform, expected", [
    ("translate", [1.0, 11.0, 2.0, 22.0, 3.0, 33.0]),
    ("rotate", [-20.0, 0.0, 0.0, 10.0, 0.0, 30.0]),
    ("scale", [0.0, 20.0, 0.0, 40.0, 0.0, 60.0]),
    ("translate+rotate+scale", [-44.0, -4.0, 2.0, 22.0, 6.0, 66.0]),
])
def test_transformed_box_bounding_box(ops, transform, expected):
    box = ops.prim.make_box_dx_dy_dz(10.0, 20.0, 30.0)
    origin = ops.point(0, 0, 0)
    t = ops.transform
    steps = {
        "translate": lambda o: t.translate_d_x_d_y_d_z_copy(o, 1.0, 2.0, 3.0),
        "rotate": lambda o: t.rotate_copy(o, _z_axis(ops), math.pi / 2),
        "scale": lambda o: t.scale_shape_copy(o, origin, 2.0),
    }
    result = box
    for name in transform.split("+"):
        result = steps[name](result)
        assert not result.is_null(), name
    assert ops.bbox(result) == pytest.approx(expected, abs=1e-6)
    # The Copy variants leave the input where it was.
    assert ops.bbox(box) == pytest.approx([0, 10, 0, 20, 0, 30], abs=1e-6)


def test_plain_transform_moves_the_object_and_copies_share_it(ops):
    box = ops.prim.make_box_dx_dy_dz(1.0, 1.0, 1.0)
    twin = copy.deepcopy(box)
    moved = ops.transform.translate_d_x_d_y_d_z(box, 5.0, 0.0, 0.0)
    assert not moved.is_null()
    # The deep copy of the Python object shares the kit object.
    assert ops.bbox(twin) == pytest.approx([5, 6, 0, 1, 0, 1], abs=1e-6)
    # A real duplicate comes from deep_copy.
    dup = ops.transform.deep_copy(box)
    ops.transform.translate_d_x_d_y_d_z(dup, 0.0, 5.0, 0.0)
    assert ops.bbox(box) == pytest.approx([5, 6, 0, 1, 0, 1], abs=1e-6)
    assert ops.bbox(dup) == pytest.approx([5, 6, 5, 6, 0, 1], abs=1e-6)


def test_faces_exploded_from_box_measure_right(ops):
    box = ops.prim.make_box_dx_dy_dz(10.0, 20.0, 30.0)
    faces = ops.ext_shape.extract_shapes(box, int(vc.FACE), False)
    assert sorted(round(ops.props(f)[1], 6) for f in faces) == [200, 200, 300, 300, 600, 600]
    # The same sub-shapes through their IDs.
    ids = ops.ext_shape.get_sub_shapes_indices(box, faces)
    assert len(ids) == 6 and len(set(ids)) == 6
    again = ops.shape.get_sub_shape(box, ids[0])
    assert ops.props(again)[1] == pytest.approx(ops.props(faces[0])[1])
    # A face in a coordinate plane has a flat, exact bounding box.
    bottom = [f for f in faces if ops.bbox(f)[5] == pytest.approx(0.0, abs=1e-12)]
    assert len(bottom) == 1
    assert ops.bbox(bottom[0])[4] == 0.0 and ops.bbox(bottom[0])[5] == 0.0


def _square_edges(ops, closed=True):
    corners = [ops.point(0, 0, 0), ops.point(10, 0, 0), ops.point(10, 10, 0), ops.point(0, 10, 0)]
    n = 4 if closed else 3
    return [ops.shape.make_edge(corners[i], corners[(i + 1) % 4]) for i in range(n)]


@pytest.mark.parametrize("closed", [True, False], ids=["closed", "open"])
def test_wire_from_segments(ops, closed):
    edges = _square_edges(ops, closed)
    assert all(not e.is_null() for e in edges)
    wire = ops.shape.make_wire(edges, 1e-7)
    assert not wire.is_null()
    assert ops.shape.number_of_sub_shapes(wire, int(vc.EDGE)) == len(edges)
    # A closed chain of segments has as many vertices as edges, an open one one more.
    assert ops.shape.number_of_sub_shapes(wire, int(vc.VERTEX)) == len(edges) + (0 if closed else 1)
    assert ops.props(wire)[0] == pytest.approx(10.0 * len(edges), rel=TOL)
    face = ops.shape.make_face(wire, True)
    if closed:
        assert ops.props(face)[1] == pytest.approx(100.0, rel=TOL)
    else:
        assert face.is_null()


def test_point_keywords_and_positions_are_the_same_call(ops):
    a = ops.basic.make_point_xyz(x=1.0, y=2.0, z=3.0)
    b = ops.basic.make_point_xyz(1.0, 2.0, 3.0)
    assert ops.ext_measure.point_coordinates(a) == ops.ext_measure.point_coordinates(b) == [1, 2, 3]
    v = ops.basic.make_vector(dx=0.0, dy=0.0, dz=2.0)
    assert ops.props(v)[0] == pytest.approx(2.0)


def test_outputs_by_reference_do_not_reach_python(ops):
    box = ops.prim.make_box_dx_dy_dz(1.0, 1.0, 1.0)
    numbers = [7.0] * 12
    assert ops.measure.get_inertia(box, *numbers) is None
    assert numbers == [7.0] * 12
    assert len(ops.ext_measure.get_inertia(box)) == 12
    assert ops.measure.get_tolerance(box, *([0.0] * 6)) is None


def test_handle_by_reference_is_the_one_inside_the_python_object(ops):
    wire = ops.shape.make_wire(_square_edges(ops), 1e-7)
    far = ops.point(100.0, 100.0, 100.0)
    ops.transform.project_point_on_wire(ops.point(5.0, -1.0, 0.0), wire, far, 0)
    # The member assigned its output handle into the object passed in.
    assert not far.is_null()
    assert ops.ext_measure.point_coordinates(far) == pytest.approx([5.0, 0.0, 0.0], abs=1e-6)


def test_free_boundary_of_a_face(ops, capfd):
    face = ops.shape.make_face(ops.shape.make_wire(_square_edges(ops), 1e-7), True)
    open_wires, closed_wires = ops.ext_healing.get_free_boundary(face)
    assert open_wires is None
    assert len(closed_wires) == 1 and ops.props(closed_wires[0])[0] == pytest.approx(40.0)
    capfd.readouterr()
    null = ops.prim.make_box_dx_dy_dz(0.0, 1.0, 1.0)
    assert ops.ext_healing.get_free_boundary(null) == []
    out = capfd.readouterr().out
    assert out.count("Free boundary calculation returned False. So we are returning an empty list.") == 1


@pytest.mark.parametrize("limit", [vc.SOLID, vc.SHAPE], ids=["solid", "shape"])
def test_a_partition_by_a_box_standing_on_a_plate_keeps_the_plate_whole(ops, limit, capfd):
    plate = ops.prim.make_box_dx_dy_dz(10.0, 10.0, 2.0)
    stiffener = ops.box_at(0.0, 4.0, 2.0, 10.0, 1.0, 5.0)
    capfd.readouterr()
    result = ops.ext_boolean.make_partition([plate], [stiffener], [], [], int(limit), False, [], 0, False, False)
    assert not result.is_null()
    assert ops.shape.number_of_sub_shapes(result, int(vc.SOLID)) == 1
    assert ops.shape.number_of_sub_shapes(result, int(vc.FACE)) == 8  # the footprint imprinted
    assert ops.props(result)[2] == pytest.approx(200.0, rel=TOL)
    assert "[ERROR]" not in capfd.readouterr().out


def _partition(ops, shapes, tools, limit=vc.SOLID, self_intersections=False, check_self=False):
    return ops.ext_boolean.make_partition(shapes, tools, [], [], int(limit), False, [], 0, self_intersections,
                                          check_self)


def _planes(ops, x, y, z):
    return [ops.basic.make_plane_point_vector(ops.point(x, y, z), ops.vector(*normal), 40.0)
            for normal in ((1, 0, 0), (0, 1, 0), (0, 0, 1))]


@pytest.mark.parametrize("case", ["box", "cylinder", "imprints"])
def test_a_compound_of_tools_cuts_as_the_same_tools_listed(ops, case, capfd):
    """Tools that cross, made into one compound, cut each other as they do
    listed: the mid-planes of a box or a cylinder make 8 pieces; a disk on a
    plate's top face and a stiffener across it imprint the plate."""
    if case == "box":
        shape, tools, solids, volume = ops.prim.make_box_dx_dy_dz(10, 10, 10), _planes(ops, 5, 5, 5), 8, 1000.0
    elif case == "cylinder":
        shape, tools, solids, volume = ops.prim.make_cylinder_r_h(5, 10), _planes(ops, 0, 0, 5), 8, 250 * math.pi
    else:
        shape = ops.prim.make_box_dx_dy_dz(10, 10, 2)
        tools = [ops.prim.make_disk_pnt_vec_r(ops.point(5, 5, 2), ops.vector(0, 0, 1), 2),
                 ops.box_at(0, 4, 2, 10, 1, 5)]
        solids, volume = 1, 200.0
    capfd.readouterr()
    for limit in (vc.SOLID, vc.SHAPE):
        listed = _partition(ops, [shape], tools, limit)
        compound = _partition(ops, [shape], [ops.shape.make_compound(tools)], limit)
        checked = _partition(ops, [shape], [ops.shape.make_compound(tools)], limit, check_self=True)
        for result in (listed, compound, checked):
            assert not result.is_null()
            assert ops.shape.number_of_sub_shapes(result, int(vc.SOLID)) == solids
            assert ops.props(result)[2] == pytest.approx(volume, rel=TOL)
            assert ops.measure.check_shape(result, True, [])
        assert (ops.shape.number_of_sub_shapes(compound, int(vc.FACE))
                == ops.shape.number_of_sub_shapes(listed, int(vc.FACE)))
    assert "[ERROR]" not in capfd.readouterr().out


@pytest.mark.parametrize("self_intersections", [False, True], ids=["each-alone", "together"])
def test_stacked_boxes_in_a_compound_split_by_their_contact_plane(ops, self_intersections, capfd):
    low = ops.prim.make_box_dx_dy_dz(40, 30, 20)
    up = ops.box_at(0, 0, 20, 40, 30, 10)
    contact = ops.basic.make_plane_point_vector(ops.point(20, 15, 20), ops.vector(0, 0, 1), 200.0)
    capfd.readouterr()
    result = _partition(ops, [ops.shape.make_compound([low, up])], [contact], vc.SOLID, self_intersections)
    assert not result.is_null()
    assert "[ERROR]" not in capfd.readouterr().out
    assert ops.measure.check_shape(result, True, [])
    pieces = ops.ext_shape.extract_shapes(result, int(vc.SOLID), False)
    assert sorted(round(ops.props(piece)[2], 6) for piece in pieces) == [12000.0, 24000.0]


def test_a_disk_patch_on_an_assembly_keeps_every_solid_whole(ops, capfd):
    """A disk on a bracket of as1_pe_203, imported: Open CASCADE's splitter,
    given the assembly as one shape, leaves the bracket a solid of no volume;
    the partition splits the assembly's solids as shapes of their own."""
    part = vc.ImportOperations().import_step(step_sample("as1_pe_203.stp"), False)
    assert not part.is_null()
    volume = ops.props(part)[2]
    disk = ops.prim.make_disk_pnt_vec_r(ops.point(-190.5, 254.0, 482.35567884195797), ops.vector(0, 1, 0), 57.15)
    capfd.readouterr()
    result = _partition(ops, [part], [disk])
    assert not result.is_null()
    assert "[ERROR]" not in capfd.readouterr().out
    assert ops.measure.check_shape(result, True, [])
    assert ops.shape.number_of_sub_shapes(result, int(vc.SOLID)) == 18
    assert ops.props(result)[2] == pytest.approx(volume, rel=1e-9)


def test_a_refused_half_partition_logs_why(ops, capfd):
    box = ops.prim.make_box_dx_dy_dz(10.0, 10.0, 10.0)
    capfd.readouterr()
    assert ops.boolean.make_half_partition(box, ops.point(0.0, 0.0, 0.0)).is_null()
    out = capfd.readouterr().out
    assert out.count("[ERROR]") == 1 and "MakeHalfPartition: plane: A face is expected" in out, out


def test_keyword_names_that_are_not_identifiers(ops):
    box = ops.prim.make_box_dx_dy_dz(1.0, 1.0, 1.0)
    by_position = ops.block.remove_extra_edges(box, 0)
    by_dict = ops.block.remove_extra_edges(box, **{"6": 0})
    assert by_position.is_null() == by_dict.is_null()
    inside = ops.measure.are_coords_inside(box, [0.5, 0.5, 0.5, 5.0, 5.0, 5.0], 1e-7)
    assert inside == [True, False]
    # The caller's tolerance reaches the classification.
    near = [1.05, 0.5, 0.5]
    assert ops.measure.are_coords_inside(box, near, 1e-7) == [False]
    assert ops.measure.are_coords_inside(box, near, **{"precision::_confusion(": 0.1}) == [True]


def test_unconvertible_types_raise_type_error(ops):
    box = ops.prim.make_box_dx_dy_dz(1.0, 1.0, 1.0)
    plane = ops.basic.make_plane_point_vector(ops.point(0, 0, 0), _z_axis(ops), 10.0)
    assert isinstance(ops.measure.check_shape(box, True, []), bool)
    with pytest.raises(TypeError):
        ops.measure.check_shape(box, True, [1])
    with pytest.raises(TypeError):  # the result has no Python class
        ops.shape.get_shapes_on_plane_i_ds(box, int(vc.FACE), plane, vc.GEOMAlgo_ST_ON)
    group = ops.group.create_group(box, vc.FACE)
    with pytest.raises(TypeError):  # the argument has no Python class
        ops.group.union_i_ds(group, [1, 2])
    with pytest.raises(TypeError):
        ops.shape.get_shape_type_string(box)
    with pytest.raises(TypeError):  # the bare kernel shape has no Python class
        box.get_shape_copy()


def test_null_handle_and_bad_input_fail_cleanly(ops):
    null = ops.prim.make_box_dx_dy_dz(0.0, 10.0, 10.0)
    assert isinstance(null, vc.GEOM_Object) and null.is_null()
    cases = [
        lambda: ops.prim.make_box_dx_dy_dz(-1.0, 0.0, 0.0),
        lambda: ops.prim.make_cylinder_r_h(0.0, 10.0),
        lambda: ops.prim.make_box_two_pnt(null, null),
        lambda: ops.transform.translate_d_x_d_y_d_z(null, 1.0, 0.0, 0.0),
        lambda: ops.transform.rotate_copy(null, null, 1.0),
        lambda: ops.boolean.make_boolean(null, null, 1, False),
        lambda: ops.shape.make_wire([], 1e-7),
        lambda: ops.shape.make_wire([null], 1e-7),
        lambda: ops.shape.make_face(null, True),
        lambda: ops.curve.make_polyline([], False),
        lambda: ops.boolean.make_fuse_list(
            ops.shape.make_explode(null, int(vc.SOLID), False, vc.EXPLODE_NEW_EXCLUDE_MAIN), False, False),
        lambda: ops.measure.get_centre_of_mass(null),
        lambda: ops.ext_healing.fill_holes(null),
        lambda: ops.ext_boolean.make_partition([null], [], [], [], 4, False, [], 0, False, False),
    ]
    for i, case in enumerate(cases):
        result = case()
        assert isinstance(result, vc.GEOM_Object), i
        assert result.is_null(), i
    # Measures of a null object give the failure values, not a crash.
    assert ops.ext_shape.extract_shapes(null, int(vc.FACE), False) == []
    assert ops.ext_shape.get_sub_shapes_indices(null, []) == []
    assert len(ops.props(null)) == 3
    assert len(ops.ext_measure.get_min_distance(null, null)) == 7
    assert ops.ext_prim.make_pipe(null, null) == []
    assert isinstance(ops.measure.get_angle(null, null), float)


def test_ext_measure_lists(ops):
    a = ops.prim.make_box_dx_dy_dz(1.0, 1.0, 1.0)
    b = ops.box_at(3.0, 0.0, 0.0, 1.0, 1.0, 1.0)
    dist = ops.ext_measure.get_min_distance(a, b)
    assert len(dist) == 7 and dist[0] == pytest.approx(2.0)
    assert dist[4] - dist[1] == pytest.approx(2.0)
    closest = ops.ext_measure.closest_points(a, b)
    assert closest[0] >= 1 and len(closest) == 1 + 6 * closest[0]
    kind = ops.ext_measure.kind_of_shape(a)
    assert kind[0] == vc.SK_BOX and isinstance(kind[0], vc.ShapeKind)
    assert kind[1:] == pytest.approx([0.5, 0.5, 0.5, 1.0, 1.0, 1.0])
    assert ops.ext_measure.get_position(a)[:3] == pytest.approx([0.5, 0.5, 0.5])
    obb = ops.ext_measure.oriented_bounding_box(a, True)
    assert len(obb) == 4 and isinstance(obb[3], vc.GEOM_Object)
    assert obb[:3] == ops.ext_measure.oriented_bounding_box(a, False)[:3]


def test_ext_shape_explode_type_default_and_camera_checks(ops):
    box = ops.prim.make_box_dx_dy_dz(1.0, 1.0, 1.0)
    default = ops.ext_shape.extract_shapes(box, int(vc.FACE), True)
    explicit = ops.ext_shape.extract_shapes(box, int(vc.FACE), True, vc.EXPLODE_NEW_EXCLUDE_MAIN)
    assert len(default) == len(explicit) == 6
    assert [ops.bbox(f) for f in default] == [ops.bbox(f) for f in explicit]
    with pytest.raises(ValueError, match="explode_type"):
        ops.ext_shape.extract_shapes(box, int(vc.FACE), True, 7)
    for position, direction in [([10, 10], [-1, -1, -1]), ([10, 10, 10], [-1, -1, -1, 0]), ([], [])]:
        with pytest.raises(ValueError, match="three numbers"):
            ops.ext_shape.get_visible_and_hidden_edges(box, position, direction, True)
    with pytest.raises(RuntimeError, match="Caught an unknown exception!"):
        ops.ext_shape.get_visible_and_hidden_edges(box, [10, 10, 10], [0, 0, 0], True)
    visible, hidden = ops.ext_shape.get_visible_and_hidden_edges(box, [10, 10, 10], [-1, -1, -1], True)
    # A cube seen along its diagonal shows nine edges and hides three.
    assert (len(visible), len(hidden)) == (9, 3)
    assert all(isinstance(e, vc.GEOM_Object) and not e.is_null() for e in visible + hidden)


def test_ext_keeps_its_operation_object_alive():
    ext = vc.ExtGeometryShapeOperations(vc.GeometryShapeOperations())
    box = vc.Geometry3DPrimitives().make_box_dx_dy_dz(1.0, 2.0, 3.0)
    assert len(ext.extract_shapes(box, int(vc.EDGE), False)) == 12
