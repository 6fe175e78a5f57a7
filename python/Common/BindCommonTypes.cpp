// Value types shared by the whole Python API: ComparisonCondition, XYZ,
// ColorSelection, Color and Palette, then Line, Ray and Segment. They are
// registered first so that later classes can name them in their signatures.
//
// Operators are registered as ordinary methods (not pybind11 operators), so an
// argument of another type raises TypeError instead of returning
// NotImplemented. XYZ defines __eq__ without __hash__ and is unhashable.
#include <locale>
#include <sstream>
#include <string>

#include <pybind11/pybind11.h>

#include "geometry/Common/XYZ.h"
#include "model/ModelInstances/Palette.h"
#include "python/Bindings.h"
#include "python/Common/ComparisonCondition.h"
#include "python/Common/LineRaySegment.h"

namespace py = pybind11;

namespace Vorn::Python {

namespace {

// printf's "%f" (fixed, six decimals), independent of the global locale.
std::string Fixed(double value) {
    // Builds the text in a private stream imbued with the classic locale, so a process locale
    // whose decimal separator is a comma cannot change any repr.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    // With fixed notation the precision counts digits after the point: 1.5 becomes 1.500000, and
    // 1e20 is written out in full rather than in exponent form.
    out.precision(6);
    out << value;
    return out.str();
}

// Comma-joined coordinates for the Line, Ray and Segment reprs; (1, 2, 3) gives 1.000000,
// 2.000000, 3.000000.
std::string Triple(const XYZ& p) {
    return Fixed(p.X()) + ", " + Fixed(p.Y()) + ", " + Fixed(p.Z());
}

void BindXYZ(py::module_& m) {
    // All three coordinates default to zero, so XYZ() is the origin and XYZ(1) is (1, 0, 0).
    // __mul__ takes the factor on the right only; with no __rmul__ registered, p * 2 works while 2
    // * p raises TypeError, because Python finds no reflected method to fall back on.
    py::class_<XYZ>(m, "XYZ")
        .def(py::init<double, double, double>(), py::arg("x") = 0, py::arg("y") = 0,
             py::arg("z") = 0)
        .def("X", &XYZ::X)
        .def("Y", &XYZ::Y)
        .def("Z", &XYZ::Z)
        .def("is_valid", &XYZ::IsValid)
        .def("__add__", [](const XYZ& self, const XYZ& other) { return self + other; }, py::arg("other"))
        .def("__sub__", [](const XYZ& self, const XYZ& other) { return self - other; }, py::arg("other"))
        .def("__mul__", [](const XYZ& self, double factor) { return self * factor; }, py::arg("factor"))
        .def("__eq__", [](const XYZ& self, const XYZ& other) { return self == other; }, py::arg("other"))
        .def("__ne__", [](const XYZ& self, const XYZ& other) { return self != other; }, py::arg("other"))
        .def("magnitude", &XYZ::magnitude)
        .def("cross_product", &XYZ::CrossProduct, py::arg("other"))
        .def("dot_product", &XYZ::DotProduct, py::arg("other"))
        .def("normalize", &XYZ::Normalize)
        .def("negate", &XYZ::negate,
             "Return a new XYZ with all components negated (-x, -y, -z)")
        .def("angle_to", &XYZ::AngleTo, py::arg("other"),
             "Compute the angle (in radians) between this vector and another")
        .def("__repr__", [](const XYZ& self) {
            // XYZ(1, -2.5, 0) prints as <Vorn.XYZ(x=1.000000, y=-2.500000, z=0.000000)>.
            return "<Vorn.XYZ(x=" + Fixed(self.X()) + ", y=" + Fixed(self.Y()) +
                   ", z=" + Fixed(self.Z()) + ")>";
        });
}

// Palette gets no constructor here, so Palette() raises TypeError and only its static methods are
// usable. They call the C++ functions directly, so Python sees the same results the palette tests
// check; get_specific_color(300, -1, 0) returns R 44, G 255, B 0.
void BindColors(py::module_& m) {
    // export_values also places each name at module level, so RED is reachable both as
    // ColorSelection.RED and directly on the module; the names carry the same integers as the C++
    // enumerators, DEFAULT 0 through NAVY 13.
    py::enum_<ColorSelection>(m, "ColorSelection")
        .value("DEFAULT", ColorSelection::DEFAULT)
        .value("RED", ColorSelection::RED)
        .value("LIME", ColorSelection::LIME)
        .value("BLUE", ColorSelection::BLUE)
        .value("YELLOW", ColorSelection::YELLOW)
        .value("CYAN", ColorSelection::CYAN)
        .value("MAGENTA", ColorSelection::MAGENTA)
        .value("GRAY", ColorSelection::GRAY)
        .value("MAROON", ColorSelection::MAROON)
        .value("OLIVE", ColorSelection::OLIVE)
        .value("GREEN", ColorSelection::GREEN)
        .value("PURPLE", ColorSelection::PURPLE)
        .value("TEAL", ColorSelection::TEAL)
        .value("NAVY", ColorSelection::NAVY)
        .export_values();

    // No constructor: colours come from Palette and the model API. The byte
    // fields refuse integers outside 0..255 with TypeError.
    py::class_<Color>(m, "Color")
        .def_readwrite("R", &Color::R)
        .def_readwrite("G", &Color::G)
        .def_readwrite("B", &Color::B);

    // The module's own copies of the palette functions, with their own random
    // generator (see Palette.h).
    py::class_<Palette>(m, "Palette")
        .def_static("get_color", &Palette::GetColor, py::arg("color_selection"))
        .def_static("get_specific_color", &Palette::GetSpecificColor, py::arg("red"),
                    py::arg("green"), py::arg("blue"))
        .def_static("are_same", &Palette::AreSame, py::arg("c1"), py::arg("c2"))
        .def_static("generate_random_rgb", &Palette::GenerateRandomRGB);
}

// The tolerance defaults of 1e-6 come from these py::arg entries rather than from the C++
// declarations, so Python callers get 1e-6 whatever the C++ defaults are; the same holds in
// BindRay and BindSegment.
void BindLine(py::module_& m) {
    py::class_<Line>(m, "Line")
        .def(py::init<const XYZ&, const XYZ&>(), py::arg("point"), py::arg("direction"),
             "Construct a line from a point and direction vector")
        .def_static("from_two_points", &Line::FromTwoPoints, py::arg("point1"),
                    py::arg("point2"), "Construct a line passing through two points")
        .def("is_valid", &Line::IsValid)
        .def("get_point", &Line::GetPoint)
        .def("get_direction", &Line::GetDirection)
        .def("point_at", &Line::PointAt, py::arg("t"), "Get a point on the line at parameter t")
        .def("distance_to_point", &Line::DistanceToPoint, py::arg("point"),
             "Calculate the shortest distance from a point to this line")
        .def("closest_point", &Line::ClosestPoint, py::arg("point"),
             "Find the closest point on the line to a given point")
        .def("is_parallel_to", &Line::IsParallelTo, py::arg("other"),
             py::arg("tolerance") = 1e-6, "Check if two lines are parallel")
        .def("contains", &Line::Contains, py::arg("point"), py::arg("tolerance") = 1e-6,
             "Check if a point lies on the line")
        .def("distance_to_line", &Line::DistanceToLine, py::arg("other"),
             "Calculate the shortest distance between two lines")
        .def("__repr__", [](const Line& self) {
            // A line through the origin along (1, 0, 0) prints as <Vorn.Line(point=(0.000000,
            // 0.000000, 0.000000), direction=(1.000000, 0.000000, 0.000000))>.
            return "<Vorn.Line(point=(" + Triple(self.GetPoint()) + "), direction=(" +
                   Triple(self.GetDirection()) + "))>";
        });
}

// Follows BindLine, with origin and through as argument names and get_parameter_of_closest_point
// in place of distance_to_line.
void BindRay(py::module_& m) {
    py::class_<Ray>(m, "Ray")
        .def(py::init<const XYZ&, const XYZ&>(), py::arg("origin"), py::arg("direction"),
             "Construct a ray from an origin point and direction vector")
        .def_static("from_two_points", &Ray::FromTwoPoints, py::arg("origin"),
                    py::arg("through"), "Construct a ray passing through two points")
        .def("is_valid", &Ray::IsValid)
        .def("get_origin", &Ray::GetOrigin)
        .def("get_direction", &Ray::GetDirection)
        .def("point_at", &Ray::PointAt, py::arg("t"),
             "Get a point on the ray at parameter t (t >= 0)")
        .def("distance_to_point", &Ray::DistanceToPoint, py::arg("point"),
             "Calculate the shortest distance from a point to this ray")
        .def("closest_point", &Ray::ClosestPoint, py::arg("point"),
             "Find the closest point on the ray to a given point")
        .def("is_parallel_to", &Ray::IsParallelTo, py::arg("other"),
             py::arg("tolerance") = 1e-6, "Check if two rays are parallel")
        .def("contains", &Ray::Contains, py::arg("point"), py::arg("tolerance") = 1e-6,
             "Check if a point lies on the ray")
        .def("get_parameter_of_closest_point", &Ray::GetParameterOfClosestPoint,
             py::arg("point"), "Get the parameter t for the closest point on the ray")
        .def("__repr__", [](const Ray& self) {
            // Same layout as the Line repr, with the origin in place of the point.
            return "<Vorn.Ray(origin=(" + Triple(self.GetOrigin()) + "), direction=(" +
                   Triple(self.GetDirection()) + "))>";
        });
}

// Unlike Line and Ray, Segment has no from_two_points, since its constructor already takes the two
// endpoints.
void BindSegment(py::module_& m) {
    py::class_<Segment>(m, "Segment")
        .def(py::init<const XYZ&, const XYZ&>(), py::arg("start"), py::arg("end"),
             "Construct a segment from two endpoints")
        .def("is_valid", &Segment::IsValid)
        .def("get_start", &Segment::GetStart)
        .def("get_end", &Segment::GetEnd)
        .def("get_direction", &Segment::GetDirection)
        .def("get_length", &Segment::GetLength)
        .def("get_midpoint", &Segment::GetMidpoint, "Get the midpoint of the segment")
        .def("point_at", &Segment::PointAt, py::arg("t"),
             "Get a point on the segment at parameter t (0 <= t <= 1)")
        .def("distance_to_point", &Segment::DistanceToPoint, py::arg("point"),
             "Calculate the shortest distance from a point to this segment")
        .def("closest_point", &Segment::ClosestPoint, py::arg("point"),
             "Find the closest point on the segment to a given point")
        .def("is_parallel_to", &Segment::IsParallelTo, py::arg("other"),
             py::arg("tolerance") = 1e-6, "Check if two segments are parallel")
        .def("contains", &Segment::Contains, py::arg("point"), py::arg("tolerance") = 1e-6,
             "Check if a point lies on the segment")
        .def("get_parameter_of_closest_point", &Segment::GetParameterOfClosestPoint,
             py::arg("point"), "Get the parameter t for the closest point on the segment")
        .def("distance_to_segment", &Segment::DistanceToSegment, py::arg("other"),
             "Calculate the shortest distance between two segments")
        .def("reversed", &Segment::Reversed,
             "Reverse the segment direction (swap start and end)")
        .def("__repr__", [](const Segment& self) {
            // GetLength is evaluated on each repr call and printed with the same six decimals as
            // the coordinates.
            return "<Vorn.Segment(start=(" + Triple(self.GetStart()) + "), end=(" +
                   Triple(self.GetEnd()) + "), length=" + Fixed(self.GetLength()) + ")>";
        });
}

}  // namespace

// ComparisonCondition is bound inline here; XYZ is bound before Line, Ray and Segment, whose
// constructors, getters and results take or return XYZ, while the colour types sit between them
// and depend on neither.
void BindCommonTypes(py::module_& m) {
    py::enum_<ComparisonCondition>(m, "ComparisonCondition")
        .value("LESS_THAN", ComparisonCondition::LESS_THAN)
        .value("GREATER_THAN", ComparisonCondition::GREATER_THAN)
        .export_values();
    BindXYZ(m);
    BindColors(m);
    BindLine(m);
    BindRay(m);
    BindSegment(m);
}

}  // namespace Vorn::Python
