#pragma once
// A named scope object placed around long steps ("IMPORT-STEP",
// "STL-MESHING", ...). It takes no measurement and prints nothing.
#include <cstdint>
#include <string>

namespace Vorn {

class Timer {
public:
    explicit Timer(std::string&& processName = "<MEASURED PROCESS>")
        : m_start(0), m_processName(std::move(processName)) {}
    ~Timer() = default;

    const std::string& GetProcessName() const { return m_processName; }

private:
    std::uint64_t m_start;
    std::string m_processName;
};

}  // namespace Vorn
