#include "python/Bindings.h"
#include "python/Geometry/GeometryBindings.h"

namespace Vorn::Python {
void BindGeometry(pybind11::module_& m) {
    BindShapeRecordsAndIO(m);
}
}  // namespace Vorn::Python
