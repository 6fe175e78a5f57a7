"""NaN and infinity handed to the geometry operations are refused before they
reach the kernel: the call raises ValueError naming the method and the
argument. The kernel itself would build a corrupt shape whose measurement
never returns, or loop for minutes in an offset, so the calls run in a child
interpreter under a time limit: a regression fails the test instead of
hanging the run. Finite numbers outside an operation's range keep the kit's
own answer, a null object."""
import math

import pytest

import vorncore as vc

BAD = [math.nan, math.inf, -math.inf]


def _cases():
    """name -> call(number) for a sample of the operations that take numbers,
    one per kind of argument (a size, a radius, an angle, a parameter, a
    coordinate, a tolerance, a list of numbers)."""
    prim = vc.Geometry3DPrimitives()
    basic = vc.GeometryBasicOperations()
    curve = vc.GeometryCurveOperations()
    healing = vc.GeometryHealingOperations()
    transform = vc.GeometryTransformOperations()
    local = vc.GeometryLocalOperations()
    shape = vc.GeometryShapeOperations()
    blocks = vc.GeometryBlockOperations()
    measure = vc.GeometryMeasureOperations()
    ext_measure = vc.ExtGeometryMeasureOperations(measure)
    box = prim.make_box_dx_dy_dz(10.0, 20.0, 30.0)
    origin = basic.make_point_xyz(0.0, 0.0, 0.0)
    axis = basic.make_vector(0.0, 0.0, 1.0)
    path = curve.make_polyline([origin, basic.make_point_xyz(10.0, 0.0, 0.0),
                                basic.make_point_xyz(10.0, 10.0, 0.0)], False)
    edge = shape.make_edge(origin, basic.make_point_xyz(10.0, 0.0, 0.0))
    face = prim.make_face_h_w(10.0, 10.0, 1)
    cases = {
        "make_box_dx_dy_dz": lambda v: prim.make_box_dx_dy_dz(10.0, v, 30.0),
        "make_sphere_r": lambda v: prim.make_sphere_r(v),
        "make_cylinder_pnt_vec_r_h": lambda v: prim.make_cylinder_pnt_vec_r_h(origin, axis, 5.0, v),
        "make_prism_vec_h": lambda v: prim.make_prism_vec_h(face, axis, v, 1.0),
        "make_revolution_axis_angle": lambda v: prim.make_revolution_axis_angle(face, axis, v),
        "make_thickening": lambda v: prim.make_thickening(box, [], v, True, False),
        "make_point_xyz": lambda v: basic.make_point_xyz(0.0, 0.0, v),
        "make_point_on_curve": lambda v: basic.make_point_on_curve(edge, v, False),
        "make_vector": lambda v: basic.make_vector(v, 0.0, 1.0),
        "make_plane_point_vector": lambda v: basic.make_plane_point_vector(origin, axis, v),
        "make_circle_pnt_vec_r": lambda v: curve.make_circle_pnt_vec_r(origin, axis, v),
        "make3_d_sketcher": lambda v: curve.make3_d_sketcher([0.0, 0.0, 0.0, 1.0, v, 0.0, 2.0, 0.0, 0.0]),
        "make_fillet_all": lambda v: local.make_fillet_all(box, v),
        "make_chamfer_all": lambda v: local.make_chamfer_all(box, v),
        "translate_d_x_d_y_d_z": lambda v: transform.translate_d_x_d_y_d_z(box, v, 0.0, 0.0),
        "translate_d_x_d_y_d_z_copy": lambda v: transform.translate_d_x_d_y_d_z_copy(box, 0.0, v, 0.0),
        "translate_vector_distance": lambda v: transform.translate_vector_distance(box, axis, v, False),
        "rotate": lambda v: transform.rotate(box, axis, v),
        "rotate_copy": lambda v: transform.rotate_copy(box, axis, v),
        "scale_shape": lambda v: transform.scale_shape(box, origin, v),
        "scale_shape_copy": lambda v: transform.scale_shape_copy(box, origin, v),
        "position_along_path": lambda v: transform.position_along_path(box, path, v, False, False),
        "offset_shape": lambda v: transform.offset_shape(box, v, False),
        "offset_shape_copy": lambda v: transform.offset_shape_copy(box, v, True),
        "sew": lambda v: healing.sew([face], v, False),
        "limit_tolerance": lambda v: healing.limit_tolerance(box, v, vc.SHAPE),
        "divide_edge": lambda v: healing.divide_edge(edge, -1, v, True),
        "extend_edge": lambda v: shape.extend_edge(edge, 0.0, v),
        "make_glue_faces": lambda v: shape.make_glue_faces([box], v, True),
        "get_point": lambda v: blocks.get_point(box, 0.0, 0.0, 0.0, v),
        "get_basic_properties": lambda v: ext_measure.get_basic_properties(box, v),
        "fast_intersect": lambda v: ext_measure.fast_intersect(box, box, 1e-7, v),
    }
    return box, cases


def run_refusals():
    """Runs every case with every bad number, and a deflection beyond the
    single-precision range the kit takes; what each raised (or returned)."""
    box, cases = _cases()
    measure = vc.ExtGeometryMeasureOperations(vc.GeometryMeasureOperations())
    results = {}

    def outcome(call, value):
        try:
            result = call(value)
        except ValueError as error:
            return str(error)
        return f"returned {result!r}"

    for name, call in cases.items():
        for bad in BAD:
            results[f"{name}({bad})"] = outcome(call, bad)
    results["fast_intersect(1e300)"] = outcome(cases["fast_intersect"], 1e300)
    # The box the calls were given is untouched and still measures.
    results["box"] = [measure.get_basic_properties(box, 1e-7)[2], measure.bounding_box(box, True)]
    return results


def test_nan_and_infinity_raise_value_error_without_reaching_the_kernel(results_of_child):
    results = results_of_child("test_geometry_finite", "run_refusals",
                               "a geometry operation given NaN or infinity")
    box = results.pop("box")
    assert box[0] == pytest.approx(6000.0) and box[1] == pytest.approx([0, 10, 0, 20, 0, 30])
    _, cases = _cases()
    assert len(results) == len(cases) * len(BAD) + 1
    wrong = {call: text for call, text in results.items()
             if not (text.startswith(call.split("(")[0] + ": ") and "finite" in text)}
    assert wrong == {}
    assert "the_r must be a finite number, got nan" in results["make_sphere_r(nan)"]
    assert "the_coordinates must hold finite numbers" in results["make3_d_sketcher(inf)"]


# Out-of-range finite numbers: the kit's answer is a null object (and its
# error code); the same call with a healthy number builds.
OUT_OF_RANGE = [
    ("make_sphere_r", 0.0, 5.0), ("make_sphere_r", -1.0, 5.0),
    ("make_box_dx_dy_dz", 0.0, 20.0),
    ("make_cylinder_pnt_vec_r_h", 0.0, 30.0),
    ("make_circle_pnt_vec_r", -2.0, 2.0),
    ("make_fillet_all", -1.0, 1.0), ("make_fillet_all", 0.0, 1.0),
    ("make_chamfer_all", -1.0, 1.0),
    ("scale_shape_copy", 0.0, 2.0),
    ("make_plane_point_vector", 0.0, 10.0),
]


@pytest.mark.parametrize("name, bad, good", OUT_OF_RANGE, ids=lambda x: str(x))
def test_out_of_range_numbers_keep_the_kits_null_result(name, bad, good):
    _, cases = _cases()
    assert cases[name](bad).is_null()
    assert not cases[name](good).is_null()


def test_2d_polylines_and_camera_numbers_are_stopped_by_the_binding():
    curve = vc.GeometryCurveOperations()
    # The 2D polylines take kit arrays that have no Python class: every call
    # is rejected before anything runs (the kit refuses the numbers for C++
    # callers).
    for bad in BAD:
        with pytest.raises(TypeError):
            curve.make_polyline2_d([[0.0, 0.0, bad, 1.0]], None, None, None, None)
    ext = vc.ExtGeometryShapeOperations(vc.GeometryShapeOperations())
    box = vc.Geometry3DPrimitives().make_box_dx_dy_dz(1.0, 1.0, 1.0)
    for bad in BAD:
        with pytest.raises(ValueError, match="finite"):
            ext.get_visible_and_hidden_edges(box, [10.0, bad, 10.0], [-1.0, -1.0, -1.0], True)
        with pytest.raises(ValueError, match="finite"):
            ext.get_visible_and_hidden_edges(box, [10.0, 10.0, 10.0], [-1.0, bad, -1.0], True)


def _far_axis(distance):
    basic = vc.GeometryBasicOperations()
    return basic.make_vector_two_pnt(basic.make_point_xyz(0, distance, 0), basic.make_point_xyz(0, distance, 1))


# Finite numbers that carry a shape where a double cannot hold it: a 10 x 20
# x 30 box moved by 1e16 keeps its corners exactly (a double holds steps of 2
# there), moved by 1e17 it came back 16 wide and by 1e20 flat, as successes.
# Such a move, and a primitive the shape checker rejects or that measures
# infinite, gives the null object with one ERROR naming the operation.
FAR = [
    ("translate 1e16", lambda p, t, box: t.translate_d_x_d_y_d_z_copy(box, 1e16, 0, 0), 6000.0),
    ("translate -1e16", lambda p, t, box: t.translate_d_x_d_y_d_z_copy(box, 0, -1e16, 0), 6000.0),
    ("translate 1e6 then back", lambda p, t, box: t.translate_d_x_d_y_d_z_copy(
        t.translate_d_x_d_y_d_z_copy(box, 1e6, 0, 0), -1e6, 0, 0), 6000.0),
    ("mirror in a far point", lambda p, t, box: t.mirror_point_copy(
        box, vc.GeometryBasicOperations().make_point_xyz(1e5, 3, 4)), 6000.0),
    ("scale 1e9", lambda p, t, box: t.scale_shape_copy(box, vc.GeometryBasicOperations().make_point_xyz(0, 0, 0), 1e9), 6000.0 * 1e27),
    ("cylinder r 1e8", lambda p, t, box: p.make_cylinder_r_h(1e8, 1), math.pi * 1e16),
    ("box 1e10 long", lambda p, t, box: p.make_box_dx_dy_dz(1e10, 20, 30), 6000.0 * 1e9),
    ("copies turned about a near axis", lambda p, t, box: t.rotate1_d(
        box, vc.GeometryBasicOperations().make_vector_two_pnt(vc.GeometryBasicOperations().make_point_xyz(
            0, 100, 0), vc.GeometryBasicOperations().make_point_xyz(0, 100, 1)), 3), 18000.0),
    ("translate 1e17", lambda p, t, box: t.translate_d_x_d_y_d_z_copy(box, 1e17, 0, 0), "TranslateDXDYDZCopy"),
    ("translate 1e20", lambda p, t, box: t.translate_d_x_d_y_d_z_copy(box, 1e20, 0, 0), "TranslateDXDYDZCopy"),
    ("translate in place 1e20", lambda p, t, box: t.translate_d_x_d_y_d_z(
        p.make_box_dx_dy_dz(10, 20, 30), 0, 0, 1e20), "TranslateDXDYDZ"),
    ("copies reaching 1e20", lambda p, t, box: t.translate1_d(box, vc.GeometryBasicOperations().make_vector(1, 0, 0), 1e19, 11), "Translate1D"),
    ("copies turned about an axis 1e16 away", lambda p, t, box: t.rotate1_d(box, _far_axis(1e16), 3), "Rotate1D"),
    ("copies turned by steps about an axis 1e16 away", lambda p, t, box: t.rotate1_d_steps(
        box, _far_axis(1e16), 2 * math.pi / 3, 2), "Rotate1D"),
    ("rings about an axis 1e17 away", lambda p, t, box: t.rotate2_d(box, _far_axis(1e17), 3, 5.0, 2), "Rotate2D"),
    ("rings by steps about an axis 1e16 away", lambda p, t, box: t.rotate2_d_steps(
        box, _far_axis(1e16), 2 * math.pi / 3, 2, 0.0, 1), "Rotate2D"),
    ("cylinder r 1e9", lambda p, t, box: p.make_cylinder_r_h(1e9, 1), "MakeCylinderRHA"),
    ("cylinder r 1e10", lambda p, t, box: p.make_cylinder_r_h(1e10, 1), "MakeCylinderRHA"),
    ("sphere r 1e9", lambda p, t, box: p.make_sphere_r(1e9), "MakeSphereR"),
    ("cylinder r 1e300", lambda p, t, box: p.make_cylinder_r_h(1e300, 1), "MakeCylinderRHA"),
    ("sphere r 1e300", lambda p, t, box: p.make_sphere_r(1e300), "MakeSphereR"),
]


@pytest.mark.parametrize("name, call, expected", FAR, ids=[case[0] for case in FAR])
def test_moves_and_primitives_that_a_double_cannot_hold_are_refused(name, call, expected, capfd):
    prim = vc.Geometry3DPrimitives()
    transform = vc.GeometryTransformOperations()
    measure = vc.GeometryMeasureOperations()
    box = prim.make_box_dx_dy_dz(10.0, 20.0, 30.0)
    capfd.readouterr()
    result = call(prim, transform, box)
    out = capfd.readouterr().out
    if isinstance(expected, str):
        assert result.is_null()
        errors = [line for line in out.splitlines() if "[ERROR]" in line]
        assert len(errors) == 1 and expected in errors[0] and "Result shape is not valid" in errors[0], out
    else:
        assert not result.is_null()
        assert "[ERROR]" not in out
        volume = vc.ExtGeometryMeasureOperations(measure).get_basic_properties(result, 1e-7)[2]
        assert volume == pytest.approx(expected, rel=1e-9)
        assert measure.check_shape(result, True, [])
