#include "python/Bindings.h"

namespace Vorn::Python {
void BindCommonTypes(pybind11::module_& m) {}
}  // namespace Vorn::Python
