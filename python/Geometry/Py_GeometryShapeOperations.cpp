/*
 * Exposes shape explosion, sub-shape indexing and sorting of visible and hidden edges to Python.
 * Arguments are checked before any kit call: explode_type must lie within the ExplodeType range,
 * and camera vectors must hold exactly three finite numbers, and each failed check raises
 * ValueError. Results come back as Python lists of objects or integers, and the edge query returns
 * a two-element [visible, hidden] list.
 */
#include "python/Geometry/Py_GeometryShapeOperations.h"

#include <cmath>

#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "python/Geometry/ExtConversions.h"
#include "python/Geometry/GeometryBindings.h"

namespace py = pybind11;

namespace Vorn {

namespace {
// Size is checked before finiteness: [1, 2] reports "got 2", while [1, NaN, 3] reports the
// non-finite message.
void RequireThreeNumbers(const std::vector<double>& values, const char* what) {
    if (values.size() != 3) {
        throw py::value_error(std::string(what) + " must hold exactly three numbers (x, y, z), got " +
                              std::to_string(values.size()));
    }
    for (double value : values) {
        if (!std::isfinite(value)) {
            throw py::value_error(std::string(what) + " must hold finite numbers (no NaN or infinity)");
        }
    }
}
}  // namespace

py::list Py_GeometryShapeOperations::ExtractShapes(Handle(GEOM_Object) theShape, int theShapeType,
                                                   bool isSorted, int explodeType) {
    // The cast below runs only after this range check, so an integer such as 3 or -1 raises
    // ValueError instead of becoming an out-of-range ExplodeType.
    if (explodeType < GEOMImpl_IShapesOperations::EXPLODE_OLD_INCLUDE_MAIN ||
        explodeType > GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN) {
        throw py::value_error("explode_type must be an ExplodeType value (0, 1 or 2), got " +
                              std::to_string(explodeType));
    }
    return Python::ObjectList(myOperations->MakeExplode(
        theShape, theShapeType, isSorted,
        static_cast<GEOMImpl_IShapesOperations::ExplodeType>(explodeType)));
}

py::list Py_GeometryShapeOperations::GetSubShapesIndices(Handle(GEOM_Object) theMainShape,
                                                         std::list<Handle(GEOM_Object)> theSubShapes) {
    // The kit's integer result is returned as a Python list of ints.
    return Python::IntegerList(myOperations->GetSubShapesIndices(theMainShape, theSubShapes));
}

py::list Py_GeometryShapeOperations::GetSortedHLREdges(Handle(GEOM_Object) theMainShape,
                                                       const std::vector<double>& cameraPosition,
                                                       const std::vector<double>& cameraDirection,
                                                       bool shouldIncludeHidden) {
    RequireThreeNumbers(cameraPosition, "camera_position");
    RequireThreeNumbers(cameraDirection, "camera_direction");
    // Indexing 0 to 2 is in range because RequireThreeNumbers has already confirmed the size is
    // three.
    const gp_Pnt point(cameraPosition[0], cameraPosition[1], cameraPosition[2]);
    // A zero direction raises the kernel's construction error here.
    const gp_Dir direction(cameraDirection[0], cameraDirection[1], cameraDirection[2]);
    // Both outputs are created non-null and empty, so ObjectList always gets a sequence even when
    // the kit adds nothing to one of them.
    Handle(TColStd_HSequenceOfTransient) visible = new TColStd_HSequenceOfTransient();
    Handle(TColStd_HSequenceOfTransient) hidden = new TColStd_HSequenceOfTransient();
    myOperations->GetSortedHLREdges(theMainShape, point, direction, shouldIncludeHidden, visible,
                                    hidden);
    py::list result;
    // Unlike GetFreeBoundary, empty outputs stay empty lists here rather than turning into None.
    result.append(Python::ObjectList(visible));
    result.append(Python::ObjectList(hidden));
    return result;
}

namespace Python {
void BindExtGeometryShapeOperations(py::module_& m) {
    // Python sees GetSortedHLREdges as get_visible_and_hidden_edges, and explode_type defaults to
    // EXPLODE_NEW_EXCLUDE_MAIN when omitted.
    py::class_<Py_GeometryShapeOperations>(m, "ExtGeometryShapeOperations")
        .def(py::init([](GeometryShapeOperations* operations) {
                 return Py_GeometryShapeOperations(RequireOperations(
                     operations, "ExtGeometryShapeOperations", "GeometryShapeOperations"));
             }),
             "Constructor ExtGeometryShapeOperations", py::arg("operations"), py::keep_alive<1, 2>())
        .def("extract_shapes", &Py_GeometryShapeOperations::ExtractShapes, py::arg("the_shape"),
             py::arg("the_shape_type"), py::arg("is_sorted"),
             py::arg("explode_type") = GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN)
        .def("get_sub_shapes_indices", &Py_GeometryShapeOperations::GetSubShapesIndices,
             py::arg("main_shape"), py::arg("list_sub_shapes"))
        .def("get_visible_and_hidden_edges", &Py_GeometryShapeOperations::GetSortedHLREdges,
             py::arg("main_shape"), py::arg("camera_position"), py::arg("camera_direction"),
             py::arg("should_include_hidden"));
}
}  // namespace Python

}  // namespace Vorn
