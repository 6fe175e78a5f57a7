/*
 * Adapts GeometryMeasureOperations for Python: each method checks its numeric arguments, calls the
 * kit with zero-initialised output variables, then calls RaiseIfNotDone before packing the outputs
 * into a flat Python list. RaiseIfNotDone reads the kit's done flag and error code after the call;
 * failures that only mean a refused argument return quietly, so the zero defaults are handed back,
 * while every other failure becomes RuntimeError. RaiseIfNotDone must therefore run right after
 * the measuring call it reports on. Deflection values are narrowed to float through DeflectionOf
 * before their finiteness check.
 */
#include "python/Geometry/Py_GeometryMeasureOperations.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>

#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfReal.hxx>

#include "geomkit/GEOMImpl_PrimTools.h"
#include "python/Geometry/ExtConversions.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace py = pybind11;

namespace Vorn {

namespace {
// The kit takes the deflection as a float. Converting a double beyond the
// float range is undefined, so such a value comes over as infinity, which is
// refused like NaN.
float DeflectionOf(double value) {
    // NaN passes through unchanged so the later finiteness check refuses it; a value within plus
    // or minus the float maximum narrows normally, e.g. 0.5 gives 0.5f, while 1e300 gives
    // +infinity and -1e300 gives -infinity.
    if (std::isnan(value) || std::abs(value) <= std::numeric_limits<float>::max()) {
        return static_cast<float>(value);
    }
    const float infinity = std::numeric_limits<float>::infinity();
    return value > 0 ? infinity : -infinity;
}

// A measure the kit could not take of a shape leaves its outputs at their
// defaults (zeros) and the reason in its error code: the call raises
// RuntimeError with that reason instead of handing the defaults over as a
// measurement. Arguments the kit refuses before it measures anything (a null
// object; a number that is not finite, which the binding refuses with
// ValueError before the kit sees it) keep giving the failure values.
void RaiseIfNotDone(GeometryMeasureOperations* operations, const char* method) {
    // The kit object behind the wrapper holds the done flag and error code of the call just made.
    GEOMImpl_IMeasureOperations* kit = operations->KitOperations();
    if (kit->IsDone()) {
        return;
    }
    const std::string reason = kit->GetErrorCode();
    // rfind(prefix, 0) == 0 only looks for the prefix at position 0, so it is a starts-with test:
    // "Null shape given as theShape" matches, while the same words later in a message do not.
    const bool refusedArgument = reason == GEOMImpl_PrimTools::kNotFiniteMsg ||
                                 reason.rfind("Null object given as ", 0) == 0 ||
                                 reason.rfind("Null shape given as ", 0) == 0;
    // A refused-argument failure returns normally, so the caller hands back its zero defaults as
    // the result.
    if (!refusedArgument) {
        // An empty error code still raises, with a generic reason instead of a bare "method: "
        // message.
        throw std::runtime_error(std::string(method) + ": " +
                                 (reason.empty() ? "the geometry kit gave no result" : reason));
    }
}

py::list ListOf(std::initializer_list<double> values) {
    py::list out;
    for (double value : values) {
        out.append(value);
    }
    return out;
}
}  // namespace

py::list Py_GeometryMeasureOperations::GetBasicProperties(Handle(GEOM_Object) theShape,
                                                          double theTolerance) {
    // Runs before the kit call, so a NaN or infinite tolerance raises ValueError and never reaches
    // the kit.
    Python::RequireFiniteArgument(theTolerance, "get_basic_properties", "the_tolerance");
    // Zero-initialised so that a refused argument such as a null shape returns [0.0, 0.0, 0.0].
    double length = 0.0, area = 0.0, volume = 0.0;
    myOperations->GetBasicProperties(theShape, theTolerance, length, area, volume);
    RaiseIfNotDone(myOperations, "get_basic_properties");
    return ListOf({length, area, volume});
}

py::list Py_GeometryMeasureOperations::KindOfShape(Handle(GEOM_Object) theShape) {
    // Both output sequences are created non-null and empty before the call, so the append helpers
    // always receive a sequence.
    Handle(TColStd_HSequenceOfInteger) integers = new TColStd_HSequenceOfInteger();
    Handle(TColStd_HSequenceOfReal) reals = new TColStd_HSequenceOfReal();
    const auto kind = myOperations->KindOfShape(theShape, integers, reals);
    RaiseIfNotDone(myOperations, "kind_of_shape");
    py::list out;
    // kind is converted with py::cast, so its Python form depends on how the enum is registered.
    out.append(py::cast(kind));
    // Reals are appended before integers, though the kit takes the integer sequence first.
    Python::AppendReals(out, reals);
    Python::AppendIntegers(out, integers);
    return out;
}

py::list Py_GeometryMeasureOperations::ClosestPoints(Handle(GEOM_Object) theShape1,
                                                     Handle(GEOM_Object) theShape2) {
    Handle(TColStd_HSequenceOfReal) reals = new TColStd_HSequenceOfReal();
    // The returned count goes first; the reals follow flat and are not checked against it.
    const int count = myOperations->ClosestPoints(theShape1, theShape2, reals);
    RaiseIfNotDone(myOperations, "closest_points");
    py::list out;
    out.append(count);
    Python::AppendReals(out, reals);
    return out;
}

py::list Py_GeometryMeasureOperations::GetMinDistance(Handle(GEOM_Object) theShape1,
                                                      Handle(GEOM_Object) theShape2) {
    double x1 = 0.0, y1 = 0.0, z1 = 0.0, x2 = 0.0, y2 = 0.0, z2 = 0.0;
    // The distance is the return value, and the two points arrive through the six output
    // references.
    const double distance =
        myOperations->GetMinDistance(theShape1, theShape2, x1, y1, z1, x2, y2, z2);
    RaiseIfNotDone(myOperations, "get_min_distance");
    return ListOf({distance, x1, y1, z1, x2, y2, z2});
}

py::list Py_GeometryMeasureOperations::PointCoordinates(Handle(GEOM_Object) thePoint) {
    double x = 0.0, y = 0.0, z = 0.0;
    myOperations->PointCoordinates(thePoint, x, y, z);
    RaiseIfNotDone(myOperations, "point_coordinates");
    return ListOf({x, y, z});
}

py::list Py_GeometryMeasureOperations::FastIntersect(Handle(GEOM_Object) theShape1,
                                                     Handle(GEOM_Object) theShape2,
                                                     double theTolerance, double theDeflection) {
    Python::RequireFiniteArgument(theTolerance, "fast_intersect", "the_tolerance");
    // Narrowing happens before the check, so a double beyond float range fails the check as
    // infinity instead of being converted with undefined behaviour.
    const float deflection = DeflectionOf(theDeflection);
    // The check runs on the narrowed float, so 1e300, now infinity, is refused with ValueError.
    Python::RequireFiniteArgument(deflection, "fast_intersect", "the_deflection");
    Handle(TColStd_HSequenceOfInteger) first = new TColStd_HSequenceOfInteger();
    Handle(TColStd_HSequenceOfInteger) second = new TColStd_HSequenceOfInteger();
    const bool intersects = myOperations->FastIntersect(
        theShape1, theShape2, theTolerance, deflection, first, second);
    RaiseIfNotDone(myOperations, "fast_intersect");
    py::list out;
    // The result always has three slots: the bool, then the index list for shape 1, then for shape
    // 2.
    out.append(intersects);
    out.append(Python::IntegerList(first));
    out.append(Python::IntegerList(second));
    return out;
}

py::list Py_GeometryMeasureOperations::GetInertia(Handle(GEOM_Object) theShape) {
    // The brace initialiser zeroes all twelve entries, not only the first, so a refused argument
    // returns twelve zeros.
    double v[12] = {0.0};
    myOperations->GetInertia(theShape, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                             v[10], v[11]);
    RaiseIfNotDone(myOperations, "get_inertia");
    return ListOf({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]});
}

py::list Py_GeometryMeasureOperations::GetPosition(Handle(GEOM_Object) theShape) {
    // All nine entries start at zero for the same reason as in GetInertia.
    double v[9] = {0.0};
    myOperations->GetPosition(theShape, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    RaiseIfNotDone(myOperations, "get_position");
    return ListOf({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
}

py::list Py_GeometryMeasureOperations::GetBoundingBox(Handle(GEOM_Object) theShape, bool isPrecise) {
    double v[6] = {0.0};
    myOperations->GetBoundingBox(theShape, isPrecise, v[0], v[1], v[2], v[3], v[4], v[5]);
    // The reported name is the Python method name "bounding_box", not the C++ method name.
    RaiseIfNotDone(myOperations, "bounding_box");
    return ListOf({v[0], v[1], v[2], v[3], v[4], v[5]});
}

py::list Py_GeometryMeasureOperations::GetOrientedBoundingBox(Handle(GEOM_Object) theShape,
                                                              bool /*isPrecise*/) {
    double a = 0.0, b = 0.0, c = 0.0;
    // The isPrecise argument is ignored; false is always passed as the kit's last argument.
    Handle(GEOM_Object) box = myOperations->GetOrientedBoundingBox(theShape, a, b, c, false);
    // A flat shape has sizes but no box solid: the sizes are a measurement.
    if (a == 0.0) {
        // When a is non-zero the kit status is not consulted, so a flat shape still returns its
        // sizes with whatever box came back; only a zero first size can raise.
        RaiseIfNotDone(myOperations, "oriented_bounding_box");
    }
    py::list out = ListOf({a, b, c});
    // The box handle is appended as the fourth element after the three sizes, whatever its state.
    out.append(py::cast(box));
    return out;
}

std::unordered_map<int, std::vector<double>> Py_GeometryMeasureOperations::CalcThickness(
    const std::unordered_map<int, Handle(GEOM_Object)>& theFaceIDsToFaces, int mode, double epsilon,
    double delta) {
    // Passed straight through: epsilon and delta get no finiteness check here, and no kit status
    // is checked.
    return myOperations->CalcThickness(theFaceIDsToFaces, mode, epsilon, delta);
}

}  // namespace Vorn

namespace Vorn::Python {
void BindExtGeometryMeasureOperations(pybind11::module_& m) {
    using Ext = Py_GeometryMeasureOperations;
    // Each Python method name maps to one wrapper method; the constructor keeps the operations
    // object alive as long as the wrapper, which holds only a raw pointer.
    py::class_<Ext>(m, "ExtGeometryMeasureOperations")
        .def(py::init([](GeometryMeasureOperations* operations) {
                 return Ext(RequireOperations(operations, "ExtGeometryMeasureOperations",
                                              "GeometryMeasureOperations"));
             }),
             "Constructor ExtGeometryMeasureOperations", py::arg("operations"), py::keep_alive<1, 2>())
        .def("get_basic_properties", &Ext::GetBasicProperties, py::arg("the_shape"),
             py::arg("the_tolerance"))
        .def("kind_of_shape", &Ext::KindOfShape, py::arg("the_shape"))
        .def("closest_points", &Ext::ClosestPoints, py::arg("the_shape1"), py::arg("the_shape2"))
        .def("get_min_distance", &Ext::GetMinDistance, py::arg("the_shape1"), py::arg("the_shape2"))
        .def("point_coordinates", &Ext::PointCoordinates, py::arg("the_point"))
        .def("fast_intersect", &Ext::FastIntersect, py::arg("the_shape1"), py::arg("the_shape2"),
             py::arg("the_tolerance"), py::arg("the_deflection"))
        .def("get_inertia", &Ext::GetInertia, py::arg("the_shape1"))
        .def("get_position", &Ext::GetPosition, py::arg("the_shape"))
        .def("bounding_box", &Ext::GetBoundingBox, py::arg("the_shape"), py::arg("is_precise"))
        .def("oriented_bounding_box", &Ext::GetOrientedBoundingBox, py::arg("the_shape"),
             py::arg("is_precise"))
        .def("calc_thickness", &Ext::CalcThickness, py::arg("the_face_ids_to_faces"),
             py::arg("mode"), py::arg("epsilon"), py::arg("delta"));
}
}  // namespace Vorn::Python
