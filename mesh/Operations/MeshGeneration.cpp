/*
 * Runs gmsh's mesh generation and turns its failures into std::runtime_error. GenerateMesh wraps
 * the call in an ErrorRecording guard, which forces stop-on-error, raises verbosity to at least 2
 * and records gmsh's log. Afterwards it raises the first logged error, or the lack of any 1D or 2D
 * element. GenerateMeshInChild runs that same GenerateMesh through IsolatedCall::RunInParts. The
 * child sends each entity's mesh as one part, then a final payload: a flag byte, followed by the
 * error text or the entity count. The parent collects the parts in order, checks the count and
 * installs them with InstallModel.
 */
#include "mesh/Operations/MeshGeneration.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Process/ChildPayload.h"
#include "core/Process/IsolatedCall.h"
#include "mesh/GmshApi.h"
#include "mesh/Operations/ModelContent.h"

namespace Vorn {

namespace {

// Puts the previous error mode back and stops recording, on every path.
class ErrorRecording {
public:
    // Both previous values are read in the initialiser list, before the body changes them, so that
    // the destructor can put back exactly what the session had.
    ErrorRecording()
        : m_previousMode(Gmsh::option::getNumber("General.AbortOnError")),
          m_previousVerbosity(Gmsh::option::getNumber("General.Verbosity"))
    {
        Gmsh::option::setNumber("General.AbortOnError", 1);  // stop meshing on an error
        // gmsh hands its warnings to the recording only at verbosity 2 and
        // above; the session's terminal output stays off.
        if (m_previousVerbosity < 2) Gmsh::option::setNumber("General.Verbosity", 2);
        // Recording starts only once both options are set, just before the caller runs the
        // generation.
        Gmsh::logger::start();
    }
    ~ErrorRecording()
    {
        // The destructor also runs while an exception from GenerateMesh unwinds, so nothing may
        // escape it. The options are restored in the reverse order of setting.
        try {
            Gmsh::logger::stop();
            Gmsh::option::setNumber("General.Verbosity", m_previousVerbosity);
            Gmsh::option::setNumber("General.AbortOnError", m_previousMode);
        } catch (...) {
        }
    }
    // The text of the first error recorded so far (empty when none).
    std::string FirstError() const
    {
        // The first matching line in log order wins. A line "Error: Unknown curve 3" yields
        // "Unknown curve 3". A line starting with "Error" but without ": " is returned whole.
        std::vector<std::string> log;
        Gmsh::logger::get(log);
        const std::string prefix = "Error: ";
        for (const std::string& line : log) {
            if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
            if (line.compare(0, 5, "Error") == 0) return line;
        }
        return std::string();
    }
    // The distinct warnings recorded so far, at most the first three, joined
    // by "; " (empty when none).
    std::string Warnings() const
    {
        std::vector<std::string> log;
        Gmsh::logger::get(log);
        const std::string prefix = "Warning: ";
        std::vector<std::string> seen;
        std::string text;
        for (const std::string& line : log) {
            // Only lines starting "Warning: " count, and repeats are skipped. A log with warnings
            // A, A, B, C, D gives "A; B; C; ...". With only A, B and C it gives "A; B; C", without
            // the trailing "; ...".
            if (line.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string warning = line.substr(prefix.size());
            if (std::find(seen.begin(), seen.end(), warning) != seen.end()) continue;
            if (seen.size() == 3) {
                text += "; ...";
                break;
            }
            seen.push_back(warning);
            text += (text.empty() ? "" : "; ") + warning;
        }
        return text;
    }

private:
    double m_previousMode;
    double m_previousVerbosity;
};

// Whether the current model holds an element of the dimension; for lines,
// one whose two end nodes (its first two) differ.
bool HoldsElementOf(int dimension)
{
    std::vector<int> types;
    // For any dimension other than 1, the presence of any element type is enough.
    if (dimension != 1) {
        Gmsh::model::mesh::getElementTypes(types, dimension, -1);
        return !types.empty();
    }
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, dimension, -1);
    for (std::size_t t = 0; t < types.size(); ++t) {
        const std::size_t count = tags[t].size();
        if (count == 0) continue;
        // The node count per element follows from the flat node list. For example, 20 nodes over
        // 10 elements gives 2. Types with fewer than two nodes per element cannot hold a line
        // between distinct nodes.
        const std::size_t perElement = nodes[t].size() / count;
        if (perElement < 2) continue;
        for (std::size_t e = 0; e < count; ++e) {
            // Element e's nodes start at e * perElement; only its first two nodes are compared.
            if (nodes[t][e * perElement] != nodes[t][e * perElement + 1]) return true;
        }
    }
    return false;
}

}  // namespace

void GenerateMesh(int dimension)
{
    // The guard is built before generate, so the options come back on both the normal and the
    // throwing exit.
    ErrorRecording recording;
    Gmsh::model::mesh::generate(dimension);
    // The log is checked even when generate returned normally.
    const std::string error = recording.FirstError();
    if (!error.empty()) throw std::runtime_error(error);
    // Dimensions 0 and 3 skip the element check.
    if ((dimension == 1 || dimension == 2) && !HoldsElementOf(dimension)) {
        const std::string warnings = recording.Warnings();
        throw std::runtime_error(std::string(dimension == 1 ? "The 1D meshing made no line element between two "
                                                              "distinct nodes"
                                                            : "The 2D meshing made no 2D element") +
                                 (warnings.empty() ? "." : " (gmsh: " + warnings + ")."));
    }
}

void GenerateMeshInChild(int dimension)
{
    constexpr const char* kAnswer = "the meshing child's answer";
    // The child hands over the mesh of each entity as a part of its own, and
    // answers whether gmsh meshed (with how many entities it handed over)
    // or gmsh's error.
    const auto work = [dimension](const IsolatedCall::Send& send, std::string& payload, std::string&) {
        ChildPayloadWriter answer;
        try {
            GenerateMesh(dimension);
        } catch (const std::exception& e) {
            answer.Put(static_cast<char>(0));
            answer.Put(std::string(e.what()));
            payload = answer.Take();
            return true;
        }
        Gmsh::DimTags entities;
        Gmsh::model::getEntities(entities, -1);
        for (const auto& entity : entities) {
            ChildPayloadWriter part;
            PutEntity(part, ReadCurrentEntity(entity, true));
            // A part that cannot be handed over ends the child's work with an exception.
            if (!send(part.Take())) throw std::runtime_error("the meshing child could not hand over its mesh");
        }
        answer.Put(static_cast<char>(1));
        // The count lets the parent check that it received every part.
        answer.Put(static_cast<std::uint64_t>(entities.size()));
        payload = answer.Take();
        return true;
    };
    std::vector<EntityContent> content;
    // Decodes each part as it arrives, keeping the child's entity order.
    const auto onPart = [&content, kAnswer](const std::string& part) {
        ChildPayloadReader in(part, kAnswer);
        content.push_back(GetEntity(in));
    };
    const IsolatedOutcome outcome = IsolatedCall::RunInParts(work, onPart, MeshingChildLimits());
    // A Failed outcome's message is passed on as it is. Any other non-success reads, for example,
    // "gmsh's 2D meshing crashed (...)".
    if (outcome.status == IsolatedOutcome::Status::Failed) throw std::runtime_error(outcome.message);
    if (outcome.status != IsolatedOutcome::Status::Succeeded) {
        throw std::runtime_error(std::string("gmsh's ") + std::to_string(dimension) + "D meshing " +
                                 (outcome.status == IsolatedOutcome::Status::Crashed      ? "crashed ("
                                  : outcome.status == IsolatedOutcome::Status::NotStarted ? "could not start ("
                                                                                          : "was stopped (") +
                                 outcome.message + ")");
    }
    ChildPayloadReader in(outcome.payload, kAnswer);
    char meshed = 0;
    // The first byte is the flag: 0 means the error text follows, and any other value means the
    // entity count follows.
    in.Get(meshed);
    if (meshed == 0) {
        std::string error;
        in.Get(error);
        throw std::runtime_error(error);
    }
    std::uint64_t entities = 0;
    in.Get(entities);
    // A count that differs from the parts received raises before anything is installed.
    if (entities != content.size()) throw std::runtime_error(std::string(kAnswer) + " does not match its mesh");
    // Reached only once every check has passed.
    InstallModel(content);
}

IsolatedLimits MeshingChildLimits()
{
    IsolatedLimits limits;
    // One day of processor time, and ten minutes without any use.
    limits.cpuSeconds = 24 * 3600.0;
    limits.stallSeconds = 600.0;
    return limits;
}

}  // namespace Vorn
