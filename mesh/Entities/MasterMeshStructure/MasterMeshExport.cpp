// Export of the master mesh (MSH, MED, STL, INP), the node-to-element
// connections and the free edges and faces of a selection.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/Diagnostics/LumarcException.h"
#include "core/IOTools/StagedWrite.h"
#include "core/IOTools/WrittenFileChecks.h"
#include "core/Log/Log.h"
#include "mesh/Entities/FileNames.h"
#include "mesh/Entities/MeshFileWriters.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"

namespace Vorn {

namespace {

std::string UpperCase(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string TrimWhitespace(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitByComma(const std::string& text)
{
    std::vector<std::string> pieces;
    std::stringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, ',')) pieces.push_back(TrimWhitespace(piece));
    return pieces;
}

namespace {

// The lines of the text file at path; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    std::ifstream in(path);
    if (!in.is_open()) return false;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return !in.bad();
}

// Writes the lines as the whole text file at path; false when a write fails.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open()) return false;
    for (const std::string& line : lines) out << line << '\n';
    out.close();
    return static_cast<bool>(out);
}

// The pyramid pass on the lines of an INP file; true when it changed one.
bool ConvertPyramidLines(std::vector<std::string>& lines)
{
    static const std::regex c3d5h("TYPE\\s*=\\s*C3D5H");
    static const std::regex c3d5("TYPE\\s*=\\s*C3D5");
    static const std::regex c3d5hIcase("TYPE\\s*=\\s*C3D5H", std::regex::icase);
    static const std::regex c3d5Icase("TYPE\\s*=\\s*C3D5", std::regex::icase);
    bool pyramidBlock = false;
    bool changed = false;
    for (std::string& line : lines) {
        if (!line.empty() && line[0] == '*') {
            pyramidBlock = false;
            const std::string upper = UpperCase(line);
            if (upper.size() >= 8 && upper.compare(0, 8, "*ELEMENT") == 0) {
                if (std::regex_search(upper, c3d5h)) {
                    line = std::regex_replace(line, c3d5hIcase, "TYPE=C3D8RH");
                    pyramidBlock = true;
                    changed = true;
                } else if (std::regex_search(upper, c3d5)) {
                    line = std::regex_replace(line, c3d5Icase, "TYPE=C3D8R");
                    pyramidBlock = true;
                    changed = true;
                }
            }
        } else if (pyramidBlock) {
            std::vector<std::string> pieces = SplitByComma(line);
            if (pieces.size() == 6) {
                std::string rewritten;
                for (std::size_t i = 0; i < 9; ++i) {
                    if (i) rewritten += ", ";
                    rewritten += pieces[i < 6 ? i : 5];
                }
                line = rewritten;
                changed = true;
            }
        }
    }
    return changed;
}

const char* const kPyramidsConverted = "Converted C3D5/C3D5H definitions to reduced C3D8R/C3D8RH in INP export.";

}  // namespace

bool _convertPyramidElementsToReducedHexInAbaqusInp(const std::string& path)
{
    const char* fn = "Vorn::_convertPyramidElementsToReducedHexInAbaqusInp";
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) {
        VORN_LOG_ERROR("Failed to open Abaqus INP file for post-processing: " + path, fn);
        return false;
    }
    if (!ConvertPyramidLines(lines)) return true;
    if (!WriteLines(path, lines)) {
        VORN_LOG_ERROR("Failed to rewrite Abaqus INP file after post-processing: " + path, fn);
        return false;
    }
    VORN_LOG_INFO(kPyramidsConverted, fn);
    return true;
}

namespace {

// Whether the line is an *ELEMENT keyword line (not *ELEMENT OUTPUT or
// another keyword that starts alike).
bool IsElementKeyword(const std::string& line)
{
    const std::string upper = UpperCase(line);
    if (upper.compare(0, 8, "*ELEMENT") != 0) return false;
    const std::size_t next = upper.find_first_not_of(" \t\r", 8);
    return next == std::string::npos || upper[next] == ',';
}

// The element ID and the node count of a data record (the text of its
// lines, joined by blanks); false when the record does not start with an
// ID. The pieces are counted as SplitByComma gives them, without a last
// empty one after a final comma.
bool ReadRecord(const std::string& text, int& id, std::size_t& nodeCount)
{
    const char* start = text.c_str() + std::min(text.size(), text.find_first_not_of(" \t\r\n"));
    char* end = nullptr;
    const long value = std::strtol(start, &end, 10);
    if (end == start || value <= 0 || value > std::numeric_limits<int>::max()) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end != ',' && *end != '\0') return false;
    id = static_cast<int>(value);
    std::size_t pieces = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (last != std::string::npos && text[last] == ',') --pieces;
    nodeCount = pieces - 1;
    return true;
}


// The solver-type pass on the lines of an INP file; true when it changed
// one. Throws std::runtime_error, changing nothing, when a solver type has
// no Abaqus element of its element's node count.
bool WriteSolverTypeLines(std::vector<std::string>& lines,
                          const std::function<SolverElementType(int elementId)>& solverTypeOf)
{
    static const std::regex typeEntry("(TYPE\\s*=\\s*)([^,\\s]+)", std::regex::icase);
    // The lines to write, by index: below lines.size() a line of the file,
    // from there on a new keyword line of `added`.
    std::vector<std::size_t> order;
    std::vector<std::string> added;
    order.reserve(lines.size());
    bool changed = false;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::smatch match;
        if (!IsElementKeyword(lines[i]) || !std::regex_search(lines[i], match, typeEntry)) {
            order.push_back(i++);
            continue;
        }
        const std::size_t keyword = i++;
        const std::string blockType = UpperCase(match[2].str());
        // The block's records, each a range of lines: a line that ends with
        // a comma goes on in the next, blank lines stay with the record
        // before them (those before the first record with the keyword).
        const std::size_t dataStart = i;
        std::vector<std::pair<std::size_t, std::size_t>> records;
        bool open = false;
        for (; i < lines.size() && (lines[i].empty() || lines[i][0] != '*'); ++i) {
            const std::size_t last = lines[i].find_last_not_of(" \t\r\n");
            if (open || (last == std::string::npos && !records.empty())) {
                records.back().second = i + 1;
            } else if (last != std::string::npos) {
                records.emplace_back(i, i + 1);
            }
            if (last != std::string::npos) open = lines[i][last] == ',';
        }
        const std::size_t dataEnd = i;
        const std::size_t leadingEnd = records.empty() ? dataEnd : records.front().first;
        // The type of each record; the types in the order of their first
        // records.
        std::vector<std::string> types;
        std::vector<std::size_t> typeOf(records.size(), 0);
        for (std::size_t r = 0; r < records.size(); ++r) {
            std::string joined;
            for (std::size_t at = records[r].first; records[r].second - records[r].first > 1 && at < records[r].second;
                 ++at) {
                joined += lines[at] + " ";
            }
            const std::string& text = joined.empty() ? lines[records[r].first] : joined;
            std::string type = blockType;
            int id = 0;
            std::size_t nodeCount = 0;
            if (ReadRecord(text, id, nodeCount)) {
                const SolverElementType solverType = solverTypeOf(id);
                if (const char* solverName = AbaqusSolverTypeName(solverType)) {
                    const char* element = AbaqusElementTypeFor(solverType, nodeCount);
                    if (!element) {
                        throw std::runtime_error("element " + std::to_string(id) + " has the solver type " +
                                                 solverName + ", and Abaqus has no such element of " +
                                                 std::to_string(nodeCount) + " nodes");
                    }
                    type = element;
                }
            }
            const auto found = std::find(types.begin(), types.end(), type);
            typeOf[r] = static_cast<std::size_t>(found - types.begin());
            if (found == types.end()) types.push_back(type);
        }
        if (types.empty() || (types.size() == 1 && types[0] == blockType)) {
            for (std::size_t at = keyword; at < dataEnd; ++at) order.push_back(at);
            continue;
        }
        changed = true;
        for (std::size_t t = 0; t < types.size(); ++t) {
            order.push_back(lines.size() + added.size());
            added.push_back(match.prefix().str() + match[1].str() + types[t] + match.suffix().str());
            if (t == 0) {
                for (std::size_t at = dataStart; at < leadingEnd; ++at) order.push_back(at);
            }
            for (std::size_t r = 0; r < records.size(); ++r) {
                if (typeOf[r] != t) continue;
                for (std::size_t at = records[r].first; at < records[r].second; ++at) order.push_back(at);
            }
        }
    }
    if (!changed) return false;
    std::vector<std::string> rewritten;
    rewritten.reserve(order.size());
    for (std::size_t at : order) rewritten.push_back(at < lines.size() ? lines[at] : added[at - lines.size()]);
    lines = std::move(rewritten);
    return true;
}

}  // namespace

void _writeSolverElementTypesInAbaqusInp(const std::string& path,
                                         const std::function<SolverElementType(int elementId)>& solverTypeOf)
{
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) throw std::runtime_error("Cannot read " + path);
    if (WriteSolverTypeLines(lines, solverTypeOf) && !WriteLines(path, lines)) {
        throw std::runtime_error("Cannot rewrite " + path);
    }
}

namespace {

// Both passes of an INP export, the solver types first, on one reading of
// the file; it is written again once when either changed a line.
void PostProcessAbaqusInp(const std::string& path,
                          const std::function<SolverElementType(int elementId)>& solverTypeOf)
{
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) throw std::runtime_error("Cannot read " + path);
    const bool typed = WriteSolverTypeLines(lines, solverTypeOf);
    const bool pyramids = ConvertPyramidLines(lines);
    if ((typed || pyramids) && !WriteLines(path, lines)) throw std::runtime_error("Cannot rewrite " + path);
    if (pyramids) VORN_LOG_INFO(kPyramidsConverted, "Vorn::_convertPyramidElementsToReducedHexInAbaqusInp");
}

// Sets a gmsh option for the lifetime of the guard and puts the previous
// value back afterwards.
class OptionForScope {
public:
    OptionForScope(const char* name, double value) : m_name(name), m_previous(Gmsh::option::getNumber(name))
    {
        Gmsh::option::setNumber(m_name, value);
    }
    ~OptionForScope()
    {
        try {
            Gmsh::option::setNumber(m_name, m_previous);
        } catch (const std::exception&) {
        }
    }
    OptionForScope(const OptionForScope&) = delete;
    OptionForScope& operator=(const OptionForScope&) = delete;

private:
    const char* m_name;
    double m_previous;
};

// The nodes the repository has retired and not taken back into use.
NodeTagSet RetiredNodeTags(NodeRepository& repository)
{
    NodeTagSet retired;
    const auto& active = repository.GetActiveNodes()->NodeIds();
    for (int id : repository.GetRemovedNodes()->NodeIds()) {
        if (id > 0 && !active.count(id)) retired.insert(static_cast<std::size_t>(id));
    }
    return retired;
}

// gmsh reports no failed write, and a write the system refuses for an
// instant leaves a chunk out of the middle of the file. An MSH 4.1 file
// (gmsh's default is ASCII) is read back whole against the mesh it was
// written of, less the retired nodes left out; a file of another version
// is checked for its end.
StagedWrite::ContentCheck ConfirmMshExport(const Mesh& mesh, const NodeTagSet& leftOut)
{
    const bool version41 = Gmsh::option::getNumber("Mesh.MshFileVersion") == 4.1 &&
                           Gmsh::option::getNumber("Mesh.ScalingFactor") == 1;
    if (!version41) {
        std::vector<int> types;
        Gmsh::model::mesh::getElementTypes(types, -1, -1);
        const bool holdsElements = !types.empty();
        return [holdsElements](const std::string& at) { return MshFileProblem(at, holdsElements); };
    }
    return [&mesh, leftOut](const std::string& at) {
        std::string difference;
        if (mesh.ConfirmWrittenMeshFile(at, leftOut, difference)) return std::string();
        return "it does not hold the mesh written into it (" + difference + ")";
    };
}

// Our STL writer checks its writes; the file is read back all the same, as
// every export is: one facet for each triangle and two for each quadrangle.
StagedWrite::ContentCheck ConfirmStlExport(bool binary, std::int64_t facets)
{
    return [binary, facets](const std::string& at) {
        const std::string problem = StlFileProblem(at, binary, facets);
        return problem.empty() ? problem : "it does not hold the mesh written into it (" + problem + ")";
    };
}

}  // namespace

bool MasterMesh::ExportMeshFile(MeshFileFormat format, int componentId)
{
    const char* fn = "Vorn::MasterMesh::ExportMeshFile";
    try {
        MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
        wrapper.ActivateMasterMesh();
        if (componentId != -1) {
            VORN_LOG_WARN("Exporting a single component mesh (ID " + std::to_string(componentId) +
                              ") is not supported; nothing was written.",
                          fn);
            return false;
        }
        const std::string extension = GetMeshFileExtension(format);
        const std::string directory = wrapper.GetMeshExportPath();
        if (directory.empty()) {
            throw LumarcException(std::string("Mesh directory was not set, we are not writing out the master mesh!"));
        }
        const std::string path = directory + "/" + SafeFileStem(m_fileName) + extension;
        // Written under a temporary name and put in place when whole: a
        // failed export leaves the file an earlier one wrote.
        StagedWrite file(path);
        std::string problem;
        if (!file.Begin(problem)) throw LumarcException("cannot write " + path + ": " + problem);
        const std::string& written = file.TemporaryPath();
        // gmsh reports no failed write: its MSH file is read back
        // (ConfirmMshExport); our own writers check their writes, and the
        // STL file is read back as well (ConfirmStlExport).
        StagedWrite::ContentCheck complete = [](const std::string& at) {
            std::error_code ec;
            return std::filesystem::file_size(at, ec) > 0 && !ec ? std::string() : std::string("it is empty");
        };
        // Nodes that edits retired (merged away, or orphaned by deletions)
        // stay in the gmsh model, so that their IDs are never handed out
        // again and a saved model reloads as it was; an export holds only the
        // mesh's live nodes. A node the master mesh keeps active without
        // elements (a translated node's original, a node added by hand) is
        // written.
        const NodeTagSet retired = RetiredNodeTags(*GetNodeRepositoryPtr());
        try {
            switch (format) {
                case MeshFileFormat::MSH: {
                    Gmsh::option::setNumber("Mesh.SaveAll", 1);
                    if (!retired.empty()) {
                        // The pass that takes the retired nodes out reads
                        // ASCII MSH 4.1, gmsh's default.
                        OptionForScope version("Mesh.MshFileVersion", 4.1);
                        OptionForScope binary("Mesh.Binary", 0);
                        Gmsh::write(written);
                        LeaveNodesOutOfMshFile(written, retired);
                        complete = ConfirmMshExport(*this, retired);
                    } else {
                        Gmsh::write(written);
                        complete = ConfirmMshExport(*this, {});
                    }
                    break;
                }
                case MeshFileFormat::STL: {
                    std::vector<int> types;
                    Gmsh::model::mesh::getElementTypes(types, 2, -1);
                    if (types.empty()) {
                        throw LumarcException(std::string("The master mesh has no surface elements to write as STL."));
                    }
                    // Our own writer: gmsh 4.8 writes one facet for a quadrangle
                    // of 8 or 9 nodes (half of it) and counts two in the header
                    // of its binary file. The form and the scaling follow gmsh's
                    // options, as gmsh's writer did; all surface elements are
                    // written (gmsh's Mesh.SaveAll), as one solid.
                    const bool binary = Gmsh::option::getNumber("Mesh.Binary") != 0;
                    const std::int64_t facets = WriteStlOfCurrentModel(
                        written, m_fileName, binary, Gmsh::option::getNumber("Mesh.ScalingFactor"));
                    complete = ConfirmStlExport(binary, facets);
                    break;
                }
                case MeshFileFormat::MED: WriteMedOfCurrentModel(written, m_fileName, retired); break;
                case MeshFileFormat::INP: {
                    const auto solverTypeOf = [this](int elementId) {
                        return m_elementStorage.GetSolverType(elementId);
                    };
                    WriteAbaqusInpOfCurrentModel(written, m_fileName, retired, solverTypeOf);
                    PostProcessAbaqusInp(written, solverTypeOf);
                    break;
                }
            }
        } catch (const std::exception& e) {
            throw LumarcException("cannot write " + path + ": " + file.FailureReason(e.what()));
        }
        if (!file.Commit(complete, problem)) throw LumarcException("cannot write " + path + ": " + problem);
        VORN_LOG_INFO("Exported the master mesh to " + path, fn);
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to export mesh asset file.", e, fn);
        return false;
    }
}

void MasterMesh::SyncNodeIdToElementConnections()
{
    const char* fn = "Vorn::MasterMesh::SyncNodeIdToElementConnections";
    if (!m_nodeToElements.Empty()) {
        throw LumarcException("Should not call sync node Id to element connections \t\t\t when this dictionary is already populated!");
    }
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    VORN_LOG_DEBUG("Syncing node ID to element ID connections map...", fn);
    // A loaded model may carry other groups and entities: find ours again.
    _createPhysicalGroups();
    _refreshModelState();
    // New nodes never take an ID the repository knows, even when the mesh
    // file read lacks it: an MSH export into the model's mesh directory
    // replaces the saved file with one that leaves the retired nodes out.
    for (const NodeSet* known : {m_nodeRepository->GetActiveNodes(), m_nodeRepository->GetRemovedNodes()}) {
        for (int id : known->NodeIds()) {
            if (id > 0) m_maxNodeTag = std::max(m_maxNodeTag, static_cast<std::size_t>(id));
        }
    }
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, -1, -1);
    for (std::size_t t = 0; t < types.size(); ++t) {
        const std::size_t count = tags[t].size();
        if (count == 0) continue;
        const std::size_t n = nodes[t].size() / count;
        for (std::size_t k = 0; k < count; ++k) {
            const int id = static_cast<int>(tags[t][k]);
            const bool stored = m_elementStorage.HasElement(id);
            const bool valid = stored && m_elementStorage.GetElement(id).IsValid();
            if (!valid && !m_modelOnlyElements.HasElement(id)) {
                Element modelOnly;
                modelOnly.ElementId = id;
                modelOnly.ElementShape = static_cast<ElementShape>(types[t]);
                for (std::size_t j = 0; j < n; ++j) modelOnly.NodeIDs.push_back(static_cast<int>(nodes[t][k * n + j]));
                if (!stored) m_modelOnlyElements.AddElement(modelOnly);
            }
            for (std::size_t j = 0; j < n; ++j) {
                if (valid) {
                    m_nodeToElements.Add(static_cast<int>(nodes[t][k * n + j]), id);
                } else {
                    VORN_LOG_ERROR("Element with ID=" + std::to_string(id) + " not found in ElementStorage! Skipping...", fn);
                }
            }
        }
    }
    VORN_LOG_DEBUG("Node IDs to elements syncing done!", fn);
}

bool MasterMesh::IsNodeOrphan(int nodeId) const
{
    // Only a node of the master model can be an orphan, not an ID it never
    // handed out (retired nodes stay in the model, used by no element).
    if (nodeId <= 0 || static_cast<std::size_t>(nodeId) > m_maxNodeTag) return false;
    return !m_nodeToElements.HasElements(nodeId);
}

std::vector<std::array<int, 2>> MasterMesh::GetFreeElementEdges(const std::vector<int>& elementIds)
{
    static const std::vector<std::pair<int, int>> tri{{0, 1}, {1, 2}, {2, 0}};
    static const std::vector<std::pair<int, int>> quad{{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    static const std::vector<std::pair<int, int>> tet{{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    static const std::vector<std::pair<int, int>> hex{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    static const std::vector<std::pair<int, int>> prism{{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5},
                                                        {5, 3}, {0, 3}, {1, 4}, {2, 5}};
    static const std::vector<std::pair<int, int>> pyramid{{0, 1}, {1, 2}, {2, 3}, {3, 0},
                                                          {0, 4}, {1, 4}, {2, 4}, {3, 4}};
    std::vector<std::array<int, 2>> result;
    std::vector<int> nodeIds;
    std::vector<int> candidateNodes;
    for (int id : elementIds) {
        ElementShape elementShape = static_cast<ElementShape>(0);
        if (!m_elementStorage.GetShapeAndNodes(id, elementShape, nodeIds)) nodeIds.clear();
        const int shape = static_cast<int>(elementShape);
        const std::vector<std::pair<int, int>>* edges = nullptr;
        switch (shape) {
            case 1:
            case 15: continue;
            case 2: edges = &tri; break;
            case 3: edges = &quad; break;
            case 4: edges = &tet; break;
            case 5: edges = &hex; break;
            case 6: edges = &prism; break;
            case 7: edges = &pyramid; break;
            default: throw LumarcException("GetFreeElementEdges: Invalid element shape.");
        }
        const int needed = GetElementNodeCount(elementShape);
        if (static_cast<int>(nodeIds.size()) < needed) {
            throw LumarcException("GetFreeElementEdges: Invalid element shape.");
        }
        for (const auto& edge : *edges) {
            const int a = std::min(nodeIds[edge.first], nodeIds[edge.second]);
            const int b = std::max(nodeIds[edge.first], nodeIds[edge.second]);
            int count = 0;
            const NodeElementMap::Entry* entryA = m_nodeToElements.Find(a);
            const NodeElementMap::Entry* entryB = m_nodeToElements.Find(b);
            if (entryA && entryB) {
                for (int other : *entryA) {
                    // The map may still name an element that the storage
                    // no longer holds: it uses no edge.
                    ElementShape candidate = static_cast<ElementShape>(0);
                    if (!m_elementStorage.GetShapeAndNodes(other, candidate, candidateNodes)) continue;
                    const int dimension = GetElementDimensionOrInvalid(candidate);
                    if ((dimension == 2 || dimension == 3) &&
                        std::find(entryB->begin(), entryB->end(), other) != entryB->end()) {
                        if (++count >= 3) break;
                    }
                }
            }
            if (count < 2) result.push_back({a, b});
        }
    }
    return result;
}

std::vector<ElementData> MasterMesh::GetFreeElementFaces(const std::vector<int>& elementIds)
{
    using Face = std::vector<int>;
    static const std::vector<Face> tetTri{{2, 1, 0}, {3, 2, 0}, {2, 3, 1}, {1, 3, 0}};
    static const std::vector<Face> pyrTri{{4, 3, 0}, {1, 4, 0}, {4, 1, 2}, {3, 4, 2}};
    static const std::vector<Face> pyrQuad{{3, 2, 1, 0}};
    static const std::vector<Face> priTri{{2, 1, 0}, {3, 4, 5}};
    static const std::vector<Face> priQuad{{4, 3, 0, 1}, {3, 5, 2, 0}, {1, 2, 5, 4}};
    static const std::vector<Face> hexQuad{{0, 3, 2, 1}, {1, 2, 6, 5}, {5, 6, 7, 4},
                                           {0, 4, 7, 3}, {2, 3, 7, 6}, {0, 1, 5, 4}};
    static const std::vector<Face> none;
    struct KeyHash {
        std::size_t operator()(const std::vector<int>& key) const noexcept {
            std::size_t h = 0;
            for (int id : key) h ^= std::hash<int>()(id) + 0x9e3779b9 + (h << 6) + (h >> 2);
            return h;
        }
    };
    std::unordered_map<std::vector<int>, ElementData, KeyHash> triangles;
    std::unordered_map<std::vector<int>, ElementData, KeyHash> quads;
    std::vector<std::vector<int>> triangleOrder;
    std::vector<std::vector<int>> quadOrder;
    auto addFaces = [](const Element& element, const std::vector<Face>& faces,
                       std::unordered_map<std::vector<int>, ElementData, KeyHash>& table,
                       std::vector<std::vector<int>>& order) {
        for (const Face& face : faces) {
            std::vector<int> nodes;
            for (int position : face) nodes.push_back(element.NodeIDs[position]);
            std::vector<int> key(nodes);
            std::sort(key.begin(), key.end());
            auto inserted = table.emplace(key, ElementData());
            if (inserted.second) order.push_back(key);
            inserted.first->second.nodeIds.insert(inserted.first->second.nodeIds.end(), nodes.begin(), nodes.end());
            inserted.first->second.elementModels.push_back(element.ElementModel);
        }
    };
    for (int id : elementIds) {
        const Element stored = m_elementStorage.GetElement(id);
        const Element* element = &stored;
        const int shape = static_cast<int>(stored.ElementShape);
        if ((shape != 4 && shape != 5 && shape != 6 && shape != 7) ||
            static_cast<int>(element->NodeIDs.size()) < GetElementNodeCount(element->ElementShape)) {
            throw LumarcException("GetFreeElementFaces: Invalid element shape.");
        }
        switch (shape) {
            case 4: addFaces(*element, tetTri, triangles, triangleOrder); break;
            case 7:
                addFaces(*element, pyrTri, triangles, triangleOrder);
                addFaces(*element, pyrQuad, quads, quadOrder);
                break;
            case 6:
                addFaces(*element, priTri, triangles, triangleOrder);
                addFaces(*element, priQuad, quads, quadOrder);
                break;
            case 5: addFaces(*element, hexQuad, quads, quadOrder); break;
        }
    }
    std::vector<ElementData> result(2);
    for (const auto& key : triangleOrder) {
        const ElementData& entry = triangles[key];
        if (entry.nodeIds.size() != 3) continue;
        result[0].nodeIds.insert(result[0].nodeIds.end(), entry.nodeIds.begin(), entry.nodeIds.end());
        result[0].elementModels.push_back(entry.elementModels.front());
    }
    for (const auto& key : quadOrder) {
        const ElementData& entry = quads[key];
        if (entry.nodeIds.size() != 4) continue;
        result[1].nodeIds.insert(result[1].nodeIds.end(), entry.nodeIds.begin(), entry.nodeIds.end());
        result[1].elementModels.push_back(entry.elementModels.front());
    }
    return result;
}

}  // namespace Vorn
