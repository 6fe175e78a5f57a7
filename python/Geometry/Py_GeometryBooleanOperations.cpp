/*
 * Turns Python-side vectors into the kit's handle sequences and integer array, then forwards
 * everything to GeometryBooleanOperations::MakePartition. Any std::exception raised while
 * converting or partitioning is logged and replaced by a null GEOM_Object handle, so the failure
 * is not propagated as an exception. The Python class is constructed from a checked operations
 * pointer whose owner is kept alive alongside the wrapper.
 */
#include "python/Geometry/Py_GeometryBooleanOperations.h"

#include <exception>

#include "core/Log/Log.h"
#include "python/Geometry/ExtConversions.h"
#include "python/Geometry/GeometryBindings.h"

namespace py = pybind11;

namespace Vorn {

Handle(GEOM_Object) Py_GeometryBooleanOperations::MakePartition(
    const std::vector<Handle(GEOM_Object)>& theShapes, const std::vector<Handle(GEOM_Object)>& theTools,
    const std::vector<Handle(GEOM_Object)>& theKeepInside,
    const std::vector<Handle(GEOM_Object)>& theRemoveInside, int theLimit, bool theRemoveWebs,
    const std::vector<int>& theMaterials, int theKeepNonlimitShapes,
    bool thePerformSelfIntersections, bool isCheckSelfInte) {
    try {
        // The conversions sit inside the try, so a failure while building any input sequence is
        // logged and answered with a null handle just like a failure of the partition itself.
        Handle(TColStd_HSequenceOfTransient) shapes = Python::SequenceOf(theShapes);
        Handle(TColStd_HSequenceOfTransient) tools = Python::SequenceOf(theTools);
        Handle(TColStd_HSequenceOfTransient) keepInside = Python::SequenceOf(theKeepInside);
        Handle(TColStd_HSequenceOfTransient) removeInside = Python::SequenceOf(theRemoveInside);
        Handle(TColStd_HArray1OfInteger) materials = Python::IntegerArrayOf(theMaterials);
        // Arguments are forwarded in the same order as declared; theLimit and
        // theKeepNonlimitShapes pass through unchecked as plain ints.
        return myOperations->MakePartition(shapes, tools, keepInside, removeInside, theLimit,
                                           theRemoveWebs, materials, theKeepNonlimitShapes,
                                           thePerformSelfIntersections, isCheckSelfInte);
    } catch (const std::exception& e) {
        // Only std::exception and its subclasses are caught here; an exception of any other type
        // passes straight through to the caller.
        VORN_LOG_ERROR_EX("Failed make_partition call!", e,
                          "Vorn::Py_GeometryBooleanOperations::MakePartition");
        // A default-constructed handle is null, so the caller must test the result to tell a
        // failed partition from a real one.
        return Handle(GEOM_Object)();
    }
}

}  // namespace Vorn

namespace Vorn::Python {
void BindExtGeometryBooleanOperations(pybind11::module_& m) {
    // keep_alive<1, 2> ties the operations object's lifetime to the wrapper, which stores only a
    // raw pointer to it.
    py::class_<Py_GeometryBooleanOperations>(m, "ExtGeometryBooleanOperations")
        .def(py::init([](GeometryBooleanOperations* operations) {
                 return Py_GeometryBooleanOperations(RequireOperations(
                     operations, "ExtGeometryBooleanOperations", "GeometryBooleanOperations"));
             }),
             "Constructor ExtGeometryBooleanOperations", py::arg("operations"), py::keep_alive<1, 2>())
        .def("make_partition", &Py_GeometryBooleanOperations::MakePartition, py::arg("the_shapes"),
             py::arg("the_tools"), py::arg("the_keep_inside"), py::arg("the_remove_inside"),
             py::arg("the_limit"), py::arg("the_remove_webs"), py::arg("the_materials"),
             py::arg("the_keep_nonlimit_shapes"), py::arg("the_perform_self_intersections"),
             py::arg("is_check_self_inte"));
}
}  // namespace Vorn::Python
