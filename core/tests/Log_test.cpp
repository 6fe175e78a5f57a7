#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Log/Log.h"
#include "core/tests/CoreTestSupport.h"

using Vorn::Log;
using VornTest::SplitLines;
using VornTest::StdoutCapture;

namespace {

const std::string kTime = R"(C\+\+\[\d{2}:\d{2}:\d{2}\.\d{3}\])";

bool Matches(const std::string& line, const std::string& pattern) {
    return std::regex_match(line, std::regex(pattern));
}

std::string OneLine(const std::string& captured) {
    const auto lines = SplitLines(captured);
    EXPECT_EQ(lines.size(), 1u) << captured;
    return lines.empty() ? std::string() : lines.front();
}

struct FormatCase {
    const char* function;
    const char* file;
    int line;
    const char* expectedTail;  // regex after the level
};

}  // namespace

TEST(Log, LineFormsAndParts) {
    const FormatCase cases[] = {
        // long form: file part after the last separator, function after the last "::"
        {"Ns::Cls::Method", "D:/src/Unit", 59, R"( \(Unit:\d+\) Method: Full)"},
        {"Vorn::Core::IDContainer::AddNewInstanceId", "/a/b/IDContainer.cpp", 12,
         R"( \(IDContainer\.cpp:\d+\) AddNewInstanceId: Full)"},
        {"A::B::C", "dir/sub\\File", 3, R"( \(File:\d+\) C: Full)"},
        {"NoColons", "plain.cpp", 7, R"( \(plain\.cpp:\d+\) NoColons: Full)"},
        {"Vorn::ComponentMesh::WriteMeshAssetFile::<lambda_1>::operator ()", "x/Mesh.cpp", 4,
         R"( \(Mesh\.cpp:\d+\) operator \(\): Full)"},
        // a negative line keeps its sign
        {"Ns::F", "f.cpp", -42, R"( \(f\.cpp:-\d+\) F: Full)"},
        // short form when the function or file is empty or the line is 0
        {"", "D:/src/Unit", 59, R"(: Full)"},
        {"Ns::Cls::Method", "", 59, R"(: Full)"},
        {"Ns::Cls::Method", "D:/src/Unit", 0, R"(: Full)"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " | " + c.file);
        StdoutCapture capture;
        Log::Error("Full", c.function, c.file, c.line);
        const std::string line = OneLine(capture.Take());
        EXPECT_TRUE(Matches(line, kTime + R"(\[ERROR\])" + c.expectedTail)) << line;
    }
}

TEST(Log, LevelsAndExceptionOverload) {
    StdoutCapture capture;
    Log::Info("i", "Vorn::X::Info", __FILE__, __LINE__);
    Log::Warn("w", "Vorn::X::Warn", __FILE__, __LINE__);
    Log::Error("e", "Vorn::X::Error", __FILE__, __LINE__);
    Log::Error("Failed clear file.", std::runtime_error("disk gone"), "Vorn::AssetFile::ClearFile",
               __FILE__, __LINE__);
    VORN_LOG_WARN("macro", "Vorn::X::Macro");
    const auto lines = SplitLines(capture.Take());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(Matches(lines[0], kTime + R"(\[INFO\] \(Log_test\.cpp:\d+\) Info: i)")) << lines[0];
    EXPECT_TRUE(Matches(lines[1], kTime + R"(\[WARN\] \(Log_test\.cpp:\d+\) Warn: w)")) << lines[1];
    EXPECT_TRUE(Matches(lines[2], kTime + R"(\[ERROR\] \(Log_test\.cpp:\d+\) Error: e)"))
        << lines[2];
    EXPECT_TRUE(Matches(lines[3], kTime + R"(\[ERROR\] \(Log_test\.cpp:\d+\) ClearFile: )"
                                          R"(Failed clear file\.: disk gone)"))
        << lines[3];
    EXPECT_TRUE(Matches(lines[4], kTime + R"(\[WARN\] \(Log_test\.cpp:\d+\) Macro: macro)"))
        << lines[4];
}

TEST(Log, DebugWritesNothing) {
    StdoutCapture capture;
    Log::Debug("hidden", "Vorn::X::Y", __FILE__, __LINE__);
    Log::Debug("", "", "", 0);
    EXPECT_EQ(capture.Take(), "");
}

TEST(Log, MillisecondsAreThreeDigitsAndZeroPadded) {
    // Sample the clock until a stamp with fewer than 100 ms shows up: sleep
    // to a tenth of a second before the next whole second, then sample
    // without pause across it. A busy machine that takes the thread off
    // past the first tenth only makes it go round again; no verdict comes
    // of the clock. Every stamp on the way must carry exactly three digits.
    const std::regex stamp(R"(C\+\+\[\d{2}:\d{2}:\d{2}\.(\d{3})\]\[INFO\]: m)");
    bool sawPadded = false;
    while (!sawPadded) {
        const std::string line = Log::FormatLine("INFO", "m", "", "", 0);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, stamp)) << line;
        const int millis = std::stoi(m[1].str());
        sawPadded = millis < 100;
        if (!sawPadded && millis < 900) {
            std::this_thread::sleep_for(std::chrono::milliseconds(900 - millis));
        }
    }
}

TEST(Log, OutputFileAndFallbackToStdout) {
    VornTest::ScratchDir dir;
    const std::string logPath = dir / "run.log";
    {
        StdoutCapture capture;
        Log::SetOutputFile(logPath);
        Log::Info("to file", "Vorn::X::First", __FILE__, __LINE__);
        Log::SetOutputFile(logPath);  // reopening appends
        Log::Info("appended", "Vorn::X::Second", __FILE__, __LINE__);
        // A path that cannot be opened sends the output back to stdout.
        Log::SetOutputFile(dir / "missing/dir/run.log");
        Log::Info("back on stdout", "Vorn::X::Third", __FILE__, __LINE__);
        const std::string line = OneLine(capture.Take());
        EXPECT_TRUE(Matches(line, kTime + R"(\[INFO\] \(Log_test\.cpp:\d+\) Third: back on stdout)"))
            << line;
    }
    const auto lines = SplitLines(VornTest::ReadFile(logPath));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(Matches(lines[0], kTime + R"(\[INFO\] \(Log_test\.cpp:\d+\) First: to file)"));
    EXPECT_TRUE(Matches(lines[1], kTime + R"(\[INFO\] \(Log_test\.cpp:\d+\) Second: appended)"));
}

TEST(Log, ConcurrentLinesStayWhole) {
    VornTest::ScratchDir dir;
    const std::string logPath = dir / "threads.log";
    Log::SetOutputFile(logPath);
    const int perThread = 400;
    const std::string longText(300, 'x');
    auto worker = [&](const std::string& name) {
        for (int i = 0; i < perThread; ++i) {
            Log::Warn(name + " " + std::to_string(i) + " " + longText, "Vorn::T::" + name, __FILE__,
                      __LINE__);
        }
    };
    std::thread a(worker, "Alpha");
    std::thread b(worker, "Beta");
    a.join();
    b.join();
    Log::SetOutputFile("");  // back to stdout

    const auto lines = SplitLines(VornTest::ReadFile(logPath));
    ASSERT_EQ(lines.size(), 2u * perThread);
    const std::regex whole(kTime + R"(\[WARN\] \(Log_test\.cpp:\d+\) (Alpha|Beta): \1 (\d+) x{300})");
    int next[2] = {0, 0};
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        // Each thread's lines arrive whole and in its own order.
        const int t = m[1].str() == "Alpha" ? 0 : 1;
        EXPECT_EQ(std::stoi(m[2].str()), next[t]++);
    }
    EXPECT_EQ(next[0], perThread);
    EXPECT_EQ(next[1], perThread);
}
