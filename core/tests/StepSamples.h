#pragma once
// The sample STEP parts the tests read. They live outside the clone: in the
// folder the build was configured with (CMake cache variable
// VORN_STEP_DATA_DIR, by default ../shared/data/step beside the clone), or
// in the folder VORN_STEP_DATA_DIR names in the environment of the test run.
//
// A test that reads samples names them first:
//     VORN_NEEDS_STEP_SAMPLES("as1_pe_203.stp", "splinecage.stp");
// When one is missing the test is skipped with a message naming the folder,
// so that a clone without the samples passes its own tests. Where the
// samples must be there (CI: VORN_STEP_DATA_REQUIRED=1 in the environment)
// the test fails instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

namespace VornTest {

inline std::string StepSampleDir() {
    const char* env = std::getenv("VORN_STEP_DATA_DIR");
    return env && *env ? std::string(env) : std::string(VORN_STEP_DATA_DIR);
}

inline std::string StepSample(const std::string& name) { return StepSampleDir() + "/" + name; }

inline bool StepSamplesRequired() {
    const char* env = std::getenv("VORN_STEP_DATA_REQUIRED");
    return env && *env && std::string(env) != "0";
}

// Empty when every named sample is a regular file; otherwise says which are
// missing and where they were looked for.
inline std::string MissingStepSamples(std::initializer_list<const char*> names) {
    std::string missing;
    for (const char* name : names) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(StepSample(name), ec)) {
            missing += (missing.empty() ? "" : ", ") + std::string(name);
        }
    }
    if (missing.empty()) {
        return missing;
    }
    return "sample STEP file(s) " + missing + " not found in " + StepSampleDir() +
           " (configure with -DVORN_STEP_DATA_DIR=<folder> or set VORN_STEP_DATA_DIR)";
}

}  // namespace VornTest

// Skips the calling test (fails it where samples are required) unless every
// named sample is there. Use it in a test body or a fixture's SetUp.
#define VORN_NEEDS_STEP_SAMPLES(...)                                                           \
    do {                                                                                       \
        const std::string vornMissingSamples = VornTest::MissingStepSamples({__VA_ARGS__});    \
        if (!vornMissingSamples.empty()) {                                                     \
            if (VornTest::StepSamplesRequired()) {                                             \
                FAIL() << vornMissingSamples << "; VORN_STEP_DATA_REQUIRED is set";            \
            }                                                                                  \
            GTEST_SKIP() << vornMissingSamples;                                                \
        }                                                                                      \
    } while (false)
