#pragma once
// The settings the engine reads from environment variables, all by one rule.
//
// A value is a number in plain decimal: an optional sign ("+" or "-"),
// digits, and for a number of seconds an optional fraction ("2.5", ".5",
// "2."), with spaces or tabs around it. Nothing else is a number here: no
// exponent ("1e3"), no unit ("50MB"), no "inf", "nan" or hexadecimal. A
// variable that is not set, or set to nothing but spaces, leaves the
// setting at its default. Any other value (not a number, or outside the
// setting's range) throws SettingError naming the variable and the value:
//   the environment variable VORN_TESSELLATION_MEMORY_MB is "50MB": it must
//   be a whole number of MiB from 1 to 1099511627776
// The calls that read a setting read it when they start, before they change
// anything, so that a bad setting fails the call instead of being replaced
// by a default.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/Common/Export.h"

namespace Vorn {

// A setting of the environment that the engine does not take. Its base is
// std::invalid_argument (ValueError in Python); its own type lets a frame
// that turns failures into a false result pass it on to the caller.
class VORN_API SettingError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class VORN_API EnvironmentSetting {
public:
    // The largest number of seconds a setting takes (about 31 years): a
    // longer wait or limit is no limit, and every clock holds it.
    static constexpr double kMostSeconds = 1e9;

    // The whole number the variable `name` holds, from `least` to `most`,
    // counted in `unit` (for the message); nullopt when it is not set.
    static std::optional<std::uint64_t> WholeNumber(const char* name, std::uint64_t least, std::uint64_t most,
                                                    const char* unit);

    // The number of seconds the variable `name` holds: above 0, or from 0 on
    // with zeroAllowed, and at most kMostSeconds; nullopt when it is not set.
    static std::optional<double> Seconds(const char* name, bool zeroAllowed);
};

}  // namespace Vorn
