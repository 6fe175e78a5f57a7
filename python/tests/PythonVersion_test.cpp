/*
 * Tests PythonVersionMatches against a table of interpreter version strings, and checks the text
 * of PythonVersionMismatchMessage. The accepted strings all begin with 3.11 and then continue with
 * a non-digit or end. The rejected ones are other series, such as 3.110.0 and 3.119, along with an
 * empty string and a null pointer.
 */
#include "python/Common/PythonVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vorn::Python::PythonVersionMatches;
using Vorn::Python::PythonVersionMismatchMessage;

TEST(PythonVersionTest, OnlyThe311SeriesIsAccepted) {
    struct Case { const char* version; bool accepted; };
    // Each case holds a version string and whether it is accepted. The null entry checks that a
    // missing version is refused and does not crash.
    const std::vector<Case> cases = {
        {"3.11.2 (main, Mar 13 2023, 12:18:29) [GCC 12.2.0]", true},
        {"3.11.9", true},
        {"3.11", true},
        {"3.11rc1", true},
        {"3.110.0", false},
        {"3.119", false},
        {"3.12.1 (main) [GCC 13]", false},
        {"3.1.4", false},
        {"3.10.12", false},
        {"2.11.0", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        // The streamed version names the failing case in the report, with "(null)" standing in for
        // the null pointer.
        EXPECT_EQ(PythonVersionMatches(c.version), c.accepted)
            << (c.version ? c.version : "(null)");
    }
}

TEST(PythonVersionTest, MismatchMessageNamesBothVersions) {
    EXPECT_EQ(PythonVersionMismatchMessage("3.12.1 (main) [GCC 13]"),
              "Python version mismatch: module was compiled for Python 3.11, but the "
              "interpreter version is incompatible: 3.12.1 (main) [GCC 13].");
    // A version string with a percent sign is copied as text, not formatted.
    EXPECT_EQ(PythonVersionMismatchMessage("3.110 %s%n"),
              "Python version mismatch: module was compiled for Python 3.11, but the "
              "interpreter version is incompatible: 3.110 %s%n.");
}
