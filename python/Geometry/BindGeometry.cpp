#include "python/Bindings.h"

namespace Vorn::Python {
void BindGeometry(pybind11::module_& m) {}
}  // namespace Vorn::Python
