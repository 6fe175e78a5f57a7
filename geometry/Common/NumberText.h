#pragma once
// printf-style formatting of one double into a string, at any length: "%.9f"
// of 1e60 takes 71 characters, more than any stack buffer sized for
// ordinary coordinates.
#include <cstdio>
#include <stdexcept>
#include <string>

namespace Vorn {
namespace NumberText {

// Appends the value formatted with a printf format that takes one double.
inline void AppendFormatted(std::string& out, const char* format, double value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof(buffer), format, value);
    if (n < 0) {
        throw std::runtime_error(std::string("Cannot format a number with ") + format);
    }
    const std::size_t length = static_cast<std::size_t>(n);
    if (length < sizeof(buffer)) {
        out.append(buffer, length);
        return;
    }
    // Too long for the buffer: format again straight into the string.
    const std::size_t at = out.size();
    out.resize(at + length + 1);
    std::snprintf(&out[at], length + 1, format, value);
    out.resize(at + length);
}

// Fixed notation with nine decimals, no exponent (1.5 gives 1.500000000).
inline void AppendFixed9(std::string& out, double value) { AppendFormatted(out, "%.9f", value); }

inline std::string Fixed9(double value) {
    std::string text;
    AppendFixed9(text, value);
    return text;
}

}  // namespace NumberText
}  // namespace Vorn
