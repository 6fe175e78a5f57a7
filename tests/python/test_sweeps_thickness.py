"""The geometry library's own algorithms from Python: circle-to-circle and
wire-to-wire swept solids, the wire split along a direction, and the
wall-thickness analysis of faces."""
import math

import pytest

import vorncore as vc


def is_solid(ops, obj):
    return (ops.shape.number_of_sub_shapes(obj, int(vc.SOLID)) == 1
            and ops.ext_measure.kind_of_shape(obj)[0] != vc.SK_SHELL)


def test_circle_to_circle_sweeps(ops):
    origin, up, top = vc.XYZ(0, 0, 0), vc.XYZ(0, 0, 1), vc.XYZ(0, 0, 10)
    # Equal radii: the disk swept along a straight spine, also when the
    # normals are absent and the spine follows the tilted chord.
    for end, n1, n2 in [(top, up, up), (vc.XYZ(6, 0, 8), vc.XYZ(0, 0, 0), vc.XYZ(0, 0, 0))]:
        tube = ops.shape.make_circle_to_circle_sweep(origin, 5.0, n1, end, 5.0 + 1e-10, n2)
        assert not tube.is_null() and is_solid(ops, tube)
        assert ops.props(tube)[2] == pytest.approx(math.pi * 25.0 * 10.0, rel=1e-6)
    # Different radii: a frustum whose end cap has the second radius.
    cone = ops.shape.make_circle_to_circle_sweep(origin, 5.0, up, top, 2.0, up)
    assert is_solid(ops, cone)
    assert ops.props(cone)[2] == pytest.approx(math.pi * 10.0 / 3.0 * (25.0 + 10.0 + 4.0), rel=1e-3)
    faces = ops.ext_shape.extract_shapes(cone, vc.FACE, False)
    caps = {round(ops.bbox(f)[4], 6): ops.props(f)[1] for f in faces
            if abs(ops.bbox(f)[5] - ops.bbox(f)[4]) < 1e-6}
    assert caps[10.0] == pytest.approx(math.pi * 4.0, rel=1e-4)
    assert caps[0.0] == pytest.approx(math.pi * 25.0, rel=1e-4)


def test_sweep_refusals_reach_python_with_their_message(ops):
    origin, up, top = vc.XYZ(0, 0, 0), vc.XYZ(0, 0, 1), vc.XYZ(0, 0, 10)
    # Numbers that are not finite never reach the sweep.
    with pytest.raises(ValueError, match=r"^make_circle_to_circle_sweep: circle1_radius must be a finite number"):
        ops.shape.make_circle_to_circle_sweep(origin, math.nan, up, top, 2.0, up)
    with pytest.raises(ValueError, match=r"^make_circle_to_circle_sweep: circle2_normal must hold finite numbers"):
        ops.shape.make_circle_to_circle_sweep(origin, 5.0, up, top, 2.0, vc.XYZ(0, math.inf, 1))
    with pytest.raises(RuntimeError, match=r"^Radius ratio is not a finite number\.$"):
        ops.shape.make_circle_to_circle_sweep(origin, 0.0, up, top, 2.0, up)
    # The kernel's own refusal of coincident centres carries no text: its type names it.
    with pytest.raises(RuntimeError, match=r"^Standard_ConstructionError raised by the geometry kernel$"):
        ops.shape.make_circle_to_circle_sweep(origin, 5.0, up, origin, 2.0, up)
    square = ops.square(0.0)
    null = ops.shape.split_wire_by_vector(ops.prim.make_box_dx_dy_dz(1, 1, 1), up)
    assert null.is_null()
    cases = [
        ((square, null, up, up), "Input shapes cannot be null."),
        ((ops.prim.make_box_dx_dy_dz(1, 1, 1), square, up, up), r"First shape must be a wire \(TopoDS_Wire\)\."),
        ((square, ops.square(5.0), vc.XYZ(0, 0, 0), up), "Direction vectors cannot be null or zero magnitude."),
        ((square, square, up, up), r"Wire separation is too small\."),
        # Opposing directions along the spine: a cusp the kernel never sweeps.
        ((square, ops.square(10.0), vc.XYZ(0, 0, 3), vc.XYZ(0, 0, -0.5)), r"Spine turns back on itself\."),
    ]
    for args, message in cases:
        with pytest.raises(RuntimeError, match="^" + message + "$"):
            ops.shape.make_wire_to_wire_sweep(*args)
    with pytest.raises(ValueError, match=r"^make_wire_to_wire_sweep: direction1 must hold finite numbers"):
        ops.shape.make_wire_to_wire_sweep(square, ops.square(5.0), vc.XYZ(0, math.inf, 1), up)


def test_wire_to_wire_sweep_of_two_parallel_squares(ops):
    up = vc.XYZ(0, 0, 1)
    block = ops.shape.make_wire_to_wire_sweep(ops.square(0.0), ops.square(10.0), up, vc.XYZ(0, 0, 2))
    assert not block.is_null() and is_solid(ops, block)
    assert abs(ops.props(block)[2]) == pytest.approx(1000.0, rel=1e-6)
    assert ops.bbox(block) == pytest.approx([0, 10, 0, 10, 0, 10], abs=1e-6)


def test_split_wire_by_vector(ops):
    centre = ops.basic.make_point_xyz(0, 0, 0)
    # A circle of radius 4 in the XZ plane.
    edge = ops.curve.make_circle_pnt_vec_r(centre, ops.basic.make_vector(0, 1, 0), 4.0)
    circle = ops.shape.make_wire([edge], 1e-7)
    edges = ops.ext_shape.extract_shapes(circle, vc.EDGE, False)
    vertex_z = ops.bbox(ops.ext_shape.extract_shapes(circle, vc.VERTEX, False)[0])[4]
    split = ops.shape.split_wire_by_vector(circle, vc.XYZ(0, 0, 1))
    assert not split.is_null()
    pieces = ops.ext_shape.extract_shapes(split, vc.EDGE, False)
    if abs(vertex_z - 4.0) < 1e-6:
        assert len(pieces) == len(edges) == 1  # already a vertex at the top
    else:
        assert len(pieces) == 2
        tops = [ops.bbox(v)[4] for v in ops.ext_shape.extract_shapes(split, vc.VERTEX, False)]
        assert max(tops) == pytest.approx(4.0, abs=1e-3)
    # Same circle, closed, same length.
    assert ops.props(split)[0] == pytest.approx(2 * math.pi * 4.0, rel=1e-9)
    assert ops.ext_measure.kind_of_shape(split)[0] == ops.ext_measure.kind_of_shape(circle)[0]
    # An arc over the top of a circle of radius 4 in the XZ plane: two arcs of
    # that circle meeting at the top.
    p = ops.basic.make_point_xyz
    r = 4.0 / math.sqrt(2.0)
    arc = ops.shape.make_wire([ops.curve.make_arc(p(4, 0, 0), p(r, 0, r), p(-4, 0, 0))], 1e-7)
    halves = ops.ext_shape.extract_shapes(ops.shape.split_wire_by_vector(arc, vc.XYZ(0, 0, 2)),
                                          vc.EDGE, False)
    assert len(halves) == 2
    for half in halves:
        kind = ops.ext_measure.kind_of_shape(half)
        assert kind[0] == vc.SK_ARC_CIRCLE
        assert kind[1:4] == pytest.approx([0, 0, 0], abs=1e-9) and kind[7] == pytest.approx(4.0)
    assert sum(ops.props(h)[0] for h in halves) == pytest.approx(4.0 * math.pi, rel=1e-9)
    assert {round(ops.bbox(h)[5], 3) for h in halves} == {4.0}
    # A square comes back unchanged; a face is no wire (null object).
    square = ops.square(0.0)
    same = ops.shape.split_wire_by_vector(square, vc.XYZ(0, 0, 1))
    assert not same.is_null()
    assert len(ops.ext_shape.extract_shapes(same, vc.EDGE, False)) == 4
    assert ops.props(same)[0] == pytest.approx(40.0)
    assert ops.shape.split_wire_by_vector(ops.prim.make_face_h_w(1.0, 1.0, 1), vc.XYZ(0, 0, 1)).is_null()
    # NaN asks for nothing: refused.
    with pytest.raises(ValueError, match="^split_wire_by_vector: split_vector must hold finite numbers"):
        ops.shape.split_wire_by_vector(square, vc.XYZ(math.nan, 0, 1))


def plate_faces(ops):
    box = ops.prim.make_box_dx_dy_dz(100.0, 50.0, 5.0)
    faces = ops.ext_shape.extract_shapes(box, vc.FACE, False)
    return {i + 1: f for i, f in enumerate(faces)}


def test_calc_thickness_of_a_plate(ops):
    faces = plate_faces(ops)
    flat = {i: f for i, f in faces.items() if abs(ops.bbox(f)[5] - ops.bbox(f)[4]) < 1e-9}
    assert len(flat) == 2
    result = ops.ext_measure.calc_thickness(flat, 0, 1.0, 2.0)
    assert set(result) == set(flat)
    for rows in result.values():
        assert len(rows) == 28
        assert [rows[r + 6] for r in range(0, 28, 7)] == [5.0] * 4
        assert {(rows[r], rows[r + 1]) for r in range(0, 28, 7)} == {(0, 0), (100, 0), (0, 50), (100, 50)}
    # The same analysis again, and with all six faces (the narrow sides are
    # left out as implausible), gives the same rows for top and bottom.
    assert ops.ext_measure.calc_thickness(flat, 0, 1.0, 2.0) == result
    assert ops.ext_measure.calc_thickness(faces, 0, 1.0, 2.0) == result


def test_calc_thickness_bad_input(ops):
    faces = plate_faces(ops)
    for step, radius in [(math.nan, 2.0), (1.0, math.inf)]:
        with pytest.raises(ValueError, match="finite"):
            ops.ext_measure.calc_thickness(faces, 0, step, radius)
    null = ops.shape.split_wire_by_vector(ops.prim.make_box_dx_dy_dz(1, 1, 1), vc.XYZ(0, 0, 1))
    assert ops.ext_measure.calc_thickness({1: null}, 2, 1.0, 2.0) == {}
    # Sphere poles and a cone's apex have no normal; the analysis skips them.
    for solid in (ops.prim.make_sphere_r(10.0), ops.prim.make_cone_r1_r2_h(10.0, 0.0, 20.0)):
        faces = {i + 1: f for i, f in enumerate(ops.ext_shape.extract_shapes(solid, vc.FACE, False))}
        first = ops.ext_measure.calc_thickness(faces, 2, 0.5, 1.0)
        assert ops.ext_measure.calc_thickness(faces, 2, 0.5, 1.0) == first
        assert all(len(rows) % 7 == 0 for rows in first.values())


# Straight spines in every direction: axis-parallel, diagonal and general ones.
SPINE_DIRECTIONS = [(0, 0, 1), (1, 0, 0), (0, -1, 0), (1, 1, 1), (3, 4, 0), (1, 2, 3),
                    (-2, 1, 5), (5, -3, 2), (0, 1, 1)]


def run_sweeps():
    """Every sweep of the table; what the child prints: name -> [valid, volume, exact] or the
    refusal's message."""
    shape = vc.GeometryShapeOperations()
    measure = vc.GeometryMeasureOperations()
    ext = vc.ExtGeometryMeasureOperations(measure)
    basic, curve = vc.GeometryBasicOperations(), vc.GeometryCurveOperations()
    results = {}

    def record(name, make, exact=None):
        try:
            solid = make()
        except RuntimeError as e:
            results[name] = str(e)
            return
        valid = (not solid.is_null() and measure.check_shape(solid, True, [])
                 and shape.number_of_sub_shapes(solid, int(vc.SOLID)) == 1)
        results[name] = [valid, ext.get_basic_properties(solid, 1e-7)[2], exact]

    length, r1 = 10.0, 5.0
    for d in SPINE_DIRECTIONS:
        norm = math.sqrt(sum(c * c for c in d))
        end = vc.XYZ(*[length * c / norm for c in d])
        for r2 in (r1, 2.0):  # constant radius and a frustum
            exact = math.pi * length / 3.0 * (r1 * r1 + r1 * r2 + r2 * r2)
            record(f"circle {d} r2={r2}",
                   lambda: shape.make_circle_to_circle_sweep(vc.XYZ(0, 0, 0), r1, vc.XYZ(*d), end, r2,
                                                             vc.XYZ(*d)), exact)
    # Ends whose normals nearly oppose along the chord: the spine turns back,
    # or bends so tightly that the tube would overlap itself.
    for r2 in (r1, 2.0):
        for x in (0.01, 0.2):
            record(f"antiparallel {x} r2={r2}",
                   lambda: shape.make_circle_to_circle_sweep(vc.XYZ(0, 0, 0), r1, vc.XYZ(0, 0, 1),
                                                             vc.XYZ(0, 0, 10), r2, vc.XYZ(x, 0, -1)))
    # A spine bending gently from one general direction to another.
    record("curved", lambda: shape.make_circle_to_circle_sweep(vc.XYZ(0, 0, 0), 1.0, vc.XYZ(3, 4, 0),
                                                               vc.XYZ(10, 20, 30), 0.5, vc.XYZ(1, 2, 3)))

    def square(z, closed):
        pts = [basic.make_point_xyz(x, y, z) for x, y in [(0, 0), (10, 0), (10, 10), (0, 10)]]
        return curve.make_polyline(pts, closed)

    up = vc.XYZ(0, 0, 1)
    for name, closed, d1 in [("wires up", True, up), ("wires first along x", True, vc.XYZ(1, 0, 0)),
                             ("wires first along y-z", True, vc.XYZ(0, 1, 1)),
                             ("open wires", False, up)]:
        record(name, lambda: shape.make_wire_to_wire_sweep(square(0, closed), square(10, closed), d1, up),
               1000.0 if d1 is up else None)
    return results


def test_sweeps_along_straight_spines_in_every_direction(results_of_child):
    # The kernel's pipe builder has crashed the interpreter on such spines: the
    # table runs in a child, so that a crash fails the test instead of the run.
    results = results_of_child("test_sweeps_thickness", "run_sweeps", "a sweep")
    for d in SPINE_DIRECTIONS:
        for r2 in (5.0, 2.0):
            valid, volume, exact = results[f"circle {tuple(d)} r2={r2}"]
            assert valid, (d, r2)
            assert volume == pytest.approx(exact, rel=1e-6), (d, r2)
    for r2 in (5.0, 2.0):
        assert results[f"antiparallel 0.01 r2={r2}"] == "Spine turns back on itself."
        assert results[f"antiparallel 0.2 r2={r2}"] == "Spine bends tighter than the tube's radius."
    valid, volume, _ = results["curved"]
    assert valid and volume > math.pi * 0.25 * math.sqrt(1400)  # longer than the chord's frustum
    valid, volume, exact = results["wires up"]
    assert valid and volume == pytest.approx(exact, rel=1e-6)
    # A profile swept off its own plane: a valid solid or a clear refusal.
    for name in ("wires first along x", "wires first along y-z"):
        outcome = results[name]
        assert outcome == "The sweep gives no valid solid or shell." or (outcome[0] and outcome[1] > 0), name
    assert results["open wires"] == "Profile wires must be closed to sweep a solid."
