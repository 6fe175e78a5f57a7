/*
 * ScratchDir and StdoutCapture work by scope: the first makes a uniquely named directory under the
 * system temporary directory and removes it with all its contents when destroyed. The second
 * captures standard output from its construction until Take or its destructor ends the capture.
 */
#pragma once
// Small helpers shared by the core tests: a scratch directory that is removed
// afterwards, whole-file reading and writing, and captured log output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace VornTest {

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorn_core_test_XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
        // pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = ::mkdtemp(buffer.data());
        if (made == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = made;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return m_path; }
    // Joins with a plain slash and no normalization, so names holding "..", "." or a trailing
    // slash reach the code under test as written.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status checks the entry itself: a dangling link counts as existing, and a missing
    // path gives false without throwing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Everything written to standard output while the object lives.
class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    ~StdoutCapture() {
        // Ends the capture even when the test never called Take, discarding the text.
        if (!m_taken) {
            testing::internal::GetCapturedStdout();
        }
    }
    std::string Take() {
        m_taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool m_taken = false;
};

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace VornTest
