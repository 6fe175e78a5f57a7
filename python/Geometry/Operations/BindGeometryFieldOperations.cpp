// Python class GeometryFieldOperations: one method per line of GeometryFieldOperations.def.
#include "geometry/Operations/Geometry_FieldOperations.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometryFieldOperations(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::GeometryFieldOperations, "GeometryFieldOperations");
#define VORN_PY_CLASS Vorn::GeometryFieldOperations
#include "python/Geometry/Operations/GeometryFieldOperations.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
