/*
 * Tests how EnvironmentSetting::WholeNumber and EnvironmentSetting::Seconds read one variable.
 * Each case sets the variable through WithVariable, reads it, and expects either the parsed value
 * or the exact SettingError message. An unset or blank variable gives no value rather than an
 * error.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/Common/EnvironmentSetting.h"

using namespace Vorn;

namespace {

constexpr const char* kVariable = "VORN_TEST_SETTING";

// The variable set to `value` (unset for nullptr) while it lives.
struct WithVariable {
    explicit WithVariable(const char* value) {
        if (value == nullptr) {
            ::unsetenv(kVariable);
        } else {
            ::setenv(kVariable, value, 1);
        }
    }
    // Always leaves the variable unset, whatever it held before the object was made.
    ~WithVariable() { ::unsetenv(kVariable); }
};

// The message of the refusal of `value`, or "" when it is taken.
template <class Read>
std::string Refusal(const char* value, Read read) {
    WithVariable variable(value);
    // Only a SettingError counts as a refusal; any other exception propagates and fails the test.
    try {
        read();
    } catch (const SettingError& e) {
        return e.what();
    }
    return std::string();
}

}  // namespace

TEST(EnvironmentSetting, WholeNumbersInEveryFormTheRuleTakes) {
    const auto read = [](const char* value) {
        WithVariable variable(value);
        return EnvironmentSetting::WholeNumber(kVariable, 1, 1000, "MiB");
    };
    // Unset, empty and whitespace-only all mean that no value was given.
    EXPECT_EQ(read(nullptr), std::nullopt);
    EXPECT_EQ(read(""), std::nullopt);
    EXPECT_EQ(read(" \t "), std::nullopt);
    const struct {
        const char* text;
        std::uint64_t value;
    } taken[] = {{"5", 5}, {"+5", 5}, {" 5", 5}, {"5\t", 5}, {"0005", 5}, {"1", 1}, {"1000", 1000}};
    for (const auto& c : taken) {
        EXPECT_EQ(read(c.text), std::optional<std::uint64_t>(c.value)) << c.text;
    }
    // Refused: out-of-range values, signs on zero, units, exponents, fractions, hex, stray signs,
    // two numbers, and values too large for the integer type. Each gets one message naming the
    // variable, its text, the unit and the range.
    for (const char* refused : {"0", "-5", "-0", "1001", "abc", "50MB", "1e3", "1.5", "5.", "0x10", "+", "-", "+-5",
                                "5 5", "inf", "nan", "99999999999999999999999", "18446744073709551617"}) {
        const std::string message = Refusal(refused, [] { EnvironmentSetting::WholeNumber(kVariable, 1, 1000, "MiB"); });
        EXPECT_EQ(message, std::string("the environment variable ") + kVariable + " is \"" + refused +
                               "\": it must be a whole number of MiB from 1 to 1000")
            << refused;
    }
}

TEST(EnvironmentSetting, SecondsInEveryFormTheRuleTakes) {
    const auto read = [](const char* value, bool zeroAllowed) {
        WithVariable variable(value);
        return EnvironmentSetting::Seconds(kVariable, zeroAllowed);
    };
    EXPECT_EQ(read(nullptr, false), std::nullopt);
    EXPECT_EQ(read("  ", true), std::nullopt);
    const struct {
        const char* text;
        double value;
    } taken[] = {{"5", 5.0},   {"+5", 5.0},    {" 5", 5.0},        {"2.5", 2.5},
                 {".5", 0.5},  {"2.", 2.0},    {"1000000000", 1e9}, {" +0.25\t", 0.25}};
    for (const auto& c : taken) {
        EXPECT_EQ(read(c.text, false), std::optional<double>(c.value)) << c.text;
        EXPECT_EQ(read(c.text, true), std::optional<double>(c.value)) << c.text;
    }
    // Zero where it makes sense (a wait that gives up at once).
    EXPECT_EQ(read("0", true), std::optional<double>(0.0));
    // "-0" reads as zero and is accepted when zero is allowed.
    EXPECT_EQ(read("-0", true), std::optional<double>(0.0));
    EXPECT_EQ(read("0.0", true), std::optional<double>(0.0));
    // With zero disallowed, every spelling of zero is refused, and the message says "above 0".
    for (const char* refused : {"0", "-0", "0.0"}) {
        EXPECT_EQ(Refusal(refused, [] { EnvironmentSetting::Seconds(kVariable, false); }),
                  std::string("the environment variable ") + kVariable + " is \"" + refused +
                      "\": it must be a number of seconds above 0 to 1000000000")
            << refused;
    }
    // These are refused whether or not zero is allowed; only the lower bound in the message
    // changes, "from 0" versus "above 0".
    for (const char* refused : {"-5", "abc", "50MB", "1e3", "5s", ".", "1.2.3", "0x10", "inf", "nan", "1000000001",
                                "99999999999999999999999", "1e999", "5 5"}) {
        for (const bool zeroAllowed : {false, true}) {
            const std::string message =
                Refusal(refused, [zeroAllowed] { EnvironmentSetting::Seconds(kVariable, zeroAllowed); });
            EXPECT_EQ(message, std::string("the environment variable ") + kVariable + " is \"" + refused +
                                   "\": it must be a number of seconds " + (zeroAllowed ? "from 0" : "above 0") +
                                   " to 1000000000")
                << refused;
        }
    }
    // A digit string too long for a double is refused, not read as infinity.
    const std::string huge(400, '9');
    // A string of 400 nines is refused, not taken as infinity.
    EXPECT_NE(Refusal(huge.c_str(), [] { EnvironmentSetting::Seconds(kVariable, false); }), "");
}
