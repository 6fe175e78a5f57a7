#pragma once
// Helpers every benchmark shares: elapsed seconds between two clock readings,
// the median of repeated measurements, the path of a sample STEP part and
// the part read by Open CASCADE's own reader.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <STEPControl_Reader.hxx>
#include <TopoDS_Shape.hxx>

namespace VornBench {

inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The path of a sample STEP part in the sample folder (VORN_STEP_DATA_DIR in
// the environment, else the folder the build was configured with). Ends the
// program with a message naming the folder when the part is not there.
inline std::string StepSampleOrExit(const std::string& name)
{
    const char* env = std::getenv("VORN_STEP_DATA_DIR");
    const std::string dir = env && *env ? env : VORN_STEP_DATA_DIR;
    const std::string path = dir + "/" + name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        std::fprintf(stderr,
                     "%s not found: the benchmark needs the sample STEP parts (folder %s; configure with "
                     "-DVORN_STEP_DATA_DIR=<folder> or set VORN_STEP_DATA_DIR)\n",
                     path.c_str(), dir.c_str());
        std::exit(2);
    }
    return path;
}

// A sample STEP part as Open CASCADE's reader gives it (its roots as one
// shape); a null shape when the reader fails. Ends the program as
// StepSampleOrExit does when the part is not there.
inline TopoDS_Shape ReadStepSample(const std::string& name)
{
    STEPControl_Reader reader;
    if (reader.ReadFile(StepSampleOrExit(name).c_str()) != IFSelect_RetDone) {
        return TopoDS_Shape();
    }
    reader.TransferRoots();
    return reader.OneShape();
}

}  // namespace VornBench
