/*
 * Registers the three handle classes on the module. GEOM_Object gets copy hooks, null checks and
 * access to its shape; the other two classes are bare holders.
 */
#include "python/Geometry/GeomHandles.h"

#include <TopoDS_Shape.hxx>

namespace py = pybind11;

namespace Vorn::Python {

namespace {

// The shape of a GEOM_Object; a null handle has no shape.
TopoDS_Shape ShapeOf(const GeomObjectHandle& self) {
    if (self.handle.IsNull()) {
        return TopoDS_Shape();
    }
    // A non-null handle gives the shape its GetValue returns; get_shape_copy passes this to
    // Python.
    return self.handle->GetValue();
}

bool IsShapeNull(const GeomObjectHandle& self) {
    // A shape counts as null when it has no TShape, and a null handle counts as a null shape.
    return ShapeOf(self).TShape().IsNull();
}

}  // namespace

void BindGeomHandles(py::module_& m) {
    // Both copy hooks build a new holder sharing the same kit object, so neither copy nor deepcopy
    // duplicates the geometry.
    py::class_<GeomObjectHandle>(m, "GEOM_Object")
        .def("__copy__", [](const GeomObjectHandle& self) { return GeomObjectHandle{self.handle}; })
        .def("__deepcopy__",
             [](const GeomObjectHandle& self, py::dict) { return GeomObjectHandle{self.handle}; },
             py::arg("memo"))
        .def("is_null", [](const GeomObjectHandle& self) { return self.handle.IsNull(); })
        .def("is_shape_null", &IsShapeNull)
        .def("is_tshape_null", &IsShapeNull)
        .def("get_shape_copy", &ShapeOf);

    py::class_<GeomFieldHandle>(m, "GEOM_Field");
    py::class_<HSequenceOfTransientHandle>(m, "TColStd_HSequenceOfTransient");
}

}  // namespace Vorn::Python
