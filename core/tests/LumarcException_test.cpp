/*
 * Checks that LumarcException logs to stdout only when built from a literal message, keeps its
 * text through copies and its std::exception base, and is caught by its own type when thrown from
 * the core library.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/Diagnostics/LumarcException.h"
#include "core/IDContainer/IDContainer.h"
#include "core/tests/CoreTestSupport.h"

using Vorn::LumarcException;
using VornTest::SplitLines;
using VornTest::StdoutCapture;

TEST(LumarcException, LiteralMessageIsLoggedOnce) {
    StdoutCapture capture;
    try {
        // The literal overload writes exactly one ERROR line, whose location is the exception's
        // own header rather than this test file.
        throw LumarcException("Not processed shape type string requested!");
    } catch (const LumarcException& e) {
        EXPECT_STREQ(e.what(), "Not processed shape type string requested!");
    }
    const auto lines = SplitLines(capture.Take());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(C\+\+\[[0-9:.]+\]\[ERROR\] \(LumarcException\.h:\d+\) )"
                             R"(LumarcException: Not processed shape type string requested!)")))
        << lines[0];
}

TEST(LumarcException, ComposedMessageIsNotLogged) {
    StdoutCapture capture;
    const std::string text = "Missing label for item " + std::to_string(42);
    try {
        throw LumarcException(text);
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
    // A message built at run time goes through the std::string constructor, which logs nothing.
    EXPECT_EQ(capture.Take(), "");
}

TEST(LumarcException, CopiesKeepTheText) {
    StdoutCapture capture;
    const LumarcException original(std::string("first"));
    LumarcException copy(original);
    EXPECT_STREQ(copy.what(), "first");
    EXPECT_STREQ(original.what(), "first");
    const std::exception& asBase = copy;
    EXPECT_STREQ(asBase.what(), "first");
    // An empty message yields an empty what().
    EXPECT_STREQ(LumarcException(std::string()).what(), "");
}

TEST(LumarcException, CaughtByTypeWhenThrownInsideTheCoreLibrary) {
    // The container's "full" exception is thrown from Vorn.Lumarc.Core and
    // must be caught here as the same type, not only as std::exception.
    Vorn::Core::IDContainer container;
    // Makes TableSize - 1 additions, counting from 1, which the test takes as filling the
    // container, so the next addition must throw.
    for (unsigned int id = 1; id < Vorn::Core::IDContainer::TableSize; ++id) {
        container.AddNewInstanceId();
    }
    StdoutCapture capture;
    bool caughtByType = false;
    try {
        container.AddNewInstanceId();
    } catch (const LumarcException& e) {
        caughtByType = true;
        EXPECT_STREQ(e.what(), "IDContainer: The complete container is filled up!");
    } catch (...) {
    }
    EXPECT_TRUE(caughtByType);
    // Drains what the throw logged; its form is already checked by the first test.
    capture.Take();
}
