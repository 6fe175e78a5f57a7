"""Common value types of the vorncore module: ComparisonCondition, XYZ,
ColorSelection, Color and Palette."""
import ctypes
import math
import pickle

import pytest

import vorncore
from vorncore import XYZ, Color, ColorSelection, ComparisonCondition, Palette


def coords(p):
    return (p.X(), p.Y(), p.Z())


def rgb(c):
    return (c.R, c.G, c.B)


def doc_text(func):
    """The hand-written part of a docstring, after pybind11's signature line."""
    lines = (func.__doc__ or "").split("\n")
    return "\n".join(lines[1:]).strip()


# ---------------------------------------------------------------- enumerations

ENUMS = [
    (ComparisonCondition, [("LESS_THAN", 0), ("GREATER_THAN", 1)]),
    (ColorSelection, [("DEFAULT", 0), ("RED", 1), ("LIME", 2), ("BLUE", 3), ("YELLOW", 4),
                      ("CYAN", 5), ("MAGENTA", 6), ("GRAY", 7), ("MAROON", 8), ("OLIVE", 9),
                      ("GREEN", 10), ("PURPLE", 11), ("TEAL", 12), ("NAVY", 13)]),
]


@pytest.mark.parametrize("enum, members", ENUMS, ids=lambda e: getattr(e, "__name__", ""))
def test_enumeration_members_and_module_exports(enum, members):
    assert list(enum.__members__) == [name for name, _ in members]
    for name, number in members:
        value = getattr(enum, name)
        assert int(value) == number
        assert value.value == number
        assert value.name == name
        assert enum(number) == value
        assert enum(number) != getattr(enum, members[(number + 1) % len(members)][0])
        assert getattr(vorncore, name) == value
        assert pickle.loads(pickle.dumps(value)) == value


def test_module_level_names_are_the_enumeration_values():
    assert vorncore.GREATER_THAN == ComparisonCondition.GREATER_THAN
    assert vorncore.LESS_THAN == ComparisonCondition.LESS_THAN
    assert vorncore.TEAL == ColorSelection.TEAL
    assert type(vorncore.GREEN) is ColorSelection


# ---------------------------------------------------------------- XYZ

@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, (0.0, 0.0, 0.0)),
    ((1,), {}, (1.0, 0.0, 0.0)),
    ((1, 2), {}, (1.0, 2.0, 0.0)),
    ((1.5, -2, 3e10), {}, (1.5, -2.0, 3e10)),
    ((), {"z": 3, "x": 1}, (1.0, 0.0, 3.0)),
    ((), {"y": -0.25}, (0.0, -0.25, 0.0)),
])
def test_xyz_construction(args, kwargs, expected):
    p = XYZ(*args, **kwargs)
    assert coords(p) == expected
    assert all(type(v) is float for v in coords(p))
    assert p.is_valid() is True


@pytest.mark.parametrize("args", [("a",), (None,), (1, 2, 3, 4), ([1, 2, 3],), (XYZ(),)])
def test_xyz_construction_rejects_bad_arguments(args):
    with pytest.raises(TypeError):
        XYZ(*args)


def test_xyz_coordinates_are_methods_not_attributes():
    p = XYZ(1, 2, 3)
    assert callable(p.X) and callable(p.Y) and callable(p.Z)
    with pytest.raises(AttributeError):
        p.x  # noqa: B018


@pytest.mark.parametrize("expr, expected", [
    (lambda: XYZ(1, 2, 3) + XYZ(-4, 5, 0.5), (-3.0, 7.0, 3.5)),
    (lambda: XYZ(1, 2, 3) - XYZ(-4, 5, 0.5), (5.0, -3.0, 2.5)),
    (lambda: XYZ(1, 2, 3) * 2, (2.0, 4.0, 6.0)),
    (lambda: XYZ(1, 2, 3) * -0.5, (-0.5, -1.0, -1.5)),
    (lambda: XYZ(1, 0, 0).cross_product(XYZ(0, 1, 0)), (0.0, 0.0, 1.0)),
    (lambda: XYZ(1, 2, 3).cross_product(XYZ(4, 5, 6)), (-3.0, 6.0, -3.0)),
    (lambda: XYZ(1, -2, 3).negate(), (-1.0, 2.0, -3.0)),
    (lambda: XYZ(0, 3, 4).normalize(), (0.0, 0.6, 0.8)),
])
def test_xyz_vector_results(expr, expected):
    result = expr()
    assert isinstance(result, XYZ)
    assert coords(result) == pytest.approx(expected)
    assert result.is_valid()


def test_xyz_operations_leave_operands_unchanged():
    a, b = XYZ(1, 2, 3), XYZ(4, 5, 6)
    a + b
    a - b
    a * 3
    a.cross_product(b)
    a.negate()
    a.normalize()
    assert coords(a) == (1.0, 2.0, 3.0)
    assert coords(b) == (4.0, 5.0, 6.0)


@pytest.mark.parametrize("a, b, expected", [
    (XYZ(1, 2, 3), XYZ(4, -5, 6), 4 - 10 + 18),
    (XYZ(1, 0, 0), XYZ(0, 1, 0), 0.0),
    (XYZ(), XYZ(7, 8, 9), 0.0),
])
def test_xyz_dot_product(a, b, expected):
    assert a.dot_product(b) == pytest.approx(expected)


@pytest.mark.parametrize("p, expected", [
    (XYZ(0, 3, 4), 5.0), (XYZ(), 0.0), (XYZ(-1, -1, -1), math.sqrt(3)),
])
def test_xyz_magnitude(p, expected):
    assert p.magnitude() == pytest.approx(expected)


def test_xyz_normalize_of_zero_vector_is_invalid_zero():
    n = XYZ(0, 0, 0).normalize()
    assert n.is_valid() is False
    assert coords(n) == (0.0, 0.0, 0.0)


@pytest.mark.parametrize("a, b, expected", [
    (XYZ(1, 0, 0), XYZ(-2, 0, 0), math.pi),
    (XYZ(1, 0, 0), XYZ(0, 3, 0), math.pi / 2),
    (XYZ(1, 1, 0), XYZ(1, 0, 0), math.pi / 4),
    (XYZ(1, 0, 0), XYZ(5, 0, 0), 0.0),
    (XYZ(1, 0, 0), XYZ(), 0.0),
    (XYZ(), XYZ(), 0.0),
    (XYZ(0.1, 0.2, 0.3), XYZ(0.3, 0.6, 0.9), 0.0),  # cosine rounds past 1
])
def test_xyz_angle_to(a, b, expected):
    angle = a.angle_to(b)
    assert not math.isnan(angle)
    assert angle == pytest.approx(expected, abs=1e-7)
    assert a.angle_to(other=b) == angle


def test_xyz_equality_is_exact_and_ignores_validity():
    invalid = XYZ(0, 0, 0).normalize()
    assert XYZ() == invalid
    assert not (XYZ() != invalid)
    assert XYZ(1, 0, 0) == XYZ(1, 0, 0)
    assert XYZ(0.1 + 0.2, 0, 0) != XYZ(0.3, 0, 0)
    assert XYZ(1, 2, 3) != XYZ(1, 2, 3.000000001)


def test_xyz_is_not_hashable():
    with pytest.raises(TypeError):
        hash(XYZ(1, 2, 3))
    with pytest.raises(TypeError):
        {XYZ()}  # noqa: B018


@pytest.mark.parametrize("expr", [
    lambda: XYZ(1, 2, 3) + 5,
    lambda: XYZ(1, 2, 3) - 5,
    lambda: 5 + XYZ(1, 2, 3),
    lambda: XYZ(1, 2, 3) * XYZ(1, 2, 3),
    lambda: 2 * XYZ(1, 2, 3),
    lambda: XYZ(1, 2, 3) * "2",
    lambda: XYZ(1, 2, 3) == 5,
    lambda: XYZ(1, 2, 3) != None,  # noqa: E711
    lambda: XYZ().cross_product((1, 2, 3)),
    lambda: XYZ().dot_product(None),
    lambda: XYZ().angle_to("x"),
    lambda: XYZ().dot_product(vector=XYZ()),  # the argument is named other
])
def test_xyz_wrong_operand_types_raise_type_error(expr):
    with pytest.raises(TypeError):
        expr()


@pytest.mark.parametrize("p, text", [
    (XYZ(1, 2, 3), "<Vorn.XYZ(x=1.000000, y=2.000000, z=3.000000)>"),
    (XYZ(-1.5, 1e6, 1e-7), "<Vorn.XYZ(x=-1.500000, y=1000000.000000, z=0.000000)>"),
    (XYZ(0.1234567, -0.0000004, 2.5e-7),
     "<Vorn.XYZ(x=0.123457, y=-0.000000, z=0.000000)>"),
    (XYZ(0, 0, 0).normalize(), "<Vorn.XYZ(x=0.000000, y=0.000000, z=0.000000)>"),
])
def test_xyz_repr(p, text):
    assert repr(p) == text
    assert repr(p) == "<Vorn.XYZ(x=%f, y=%f, z=%f)>" % coords(p)


def test_xyz_docstrings():
    assert doc_text(XYZ.negate) == "Return a new XYZ with all components negated (-x, -y, -z)"
    assert doc_text(XYZ.angle_to) == \
        "Compute the angle (in radians) between this vector and another"
    for name in ["X", "Y", "Z", "is_valid", "magnitude", "cross_product", "dot_product",
                 "normalize", "__add__", "__sub__", "__mul__", "__eq__", "__ne__"]:
        assert doc_text(getattr(XYZ, name)) == "", name


# ---------------------------------------------------------------- Color and Palette

def test_color_and_palette_have_no_python_constructor():
    with pytest.raises(TypeError):
        Color()
    with pytest.raises(TypeError):
        Color(1, 2, 3)
    with pytest.raises(TypeError):
        Palette()


PALETTE_TABLE = [
    ("DEFAULT", (128, 128, 128)), ("RED", (255, 0, 0)), ("LIME", (0, 255, 0)),
    ("BLUE", (0, 0, 255)), ("YELLOW", (255, 255, 0)), ("CYAN", (0, 255, 255)),
    ("MAGENTA", (255, 0, 255)), ("GRAY", (128, 128, 128)), ("MAROON", (128, 0, 0)),
    ("OLIVE", (128, 128, 0)), ("GREEN", (0, 128, 0)), ("PURPLE", (128, 0, 128)),
    ("TEAL", (0, 128, 128)), ("NAVY", (0, 0, 128)),
]


@pytest.mark.parametrize("name, expected", PALETTE_TABLE)
def test_palette_get_color(name, expected):
    assert rgb(Palette.get_color(getattr(ColorSelection, name))) == expected
    assert rgb(Palette.get_color(color_selection=getattr(ColorSelection, name))) == expected


@pytest.mark.parametrize("number", [14, -1, 200])
def test_palette_get_color_outside_table_is_black(number):
    assert rgb(Palette.get_color(ColorSelection(number))) == (0, 0, 0)


@pytest.mark.parametrize("arg", [3, "RED", None, 1.0])
def test_palette_get_color_requires_a_color_selection(arg):
    with pytest.raises(TypeError):
        Palette.get_color(arg)


@pytest.mark.parametrize("args, expected", [
    ((0, 128, 255), (0, 128, 255)),
    ((256, -1, 300), (0, 255, 44)),
    ((-256, 511, 65543), (0, 255, 7)),
    ((-2**31, 2**31 - 1, -129), (0, 255, 127)),
])
def test_palette_get_specific_color_keeps_low_byte(args, expected):
    assert rgb(Palette.get_specific_color(*args)) == expected


@pytest.mark.parametrize("args", [(2**40, 0, 0), (1.5, 0, 0), ("1", 2, 3), (1, 2)])
def test_palette_get_specific_color_rejects_bad_arguments(args):
    with pytest.raises(TypeError):
        Palette.get_specific_color(*args)


def test_palette_get_specific_color_argument_names():
    assert rgb(Palette.get_specific_color(blue=3, green=2, red=1)) == (1, 2, 3)


def test_palette_are_same():
    gray = Palette.get_color(ColorSelection.GRAY)
    assert Palette.are_same(gray, Palette.get_specific_color(128, 128, 128)) is True
    assert Palette.are_same(c1=gray, c2=gray) is True
    for changed in [(129, 128, 128), (128, 129, 128), (128, 128, 129)]:
        assert Palette.are_same(gray, Palette.get_specific_color(*changed)) is False
    with pytest.raises(TypeError):
        Palette.are_same(gray, (128, 128, 128))


def test_color_attributes_are_read_write_bytes():
    c = Palette.get_color(ColorSelection.RED)
    c.R, c.G, c.B = 0, 17, 255
    assert rgb(c) == (0, 17, 255)
    assert all(type(v) is int for v in rgb(c))


@pytest.mark.parametrize("value", [-1, 256, 1000, 2**70, 1.5, "7", None])
@pytest.mark.parametrize("field", ["R", "G", "B"])
def test_color_refuses_values_outside_a_byte(field, value):
    c = Palette.get_specific_color(1, 2, 3)
    before = rgb(c)
    with pytest.raises(TypeError):
        setattr(c, field, value)
    assert rgb(c) == before


def test_colors_are_values():
    first = Palette.get_color(ColorSelection.BLUE)
    first.B = 1
    assert rgb(Palette.get_color(ColorSelection.BLUE)) == (0, 0, 255)


def test_generate_random_rgb():
    colors = [rgb(Palette.generate_random_rgb()) for _ in range(50)]
    assert all(0 <= v <= 255 for c in colors for v in c)
    assert len(set(colors)) > 40  # the generator advances, it is not re-seeded per call


def test_palette_generator_is_private_to_the_module():
    # Generator statics exported from the module would be merged by the
    # dynamic linker with those of the model library, and both would draw from
    # one sequence. None of the palette's symbols may be visible.
    module = ctypes.CDLL(vorncore.__file__)
    for symbol in ["_ZN4Vorn7Palette17GenerateRandomRGBEv",
                   "_ZZN4Vorn7Palette17GenerateRandomRGBEvE3gen",
                   "_ZZN4Vorn7Palette17GenerateRandomRGBEvE3dis",
                   "_ZZN4Vorn7Palette17GenerateRandomRGBEvE2rd"]:
        assert not hasattr(module, symbol), symbol
    assert hasattr(module, "PyInit_vorncore")


def test_palette_methods_are_static_without_docstrings():
    for name in ["get_color", "get_specific_color", "are_same", "generate_random_rgb"]:
        assert isinstance(Palette.__dict__[name], staticmethod)
        assert doc_text(getattr(Palette, name)) == ""
