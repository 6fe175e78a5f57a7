"""NaN and infinity handed to the geometry operations are refused by the kit
before they reach the kernel: the call returns a null GEOM_Object at once. The
kernel itself would build a corrupt shape whose measurement never returns, or
loop for minutes in an offset, so the calls run in a child interpreter under a
time limit: a regression fails the test instead of hanging the run."""
import math

import pytest

import vorncore as vc

BAD = [math.nan, math.inf, -math.inf]


def _cases():
    """name -> call(bad number) for every Python method the refusal is about."""
    prim = vc.Geometry3DPrimitives()
    basic = vc.GeometryBasicOperations()
    curve = vc.GeometryCurveOperations()
    healing = vc.GeometryHealingOperations()
    transform = vc.GeometryTransformOperations()
    box = prim.make_box_dx_dy_dz(10.0, 20.0, 30.0)
    origin = basic.make_point_xyz(0.0, 0.0, 0.0)
    axis = basic.make_vector(0.0, 0.0, 1.0)
    path = curve.make_polyline([origin, basic.make_point_xyz(10.0, 0.0, 0.0),
                                basic.make_point_xyz(10.0, 10.0, 0.0)], False)
    face = prim.make_face_h_w(10.0, 10.0, 1)
    cases = {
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
        "make3_d_sketcher": lambda v: curve.make3_d_sketcher([0.0, 0.0, 0.0, 1.0, v, 0.0, 2.0, 0.0, 0.0]),
        "sew": lambda v: healing.sew([face], v, False),
        "limit_tolerance": lambda v: healing.limit_tolerance(box, v, vc.SHAPE),
    }
    return box, cases


def run_refusals():
    """Runs every case with every bad number; what the child prints."""
    box, cases = _cases()
    measure = vc.ExtGeometryMeasureOperations(vc.GeometryMeasureOperations())
    results = {}
    for name, call in cases.items():
        for bad in BAD:
            result = call(bad)
            results[f"{name}({bad})"] = isinstance(result, vc.GEOM_Object) and result.is_null()
    # A deflection beyond the float range the kit takes is refused too (a
    # box always meets itself when the check runs).
    assert measure.fast_intersect(box, box, 1e-7, 0.01)[0] is True
    for bad in BAD + [1e300]:
        results[f"fast_intersect({bad})"] = measure.fast_intersect(box, box, 1e-7, bad) == [False, [], []]
    # The box the plain forms were given is untouched and still measures.
    results["box unchanged"] = (measure.get_basic_properties(box, 1e-7)[2] == pytest.approx(6000.0)
                                and measure.bounding_box(box, True) == pytest.approx([0, 10, 0, 20, 0, 30]))
    return results


def test_nan_and_infinity_give_null_objects_without_reaching_the_kernel(results_of_child):
    results = results_of_child("test_geometry_finite", "run_refusals",
                               "a geometry operation given NaN or infinity")
    assert [name for name, refused in results.items() if not refused] == []
    assert len(results) == 13 * len(BAD) + len(BAD) + 2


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
