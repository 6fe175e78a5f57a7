#include "mesh/Operations/MeshGeneration.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/GmshApi.h"

namespace Vorn {

namespace {

// Puts the previous error mode back and stops recording, on every path.
class ErrorRecording {
public:
    ErrorRecording() : m_previousMode(Gmsh::option::getNumber("General.AbortOnError"))
    {
        Gmsh::option::setNumber("General.AbortOnError", 1);  // stop meshing on an error
        Gmsh::logger::start();
    }
    ~ErrorRecording()
    {
        try {
            Gmsh::logger::stop();
            Gmsh::option::setNumber("General.AbortOnError", m_previousMode);
        } catch (...) {
        }
    }
    // The text of the first error recorded so far (empty when none).
    std::string FirstError() const
    {
        std::vector<std::string> log;
        Gmsh::logger::get(log);
        const std::string prefix = "Error: ";
        for (const std::string& line : log) {
            if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
            if (line.compare(0, 5, "Error") == 0) return line;
        }
        return std::string();
    }

private:
    double m_previousMode;
};

}  // namespace

void GenerateMesh(int dimension)
{
    ErrorRecording recording;
    Gmsh::model::mesh::generate(dimension);
    const std::string error = recording.FirstError();
    if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace Vorn
