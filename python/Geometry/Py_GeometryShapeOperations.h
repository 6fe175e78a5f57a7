#pragma once
// Python-friendly forms of GeometryShapeOperations operations.
#include <vector>

#include <pybind11/pybind11.h>

#include "geometry/Operations/Geometry_ShapeOperations.h"
#include "python/Geometry/GeomHandles.h"

namespace Vorn {

class Py_GeometryShapeOperations {
public:
    // operations must not be null; the Python binding keeps its owner alive.
    explicit Py_GeometryShapeOperations(GeometryShapeOperations* operations)
        : myOperations(operations) {}

    // The sub-shapes of the type (MakeExplode) as a list; explodeType is an
    // ExplodeType value (0 to 2).
    pybind11::list ExtractShapes(Handle(GEOM_Object) theShape, int theShapeType, bool isSorted,
                                 int explodeType);
    // The sub-shape indices of the listed shapes within the main shape.
    pybind11::list GetSubShapesIndices(Handle(GEOM_Object) theMainShape,
                                       std::list<Handle(GEOM_Object)> theSubShapes);
    // [visible edges, hidden edges] seen from the camera point along the
    // camera direction (each a list of three numbers).
    pybind11::list GetSortedHLREdges(Handle(GEOM_Object) theMainShape,
                                     const std::vector<double>& cameraPosition,
                                     const std::vector<double>& cameraDirection,
                                     bool shouldIncludeHidden);

private:
    GeometryShapeOperations* myOperations;  // not owned
};

}  // namespace Vorn
