// Python class GeometryShapeOperations: one method per line of GeometryShapeOperations.def.
#include "geometry/Operations/Geometry_ShapeOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryShapeOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryShapeOperations, "GeometryShapeOperations");
#define VORN_PY_CLASS Vorn::GeometryShapeOperations
#include "python/Geometry/Operations/GeometryShapeOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
