// Python class GeometryBooleanOperations: one method per line of GeometryBooleanOperations.def.
#include "geometry/Operations/Geometry_BooleanOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryBooleanOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryBooleanOperations, "GeometryBooleanOperations");
#define VORN_PY_CLASS Vorn::GeometryBooleanOperations
#include "python/Geometry/Operations/GeometryBooleanOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
