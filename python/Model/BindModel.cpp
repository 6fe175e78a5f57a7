#include "python/Bindings.h"

namespace Vorn::Python {
void BindModel(pybind11::module_& m) {}
}  // namespace Vorn::Python
