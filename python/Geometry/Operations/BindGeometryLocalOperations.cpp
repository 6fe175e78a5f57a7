// Python class GeometryLocalOperations: one method per line of GeometryLocalOperations.def.
#include "geometry/Operations/Geometry_LocalOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryLocalOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryLocalOperations, "GeometryLocalOperations");
#define VORN_PY_CLASS Vorn::GeometryLocalOperations
#include "python/Geometry/Operations/GeometryLocalOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
