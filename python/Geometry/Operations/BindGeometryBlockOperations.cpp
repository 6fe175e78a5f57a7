// Python class GeometryBlockOperations: one method per line of GeometryBlockOperations.def.
#include "geometry/Operations/Geometry_BlockOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryBlockOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryBlockOperations, "GeometryBlockOperations");
#define VORN_PY_CLASS Vorn::GeometryBlockOperations
#include "python/Geometry/Operations/GeometryBlockOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
