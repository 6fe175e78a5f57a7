/*
 * Refuses a path holding a zero byte with a ValueError naming the call, the argument and the
 * byte's index; otherwise hands back the caller's own string.
 */
#include "python/Common/PathArgument.h"

#include <pybind11/pybind11.h>

namespace Vorn::Python {

const std::string& CheckedPath(const std::string& path, const char* call, const char* argument) {
    const std::size_t zero = path.find('\0');
    if (zero != std::string::npos) {
        throw pybind11::value_error(std::string(call) + ": " + argument + " holds a zero byte (at index " +
                                    std::to_string(zero) + "), which no path can hold");
    }
    return path;
}

}  // namespace Vorn::Python
