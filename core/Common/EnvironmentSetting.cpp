#include "core/Common/EnvironmentSetting.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace Vorn {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A variable's value as the rule reads it: its text without the spaces
// around it, an optional sign and the digits (with one point where
// `fraction` allows it). `set` is false for a variable that is not set or
// holds only spaces; `number` is false for a text that is no number.
struct Written {
    bool set = false;
    bool number = false;
    bool negative = false;
    std::string text;    // as set, for the message
    std::string digits;  // the number without its sign
};

Written Read(const char* name, bool fraction) {
    Written written;
    const char* value = std::getenv(name);
    if (value == nullptr) return written;
    written.text = value;
    std::size_t first = 0;
    std::size_t last = written.text.size();
    while (first < last && IsBlank(written.text[first])) ++first;
    while (last > first && IsBlank(written.text[last - 1])) --last;
    if (first == last) return written;
    written.set = true;
    if (written.text[first] == '+' || written.text[first] == '-') {
        written.negative = written.text[first] == '-';
        ++first;
    }
    written.digits = written.text.substr(first, last - first);
    std::size_t digitCount = 0;
    std::size_t points = 0;
    for (const char c : written.digits) {
        if (IsDigit(c)) {
            ++digitCount;
        } else if (c == '.' && fraction) {
            ++points;
        } else {
            return written;
        }
    }
    written.number = digitCount > 0 && points <= 1;
    return written;
}

[[noreturn]] void Refuse(const char* name, const std::string& text, const std::string& rule) {
    throw SettingError(std::string("the environment variable ") + name + " is \"" + text + "\": it must be " + rule);
}

std::string Decimal(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, written.ptr);
}

}  // namespace

std::optional<std::uint64_t> EnvironmentSetting::WholeNumber(const char* name, std::uint64_t least,
                                                             std::uint64_t most, const char* unit) {
    const Written written = Read(name, false);
    if (!written.set) return std::nullopt;
    const std::string rule = std::string("a whole number of ") + unit + " from " + std::to_string(least) + " to " +
                             std::to_string(most);
    if (!written.number) Refuse(name, written.text, rule);
    std::uint64_t number = 0;
    const char* end = written.digits.data() + written.digits.size();
    const auto read = std::from_chars(written.digits.data(), end, number);
    // Too large for 64 bits is beyond `most` too; "-0" is 0.
    if (read.ec != std::errc() || read.ptr != end || (written.negative && number != 0) || number < least ||
        number > most) {
        Refuse(name, written.text, rule);
    }
    return number;
}

std::optional<double> EnvironmentSetting::Seconds(const char* name, bool zeroAllowed) {
    const Written written = Read(name, true);
    if (!written.set) return std::nullopt;
    const std::string rule = std::string("a number of seconds ") + (zeroAllowed ? "from 0" : "above 0") +
                             " to " + Decimal(kMostSeconds);
    if (!written.number) Refuse(name, written.text, rule);
    double seconds = 0.0;
    const char* end = written.digits.data() + written.digits.size();
    const auto read = std::from_chars(written.digits.data(), end, seconds, std::chars_format::fixed);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(seconds)) Refuse(name, written.text, rule);
    if (written.negative) seconds = -seconds;
    if (seconds < 0.0 || (seconds == 0.0 && !zeroAllowed) || seconds > kMostSeconds) {
        Refuse(name, written.text, rule);
    }
    return seconds == 0.0 ? 0.0 : seconds;  // no -0
}

}  // namespace Vorn
