/*
 * Exposes hole filling and free-boundary extraction of a single shape to Python. FillHoles
 * forwards with a null wire array, and GetFreeBoundary wraps the shape in a one-element sequence,
 * lets the kit fill two output sequences, and returns them reordered as a two-element Python list.
 */
#include "python/Geometry/Py_GeometryHealingOperations.h"

#include "core/Log/Log.h"
#include "python/Geometry/ExtConversions.h"
#include "python/Geometry/GeometryBindings.h"

namespace py = pybind11;

namespace Vorn {

Handle(GEOM_Object) Py_GeometryHealingOperations::FillHoles(Handle(GEOM_Object) theShape) {
    // The wire array is left as a null handle; this is what this form passes to mean no wire
    // selection.
    Handle(TColStd_HArray1OfInteger) noWires;
    return myOperations->FillHoles(theShape, noWires);
}

py::list Py_GeometryHealingOperations::GetFreeBoundary(Handle(GEOM_Object) theShape) {
    // The kit takes a sequence of objects, so the one shape is wrapped in a sequence of length
    // one.
    Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
    objects->Append(theShape);
    Handle(TColStd_HSequenceOfTransient) first = new TColStd_HSequenceOfTransient();
    Handle(TColStd_HSequenceOfTransient) second = new TColStd_HSequenceOfTransient();
    py::list result;
    // On a false return the empty list goes back unchanged, which a caller can tell apart from a
    // two-slot list holding None values.
    if (!myOperations->GetFreeBoundary(objects, first, second)) {
        VORN_LOG_WARN("Free boundary calculation returned False. So we are returning an empty list.",
                      "Vorn::Py_GeometryHealingOperations::GetFreeBoundary");
        return result;
    }
    // A null or empty output becomes None rather than an empty list, so each slot is either None
    // or a non-empty list.
    auto listOrNone = [](const Handle(TColStd_HSequenceOfTransient)& seq) -> py::object {
        if (seq.IsNull() || seq->IsEmpty()) {
            return py::none();
        }
        return Python::ObjectList(seq);
    };
    // second is appended before first, so the Python result is [second output, first output].
    result.append(listOrNone(second));
    result.append(listOrNone(first));
    return result;
}

namespace Python {
void BindExtGeometryHealingOperations(py::module_& m) {
    py::class_<Py_GeometryHealingOperations>(m, "ExtGeometryHealingOperations")
        .def(py::init([](GeometryHealingOperations* operations) {
                 return Py_GeometryHealingOperations(RequireOperations(
                     operations, "ExtGeometryHealingOperations", "GeometryHealingOperations"));
             }),
             "Constructor ExtGeometryHealingOperations", py::arg("operations"), py::keep_alive<1, 2>())
        .def("fill_holes", &Py_GeometryHealingOperations::FillHoles, py::arg("the_shape"))
        .def("get_free_boundary", &Py_GeometryHealingOperations::GetFreeBoundary,
             py::arg("the_shape"));
}
}  // namespace Python

}  // namespace Vorn
