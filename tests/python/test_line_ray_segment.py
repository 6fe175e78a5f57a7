"""Line, Ray and Segment value types of the vorncore module."""
import math

import pytest

from vorncore import XYZ, Line, Ray, Segment


def coords(p):
    return (p.X(), p.Y(), p.Z())


def approx_point(expected, abs=1e-12):
    return pytest.approx(expected, abs=abs)


def doc_text(func):
    lines = (func.__doc__ or "").split("\n")
    return "\n".join(lines[1:]).strip()


# ---------------------------------------------------------------- docstrings and signatures

DOCSTRINGS = [
    (Line, "__init__", "Construct a line from a point and direction vector"),
    (Line, "from_two_points", "Construct a line passing through two points"),
    (Line, "point_at", "Get a point on the line at parameter t"),
    (Line, "distance_to_point", "Calculate the shortest distance from a point to this line"),
    (Line, "closest_point", "Find the closest point on the line to a given point"),
    (Line, "is_parallel_to", "Check if two lines are parallel"),
    (Line, "contains", "Check if a point lies on the line"),
    (Line, "distance_to_line", "Calculate the shortest distance between two lines"),
    (Line, "is_valid", ""), (Line, "get_point", ""), (Line, "get_direction", ""),
    (Ray, "__init__", "Construct a ray from an origin point and direction vector"),
    (Ray, "from_two_points", "Construct a ray passing through two points"),
    (Ray, "point_at", "Get a point on the ray at parameter t (t >= 0)"),
    (Ray, "distance_to_point", "Calculate the shortest distance from a point to this ray"),
    (Ray, "closest_point", "Find the closest point on the ray to a given point"),
    (Ray, "is_parallel_to", "Check if two rays are parallel"),
    (Ray, "contains", "Check if a point lies on the ray"),
    (Ray, "get_parameter_of_closest_point", "Get the parameter t for the closest point on the ray"),
    (Ray, "is_valid", ""), (Ray, "get_origin", ""), (Ray, "get_direction", ""),
    (Segment, "__init__", "Construct a segment from two endpoints"),
    (Segment, "get_midpoint", "Get the midpoint of the segment"),
    (Segment, "point_at", "Get a point on the segment at parameter t (0 <= t <= 1)"),
    (Segment, "distance_to_point",
     "Calculate the shortest distance from a point to this segment"),
    (Segment, "closest_point", "Find the closest point on the segment to a given point"),
    (Segment, "is_parallel_to", "Check if two segments are parallel"),
    (Segment, "contains", "Check if a point lies on the segment"),
    (Segment, "get_parameter_of_closest_point",
     "Get the parameter t for the closest point on the segment"),
    (Segment, "distance_to_segment", "Calculate the shortest distance between two segments"),
    (Segment, "reversed", "Reverse the segment direction (swap start and end)"),
    (Segment, "is_valid", ""), (Segment, "get_start", ""), (Segment, "get_end", ""),
    (Segment, "get_direction", ""), (Segment, "get_length", ""),
]


@pytest.mark.parametrize("cls, name, text", DOCSTRINGS,
                         ids=[f"{c.__name__}.{n}" for c, n, _ in DOCSTRINGS])
def test_docstrings(cls, name, text):
    assert doc_text(getattr(cls, name)) == text


def test_keyword_arguments_and_default_tolerance():
    line = Line(point=XYZ(), direction=XYZ(1, 0, 0))
    assert Line.from_two_points(point1=XYZ(), point2=XYZ(0, 1, 0)).is_valid()
    assert line.point_at(t=2.0) == XYZ(2, 0, 0)
    assert line.contains(point=XYZ(5, 0, 0))
    assert line.is_parallel_to(other=line, tolerance=1e-3)
    assert line.distance_to_line(other=line) == 0.0
    ray = Ray(origin=XYZ(), direction=XYZ(0, 1, 0))
    assert Ray.from_two_points(origin=XYZ(), through=XYZ(0, 0, 1)).is_valid()
    assert ray.get_parameter_of_closest_point(point=XYZ(0, 3, 0)) == 3.0
    seg = Segment(start=XYZ(), end=XYZ(1, 0, 0))
    assert seg.distance_to_segment(other=seg) == 0.0
    assert "tolerance: float = 1e-06" in Segment.contains.__doc__


@pytest.mark.parametrize("expr", [
    lambda: Line(XYZ(), (1, 0, 0)),
    lambda: Line(XYZ()),
    lambda: Ray("origin", XYZ()),
    lambda: Segment(XYZ(), None),
    lambda: Line(XYZ(), XYZ(1, 0, 0)).distance_to_line(Ray(XYZ(), XYZ(1, 0, 0))),
    lambda: Segment(XYZ(), XYZ(1, 0, 0)).distance_to_segment(Line(XYZ(), XYZ(1, 0, 0))),
    lambda: Ray(XYZ(), XYZ(1, 0, 0)).point_at("1"),
    lambda: Segment(XYZ(), XYZ(1, 0, 0)).contains(XYZ(), "tight"),
])
def test_wrong_argument_types_raise_type_error(expr):
    with pytest.raises(TypeError):
        expr()


# ---------------------------------------------------------------- Line

@pytest.mark.parametrize("point, direction, valid, stored", [
    (XYZ(1, 2, 3), XYZ(0, 0, 5), True, (0.0, 0.0, 1.0)),
    (XYZ(1, 2, 3), XYZ(3, 4, 0), True, (0.6, 0.8, 0.0)),
    (XYZ(1, 2, 3), XYZ(), False, (0.0, 0.0, 0.0)),
])
def test_line_construction(point, direction, valid, stored):
    line = Line(point, direction)
    assert line.is_valid() is valid
    assert coords(line.get_direction()) == approx_point(stored)
    assert line.get_direction().is_valid() is valid
    assert line.get_point() == point


def test_line_keeps_the_point_flag_as_given():
    invalid_point = XYZ(0, 0, 0).normalize()
    line = Line(invalid_point, XYZ(1, 0, 0))
    assert line.is_valid()
    assert not line.get_point().is_valid()


@pytest.mark.parametrize("a, b, valid, direction", [
    (XYZ(1, 1, 1), XYZ(1, 1, 4), True, (0.0, 0.0, 1.0)),
    (XYZ(2, 0, 0), XYZ(2, 0, 0), False, (0.0, 0.0, 0.0)),
])
def test_from_two_points(a, b, valid, direction):
    for cls, getter in [(Line, "get_point"), (Ray, "get_origin")]:
        obj = cls.from_two_points(a, b)
        assert obj.is_valid() is valid
        assert getattr(obj, getter)() == a
        assert coords(obj.get_direction()) == approx_point(direction)


LINE = Line(XYZ(1, 0, 0), XYZ(0, 2, 0))  # the line x = 1, z = 0 along y


@pytest.mark.parametrize("t, expected", [(0, (1, 0, 0)), (2.5, (1, 2.5, 0)), (-3, (1, -3, 0))])
def test_line_point_at(t, expected):
    p = LINE.point_at(t)
    assert coords(p) == approx_point(expected)
    assert p.is_valid()


@pytest.mark.parametrize("q, distance, closest", [
    (XYZ(1, 5, 0), 0.0, (1, 5, 0)),
    (XYZ(4, -7, 0), 3.0, (1, -7, 0)),
    (XYZ(1, 2, -2), 2.0, (1, 2, 0)),
    (XYZ(4, 0, 4), 5.0, (1, 0, 0)),
])
def test_line_distance_and_closest_point(q, distance, closest):
    assert LINE.distance_to_point(q) == pytest.approx(distance)
    assert coords(LINE.closest_point(q)) == approx_point(closest)
    assert LINE.closest_point(q).is_valid()


@pytest.mark.parametrize("q, tolerance, expected", [
    (XYZ(1, 100, 0), 1e-6, True),
    (XYZ(1, 0, 1e-7), 1e-6, True),
    (XYZ(1, 0, 1e-5), 1e-6, False),
    (XYZ(1, 0, 1e-5), 1e-4, True),
    (XYZ(1, 0, 0.5), 0.5, False),  # strict comparison
])
def test_line_contains(q, tolerance, expected):
    assert LINE.contains(q, tolerance) is expected


def test_line_contains_default_tolerance():
    assert LINE.contains(XYZ(1, 3, 5e-7))
    assert not LINE.contains(XYZ(1, 3, 2e-6))


@pytest.mark.parametrize("direction, tolerance, expected", [
    (XYZ(1, 0, 0), 1e-6, True),
    (XYZ(-1, 0, 0), 1e-6, True),  # anti-parallel counts as parallel
    (XYZ(0, 1, 0), 1e-6, False),
    (XYZ(1, 1e-2, 0), 1e-6, False),
    (XYZ(1, 1e-2, 0), 1e-3, True),
])
def test_line_is_parallel_to(direction, tolerance, expected):
    base = Line(XYZ(), XYZ(1, 0, 0))
    assert base.is_parallel_to(Line(XYZ(0, 5, 0), direction), tolerance) is expected


def test_line_parallel_boundary_is_strict():
    # A deviation of |cos| from 1 equal to the tolerance is not parallel.
    angle = math.acos(1 - 1e-6)
    base = Line(XYZ(), XYZ(1, 0, 0))
    other = Line(XYZ(), XYZ(math.cos(angle), math.sin(angle), 0))
    deviation = abs(abs(base.get_direction().dot_product(other.get_direction())) - 1)
    assert deviation == pytest.approx(1e-6, rel=1e-6)
    assert base.is_parallel_to(other, deviation) is False
    assert base.is_parallel_to(other, deviation * (1 + 1e-9)) is True
    assert base.is_parallel_to(other, 2e-6) is True
    assert base.is_parallel_to(other, 0.5e-6) is False


@pytest.mark.parametrize("other, expected", [
    (Line(XYZ(0, 3, 0), XYZ(2, 0, 0)), 3.0),          # parallel
    (Line(XYZ(0, 0, 4), XYZ(-1, 0, 0)), 4.0),         # anti-parallel
    (Line(XYZ(5, 0, 0), XYZ(0, 1, 0)), 0.0),          # intersecting
    (Line(XYZ(0, 0, 2), XYZ(0, 1, 0)), 2.0),          # skew
    (Line(XYZ(3, 7, -1.5), XYZ(0, 1, 1)), 8.5 / math.sqrt(2)),          # skew, oblique
])
def test_line_distance_to_line(other, expected):
    base = Line(XYZ(), XYZ(1, 0, 0))
    assert base.distance_to_line(other) == pytest.approx(expected)
    assert other.distance_to_line(base) == pytest.approx(expected)


def test_invalid_line_answers_without_failing():
    line = Line(XYZ(1, 1, 1), XYZ())
    assert line.distance_to_point(XYZ(1, 1, 4)) == pytest.approx(3.0)
    assert line.closest_point(XYZ(9, 9, 9)) == XYZ(1, 1, 1)
    assert line.point_at(5) == XYZ(1, 1, 1)
    assert not math.isnan(line.distance_to_line(Line(XYZ(), XYZ(1, 0, 0))))


# ---------------------------------------------------------------- Ray

RAY = Ray(XYZ(), XYZ(3, 0, 0))


@pytest.mark.parametrize("t, expected, valid", [
    (0, (0, 0, 0), True), (2, (2, 0, 0), True), (-0.1, (0, 0, 0), False),
])
def test_ray_point_at(t, expected, valid):
    p = RAY.point_at(t)
    assert coords(p) == approx_point(expected)
    assert p.is_valid() is valid


@pytest.mark.parametrize("q, distance, closest, parameter", [
    (XYZ(2, 3, 0), 3.0, (2, 0, 0), 2.0),
    (XYZ(-3, 4, 0), 5.0, (0, 0, 0), 0.0),    # behind the origin
    (XYZ(-0.5, 0, 0), 0.5, (0, 0, 0), 0.0),
    (XYZ(7, 0, 0), 0.0, (7, 0, 0), 7.0),
])
def test_ray_queries(q, distance, closest, parameter):
    assert RAY.distance_to_point(q) == pytest.approx(distance)
    assert coords(RAY.closest_point(q)) == approx_point(closest)
    assert RAY.get_parameter_of_closest_point(q) == pytest.approx(parameter)


def test_ray_closest_point_behind_is_the_origin_as_stored():
    origin = XYZ(0, 0, 0).normalize()  # invalid flag, kept as given
    ray = Ray(origin, XYZ(1, 0, 0))
    assert not ray.closest_point(XYZ(-5, 0, 0)).is_valid()
    assert ray.closest_point(XYZ(5, 0, 0)).is_valid()


@pytest.mark.parametrize("q, tolerance, expected", [
    (XYZ(-0.5, 0, 0), 1e-6, False),
    (XYZ(-5e-7, 0, 0), 1e-6, True),
    (XYZ(-2e-6, 0, 0), 1e-6, False),
    (XYZ(4, 0, 0), 1e-6, True),
    (XYZ(4, 1e-3, 0), 1e-6, False),
    (XYZ(4, 1e-3, 0), 1e-2, True),
])
def test_ray_contains(q, tolerance, expected):
    assert RAY.contains(q, tolerance) is expected


def test_ray_is_parallel_to():
    assert RAY.is_parallel_to(Ray(XYZ(0, 1, 0), XYZ(-2, 0, 0)))
    assert not RAY.is_parallel_to(Ray(XYZ(0, 1, 0), XYZ(0, 0, 1)))


# ---------------------------------------------------------------- Segment

SEG = Segment(XYZ(), XYZ(2, 0, 0))


def test_segment_basics():
    assert SEG.is_valid()
    assert SEG.get_length() == 2.0
    assert SEG.get_midpoint() == XYZ(1, 0, 0)
    assert SEG.get_start() == XYZ() and SEG.get_end() == XYZ(2, 0, 0)
    assert coords(SEG.get_direction()) == (1.0, 0.0, 0.0)
    assert SEG.get_direction().is_valid()


@pytest.mark.parametrize("t, expected, valid", [
    (0, (0, 0, 0), True), (0.25, (0.5, 0, 0), True), (1, (2, 0, 0), True),
    (1.5, (0, 0, 0), False), (-0.01, (0, 0, 0), False),
])
def test_segment_point_at(t, expected, valid):
    p = SEG.point_at(t)
    assert coords(p) == approx_point(expected)
    assert p.is_valid() is valid


@pytest.mark.parametrize("q, distance, closest, parameter", [
    (XYZ(5, 1, 0), math.hypot(3, 1), (2, 0, 0), 1.0),
    (XYZ(3, 0, 0), 1.0, (2, 0, 0), 1.0),
    (XYZ(-3, 4, 0), 5.0, (0, 0, 0), 0.0),
    (XYZ(0.5, 0, -2), 2.0, (0.5, 0, 0), 0.25),
    (XYZ(1, 0, 0), 0.0, (1, 0, 0), 0.5),
])
def test_segment_queries(q, distance, closest, parameter):
    assert SEG.distance_to_point(q) == pytest.approx(distance)
    assert coords(SEG.closest_point(q)) == approx_point(closest)
    assert SEG.get_parameter_of_closest_point(q) == pytest.approx(parameter)
    assert SEG.contains(q) is (distance < 1e-6)


def test_segment_contains_tolerance_is_strict():
    assert SEG.contains(XYZ(1, 0.5, 0), 0.6)
    assert not SEG.contains(XYZ(1, 0.5, 0), 0.5)


def test_segment_is_parallel_to():
    assert SEG.is_parallel_to(Segment(XYZ(0, 1, 0), XYZ(-4, 1, 0)))
    assert not SEG.is_parallel_to(Segment(XYZ(0, 1, 0), XYZ(0, 2, 0)))
    assert not SEG.is_parallel_to(Segment(XYZ(1, 1, 1), XYZ(1, 1, 1)))


def test_segment_reversed():
    r = Segment(XYZ(1, 2, 3), XYZ(4, 6, 3)).reversed()
    assert r.get_start() == XYZ(4, 6, 3) and r.get_end() == XYZ(1, 2, 3)
    assert coords(r.get_direction()) == approx_point((-0.6, -0.8, 0.0))
    assert r.get_length() == pytest.approx(5.0)


def seg(a, b):
    return Segment(XYZ(*a), XYZ(*b))


SEGMENT_DISTANCES = [
    ("crossing at midpoints", seg((-1, 0, 0), (1, 0, 0)), seg((0, -1, 0), (0, 1, 0)), 0.0),
    ("skew, crossing above", seg((-1, 0, 0), (1, 0, 0)), seg((0, -1, 3), (0, 1, 3)), 3.0),
    ("skew, interior to endpoint", seg((0, 0, 0), (4, 0, 0)), seg((2, 1, 1), (2, 5, 1)),
     math.sqrt(2)),
    ("T junction", seg((0, 0, 0), (4, 0, 0)), seg((2, 0.5, 0), (2, 3, 0)), 0.5),
    ("parallel, overlapping", seg((0, 0, 0), (4, 0, 0)), seg((1, 2, 0), (3, 2, 0)), 2.0),
    ("parallel, apart", seg((0, 0, 0), (1, 0, 0)), seg((4, 0, 0), (6, 0, 0)), 3.0),
    ("parallel, offset and apart", seg((0, 0, 0), (1, 0, 0)), seg((4, 4, 0), (6, 4, 0)), 5.0),
    ("anti-parallel, overlapping", seg((0, 0, 0), (4, 0, 0)), seg((3, 0, 1), (1, 0, 1)), 1.0),
    ("collinear overlap", seg((0, 0, 0), (4, 0, 0)), seg((2, 0, 0), (6, 0, 0)), 0.0),
    ("shared endpoint", seg((0, 0, 0), (1, 0, 0)), seg((1, 0, 0), (1, 1, 0)), 0.0),
    ("point and segment", seg((2, 3, 0), (2, 3, 0)), seg((0, 0, 0), (4, 0, 0)), 3.0),
    ("two points", seg((1, 1, 1), (1, 1, 1)), seg((1, 1, 4), (1, 1, 4)), 3.0),
    ("nearly parallel", seg((0, 0, 0), (10, 0, 0)), seg((0, 1, 0), (10, 1 + 1e-9, 0)), 1.0),
]


@pytest.mark.parametrize("a, b, expected", [c[1:] for c in SEGMENT_DISTANCES],
                         ids=[c[0] for c in SEGMENT_DISTANCES])
def test_segment_distance_to_segment(a, b, expected):
    assert a.distance_to_segment(b) == pytest.approx(expected, abs=1e-9)
    assert b.distance_to_segment(a) == pytest.approx(expected, abs=1e-9)
    assert a.reversed().distance_to_segment(b) == pytest.approx(expected, abs=1e-9)


def test_segment_distance_matches_brute_force_on_random_pairs():
    import random
    rng = random.Random(1234)

    def point():
        return XYZ(rng.uniform(-5, 5), rng.uniform(-5, 5), rng.uniform(-5, 5))

    def lerp(p, q, t):
        return p + (q - p) * t

    steps = [i / 60 for i in range(61)]
    for _ in range(40):
        a0, a1, b0, b1 = point(), point(), point(), point()
        sa, sb = Segment(a0, a1), Segment(b0, b1)
        brute = min((lerp(a0, a1, s) - lerp(b0, b1, t)).magnitude()
                    for s in steps for t in steps)
        exact = sa.distance_to_segment(sb)
        assert exact <= brute + 1e-12
        assert exact >= brute - 0.25  # the grid is coarse; the exact value is never above it


def test_zero_length_segment_answers_from_its_start():
    point = Segment(XYZ(1, 2, 3), XYZ(1, 2, 3))
    assert not point.is_valid()
    assert point.get_length() == 0.0
    assert not point.get_direction().is_valid()
    assert coords(point.get_direction()) == (0.0, 0.0, 0.0)
    q = XYZ(1, 2, 7)
    assert point.distance_to_point(q) == pytest.approx(4.0)
    assert point.closest_point(q) == XYZ(1, 2, 3)
    assert point.get_parameter_of_closest_point(q) == 0.0
    assert point.contains(XYZ(1, 2, 3))
    assert not point.contains(q)
    assert point.get_midpoint() == XYZ(1, 2, 3)
    assert point.point_at(0.5) == XYZ(1, 2, 3)
    for value in [point.distance_to_point(q), point.get_parameter_of_closest_point(q),
                  *coords(point.closest_point(q))]:
        assert not math.isnan(value)


# ---------------------------------------------------------------- repr

@pytest.mark.parametrize("obj, text", [
    (Line(XYZ(1, 2, 3), XYZ(0, 0, 5)),
     "<Vorn.Line(point=(1.000000, 2.000000, 3.000000), direction=(0.000000, 0.000000, 1.000000))>"),
    (Line(XYZ(), XYZ()),
     "<Vorn.Line(point=(0.000000, 0.000000, 0.000000), direction=(0.000000, 0.000000, 0.000000))>"),
    (Ray(XYZ(-1, 0.5, 0), XYZ(3, 4, 0)),
     "<Vorn.Ray(origin=(-1.000000, 0.500000, 0.000000), direction=(0.600000, 0.800000, 0.000000))>"),
    (Segment(XYZ(), XYZ(1, 0, 0)),
     "<Vorn.Segment(start=(0.000000, 0.000000, 0.000000), end=(1.000000, 0.000000, 0.000000), "
     "length=1.000000)>"),
    (Segment(XYZ(1, 1, 1), XYZ(1, 1, 1)),
     "<Vorn.Segment(start=(1.000000, 1.000000, 1.000000), end=(1.000000, 1.000000, 1.000000), "
     "length=0.000000)>"),
])
def test_repr(obj, text):
    assert repr(obj) == text


def test_values_are_copies():
    start = XYZ(0, 0, 0)
    s = Segment(start, XYZ(1, 0, 0))
    start = start + XYZ(5, 5, 5)
    assert s.get_start() == XYZ(0, 0, 0)
    assert repr(SEG).endswith("length=2.000000)>")
