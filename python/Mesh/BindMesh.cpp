#include "python/Bindings.h"

namespace Vorn::Python {
void BindMesh(pybind11::module_& m) {}
}  // namespace Vorn::Python
