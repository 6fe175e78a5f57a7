// The geometry enumerations of the module. Every value is also placed at
// module level; values are registered in numeric order and carry no docstring.
#include <TopAbs_ShapeEnum.hxx>

#include "geomkit/GEOMAlgo_State.hxx"
#include "geomkit/GEOMImpl_ICurvesOperations.h"
#include "geomkit/GEOMImpl_IMeasureOperations.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/GEOMUtils.h"
#include "python/Geometry/GeometryBindings.h"

namespace py = pybind11;

namespace Vorn::Python {

// Four enumerations are registered here. export_values also sets every value name as a module
// attribute, so names such as SOLID, FACE and SHAPE become module-level names. A value name
// repeated in another enum of the module would land on the same attribute.
void BindShapeEnums(py::module_& m) {
    // The compound (0) is deliberately not registered.
    py::enum_<TopAbs_ShapeEnum>(m, "TopAbs_ShapeEnum")
        .value("COMPSOLID", TopAbs_COMPSOLID)
        .value("SOLID", TopAbs_SOLID)
        .value("SHELL", TopAbs_SHELL)
        .value("FACE", TopAbs_FACE)
        .value("WIRE", TopAbs_WIRE)
        .value("EDGE", TopAbs_EDGE)
        .value("VERTEX", TopAbs_VERTEX)
        .value("SHAPE", TopAbs_SHAPE)
        .export_values();

    // The Python value names keep their C++ GEOMAlgo_ST_ prefix, so the module-level names read
    // exactly as they do in C++.
    py::enum_<GEOMAlgo_State>(m, "GEOMAlgo_State")
        .value("GEOMAlgo_ST_UNKNOWN", GEOMAlgo_ST_UNKNOWN)
        .value("GEOMAlgo_ST_IN", GEOMAlgo_ST_IN)
        .value("GEOMAlgo_ST_OUT", GEOMAlgo_ST_OUT)
        .value("GEOMAlgo_ST_ON", GEOMAlgo_ST_ON)
        .value("GEOMAlgo_ST_ONIN", GEOMAlgo_ST_ONIN)
        .value("GEOMAlgo_ST_ONOUT", GEOMAlgo_ST_ONOUT)
        .value("GEOMAlgo_ST_INOUT", GEOMAlgo_ST_INOUT)
        .export_values();

    using Shapes = GEOMImpl_IShapesOperations;
    // ExplodeType is nested in GEOMImpl_IShapesOperations, but Python sees it as a module-level
    // enum, and its values drop the class qualifier, e.g. EXPLODE_NEW_EXCLUDE_MAIN.
    py::enum_<Shapes::ExplodeType>(m, "ExplodeType")
        .value("EXPLODE_OLD_INCLUDE_MAIN", Shapes::EXPLODE_OLD_INCLUDE_MAIN)
        .value("EXPLODE_NEW_INCLUDE_MAIN", Shapes::EXPLODE_NEW_INCLUDE_MAIN)
        .value("EXPLODE_NEW_EXCLUDE_MAIN", Shapes::EXPLODE_NEW_EXCLUDE_MAIN)
        .export_values();

    // The Python name differs from the C++ one: GEOMUtils::ComparisonCondition becomes
    // ComparisonConditionGeometry. The CC_ values keep their names at module level.
    py::enum_<GEOMUtils::ComparisonCondition>(m, "ComparisonConditionGeometry")
        .value("CC_GT", GEOMUtils::CC_GT)
        .value("CC_GE", GEOMUtils::CC_GE)
        .value("CC_LT", GEOMUtils::CC_LT)
        .value("CC_LE", GEOMUtils::CC_LE)
        .export_values();
}

// The kinds of curve a parametric curve is built as.
void BindCurveEnums(py::module_& m) {
    using C = GEOMImpl_ICurvesOperations;
    // Unlike the other enums here, these values carry no prefix, so Polyline, Bezier and
    // Interpolation become bare module-level names.
    py::enum_<C::CurveType>(m, "CurveType")
        .value("Polyline", C::Polyline)
        .value("Bezier", C::Bezier)
        .value("Interpolation", C::Interpolation)
        .export_values();
}

// Registers the two enumerations nested in GEOMImpl_IMeasureOperations, each under its own C++
// name.
void BindMeasureEnums(py::module_& m) {
    using M = GEOMImpl_IMeasureOperations;
    // A kind that the C++ enum gains has no Python name until it gets a line here. Each Python
    // name is the C++ enumerator with its SK_ prefix kept.
    py::enum_<M::ShapeKind>(m, "ShapeKind")
        .value("SK_NO_SHAPE", M::SK_NO_SHAPE)
        .value("SK_COMPOUND", M::SK_COMPOUND)
        .value("SK_COMPSOLID", M::SK_COMPSOLID)
        .value("SK_SHELL", M::SK_SHELL)
        .value("SK_WIRE", M::SK_WIRE)
        .value("SK_SPHERE", M::SK_SPHERE)
        .value("SK_CYLINDER", M::SK_CYLINDER)
        .value("SK_BOX", M::SK_BOX)
        .value("SK_ROTATED_BOX", M::SK_ROTATED_BOX)
        .value("SK_TORUS", M::SK_TORUS)
        .value("SK_CONE", M::SK_CONE)
        .value("SK_POLYHEDRON", M::SK_POLYHEDRON)
        .value("SK_SOLID", M::SK_SOLID)
        .value("SK_SPHERE2D", M::SK_SPHERE2D)
        .value("SK_CYLINDER2D", M::SK_CYLINDER2D)
        .value("SK_TORUS2D", M::SK_TORUS2D)
        .value("SK_CONE2D", M::SK_CONE2D)
        .value("SK_DISK_CIRCLE", M::SK_DISK_CIRCLE)
        .value("SK_DISK_ELLIPSE", M::SK_DISK_ELLIPSE)
        .value("SK_POLYGON", M::SK_POLYGON)
        .value("SK_PLANE", M::SK_PLANE)
        .value("SK_PLANAR", M::SK_PLANAR)
        .value("SK_FACE", M::SK_FACE)
        .value("SK_CIRCLE", M::SK_CIRCLE)
        .value("SK_ARC_CIRCLE", M::SK_ARC_CIRCLE)
        .value("SK_ELLIPSE", M::SK_ELLIPSE)
        .value("SK_ARC_ELLIPSE", M::SK_ARC_ELLIPSE)
        .value("SK_LINE", M::SK_LINE)
        .value("SK_SEGMENT", M::SK_SEGMENT)
        .value("SK_EDGE", M::SK_EDGE)
        .value("SK_VERTEX", M::SK_VERTEX)
        .value("SK_LCS", M::SK_LCS)
        .value("SK_ADVANCED", M::SK_ADVANCED)
        .export_values();

    // Follows the same pattern: every Python name equals the C++ enumerator, with the SI_ prefix
    // kept.
    py::enum_<M::SICheckLevel>(m, "SICheckLevel")
        .value("SI_V_V", M::SI_V_V)
        .value("SI_V_E", M::SI_V_E)
        .value("SI_E_E", M::SI_E_E)
        .value("SI_V_F", M::SI_V_F)
        .value("SI_E_F", M::SI_E_F)
        .value("SI_ALL", M::SI_ALL)
        .export_values();
}


}  // namespace Vorn::Python
