#pragma once
// Python-friendly forms of Geometry3DPrimitives operations whose results are
// sequences of objects.
#include <pybind11/pybind11.h>

#include "geometry/Operations/Geometry_3DPrimitives.h"
#include "python/Geometry/GeomHandles.h"

namespace Vorn {

class Py_Geometry3DPrimitives {
public:
    // operations must not be null; the Python binding keeps its owner alive.
    explicit Py_Geometry3DPrimitives(Geometry3DPrimitives* operations) : myOperations(operations) {}

    // The pipe of the base along the path (no groups) as a list of objects.
    pybind11::list MakePipe(Handle(GEOM_Object) theBase, Handle(GEOM_Object) thePath);
    pybind11::list MakePipeBiNormalAlongVector(Handle(GEOM_Object) theBase, Handle(GEOM_Object) thePath,
                                               Handle(GEOM_Object) theVector, bool isGenerateGroups);

private:
    Geometry3DPrimitives* myOperations;  // not owned
};

}  // namespace Vorn
