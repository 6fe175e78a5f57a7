// The test-side T2G grammar checker must reject what the format forbids,
// otherwise the tessellation tests that rely on it prove nothing.
#include <gtest/gtest.h>

#include "geometry/tests/T2GChecker.h"

namespace {

// One $f block (nodes 0 to 2, one edge, one triangle), one $e block (nodes 3 and 4) and one $v
// block (node 5). Record IDs 4, 6, 7 and 9 are all distinct; the $f face row and the $e edge row
// reuse their block IDs.
const char* const kGood =
    "$f\n4\n$vP\n3\n0 4 0.000000000 0.000000000 0.000000000 5\n"
    "1 4 1.000000000 0.000000000 0.000000000\n2 4 0.000000000 1.000000000 0.000000000\n"
    "$eD\n1\n6 4 0.500000000 0.000000000 0.000000000 0 1\n$fD\n1\n4 0.3 0.3 0 0 1 2\n"
    "$e\n7\n$vP\n2\n3 - 0.000000000 0.000000000 5.000000000 8\n"
    "4 - 1.000000000 0.000000000 5.000000000\n$eD\n1\n7 - 0.500000000 0.000000000 5.000000000 3 4\n"
    "$v\n9\n$vP\n1\n5 - 2.000000000 2.000000000 2.000000000 9\n";

// Replaces only the first occurrence, and records a failure naming the pattern when it is absent.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    return text.replace(pos, from.size(), to);
}

}  // namespace

TEST(T2GChecker, AcceptsAWellFormedFile) {
    const VornTest::T2GReport report = VornTest::CheckT2GText(kGood);
    EXPECT_TRUE(report.ok()) << report.Text();
    EXPECT_EQ(report.Keywords(), (std::vector<std::string>{"$f", "$e", "$v"}));
    // Node rows are numbered 0 to 5, so the next expected number is 6.
    EXPECT_EQ(report.nodeTotal, 6);
}

TEST(T2GChecker, RejectsBrokenFiles) {
    const std::string good = kGood;
    struct Case {
        const char* what;
        std::string text;
    };
    // Each case breaks exactly one rule of kGood. The last case changes the $v block's ID to 7,
    // which collides with the $e block's ID.
    const std::vector<Case> cases{
        {"node numbering gap", Replace(good, "\n1 4 1.0", "\n2 4 1.0")},
        {"count larger than rows", Replace(good, "$vP\n3\n", "$vP\n4\n")},
        {"edge row naming a node of another block",
         Replace(good, "5.000000000 3 4\n", "5.000000000 0 4\n")},
        {"triangle naming an undefined node", Replace(good, "0 0 1 2\n", "0 0 1 9\n")},
        {"coordinate not in fixed notation", Replace(good, "1.000000000 0.000000000 0.000000000\n2",
                                                     "1 0.000000000 0.000000000\n2")},
        {"blocks out of order", good.substr(good.find("$e\n")) + good.substr(0, good.find("$e\n"))},
        {"wire row owner not '-'", Replace(good, "3 - 0.000000000", "3 4 0.000000000")},
        {"vertex row without its ID", Replace(good, "2.000000000 9\n", "2.000000000\n")},
        {"double blank", Replace(good, "0 1\n$fD", "0  1\n$fD")},
        {"missing final newline", good.substr(0, good.size() - 1)},
        {"edge row with one node", Replace(good, "0.000000000 0 1\n", "0.000000000 0\n")},
        {"record ID used twice",
         Replace(good, "$v\n9\n$vP\n1\n5 - 2.000000000 2.000000000 2.000000000 9\n",
                 "$v\n7\n$vP\n1\n5 - 2.000000000 2.000000000 2.000000000 7\n")},
    };
    // Only a failing verdict is checked, not which error was raised.
    for (const auto& c : cases) {
        EXPECT_FALSE(VornTest::CheckT2GText(c.text).ok()) << c.what;
    }
}
