/*
 * Exposes two pipe operations of a Geometry3DPrimitives instance to Python, and each returns its
 * sequence result as a Python list built by Python::ObjectList. The Python class can only be built
 * from an operations pointer that RequireOperations accepts, so the wrapper always has a target to
 * forward to.
 */
#include "python/Geometry/Py_Geometry3DPrimitives.h"

#include "python/Geometry/ExtConversions.h"
#include "python/Geometry/GeometryBindings.h"

namespace py = pybind11;

namespace Vorn {

py::list Py_Geometry3DPrimitives::MakePipe(Handle(GEOM_Object) theBase, Handle(GEOM_Object) thePath) {
    // The third argument is fixed at false, so this form never asks the kit for groups; callers
    // who want groups must use the bi-normal form's flag.
    return Python::ObjectList(myOperations->MakePipe(theBase, thePath, false));
}

py::list Py_Geometry3DPrimitives::MakePipeBiNormalAlongVector(Handle(GEOM_Object) theBase,
                                                              Handle(GEOM_Object) thePath,
                                                              Handle(GEOM_Object) theVector,
                                                              bool isGenerateGroups) {
    return Python::ObjectList(
        myOperations->MakePipeBiNormalAlongVector(theBase, thePath, theVector, isGenerateGroups));
}

namespace Python {
void BindExtGeometry3DPrimitives(py::module_& m) {
    // keep_alive<1, 2> keeps the operations argument alive as long as the new wrapper lives,
    // because the wrapper holds only a raw, non-owned pointer.
    py::class_<Py_Geometry3DPrimitives>(m, "ExtGeometry3DPrimitives")
        .def(py::init([](Geometry3DPrimitives* operations) {
                 return Py_Geometry3DPrimitives(RequireOperations(
                     operations, "ExtGeometry3DPrimitives", "Geometry3DPrimitives"));
             }),
             "Constructor ExtGeometry3DPrimitives", py::arg("operations"), py::keep_alive<1, 2>())
        .def("make_pipe", &Py_Geometry3DPrimitives::MakePipe, py::arg("the_base"), py::arg("the_path"))
        .def("make_pipe_bi_normal_along_vector", &Py_Geometry3DPrimitives::MakePipeBiNormalAlongVector,
             py::arg("the_base"), py::arg("the_path"), py::arg("the_vector"),
             py::arg("is_generate_groups"));
}
}  // namespace Python

}  // namespace Vorn
