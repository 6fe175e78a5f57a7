// Python class Geometry3DPrimitives: one method per line of Geometry3DPrimitives.def.
#include "geometry/Operations/Geometry_3DPrimitives.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/Operations/OperationTable.h"

namespace Vorn::Python {
void BindGeometry3DPrimitives(pybind11::module_& m) {
    VORN_PY_OPERATION_CLASS(m, Vorn::Geometry3DPrimitives, "Geometry3DPrimitives");
#define VORN_PY_CLASS Vorn::Geometry3DPrimitives
#include "python/Geometry/Operations/Geometry3DPrimitives.def"
#undef VORN_PY_CLASS
}
}  // namespace Vorn::Python
