#pragma once
// Python-friendly form of GeometryBooleanOperations::MakePartition.
#include <vector>

#include <pybind11/pybind11.h>

#include "geometry/Operations/Geometry_BooleanOperations.h"
#include "python/Geometry/GeomHandles.h"

namespace Vorn {

class Py_GeometryBooleanOperations {
public:
    // operations must not be null; the Python binding keeps its owner alive.
    explicit Py_GeometryBooleanOperations(GeometryBooleanOperations* operations)
        : myOperations(operations) {}

    // The partition of the shapes by the tools; a standard exception on the
    // way is logged and gives a null handle.
    Handle(GEOM_Object) MakePartition(const std::vector<Handle(GEOM_Object)>& theShapes,
                                      const std::vector<Handle(GEOM_Object)>& theTools,
                                      const std::vector<Handle(GEOM_Object)>& theKeepInside,
                                      const std::vector<Handle(GEOM_Object)>& theRemoveInside,
                                      int theLimit, bool theRemoveWebs,
                                      const std::vector<int>& theMaterials,
                                      int theKeepNonlimitShapes,
                                      bool thePerformSelfIntersections, bool isCheckSelfInte);

private:
    GeometryBooleanOperations* myOperations;  // not owned
};

}  // namespace Vorn
