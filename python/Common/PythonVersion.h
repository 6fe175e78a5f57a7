#pragma once
// The interpreter check of the module entry, kept free of Python headers so
// that it can be tested on its own.
#include <cstddef>
#include <cstring>
#include <string>

namespace Vorn::Python {

// The interpreter series the module is built for.
constexpr const char* kCompiledPythonVersion = "3.11";

// True when the interpreter's version string (Py_GetVersion) belongs to the
// required series: it starts with it and the next character is not a digit,
// so "3.11.9 ..." passes while "3.110" and "3.12.1" fail.
inline bool PythonVersionMatches(const char* version,
                                 const char* required = kCompiledPythonVersion) {
    if (version == nullptr || required == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(required);
    if (std::strncmp(version, required, length) != 0) {
        return false;
    }
    const char next = version[length];
    return !(next >= '0' && next <= '9');
}

// ImportError text for an interpreter of another series.
inline std::string PythonVersionMismatchMessage(const char* version,
                                                const char* required = kCompiledPythonVersion) {
    return std::string("Python version mismatch: module was compiled for Python ") + required +
           ", but the interpreter version is incompatible: " + (version ? version : "") + ".";
}

}  // namespace Vorn::Python
