// Python class GeometryInsertOperations: one method per line of GeometryInsertOperations.def.
#include "geometry/Operations/Geometry_InsertOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryInsertOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryInsertOperations, "GeometryInsertOperations");
#define VORN_PY_CLASS Vorn::GeometryInsertOperations
#include "python/Geometry/Operations/GeometryInsertOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
