#include "geometry/Entities/ShapeSection.h"

#include <algorithm>
#include <fstream>
#include <locale>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/Diagnostics/LumarcException.h"
#include "geometry/Common/NumberText.h"

namespace Vorn {

namespace {

const char* const kNoVertexRows = "Could not find respective T2G file segment for vertex sections!";
const char* const kNoEdgeRows = "Could not find respective T2G file segment for edge sections!";
const char* const kNoFaceRows = "Could not find respective T2G file segment for face sections!";

int ReadOwner(const std::string& token) {
    if (token == "-") {
        return -1;
    }
    return std::stoi(token);
}

std::string OwnerText(int owner) {
    return owner == -1 ? std::string("-") : std::to_string(owner);
}

std::string Fixed9(double value) { return NumberText::Fixed9(value); }

// The stream's default floating-point format (six significant digits).
std::string DefaultFormat(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::fstream* OpenStreamOf(AssetFile* file) {
    std::fstream* stream = file ? file->GetFilePtr() : nullptr;
    if (stream == nullptr || !stream->is_open()) {
        throw std::runtime_error("File not open");
    }
    return stream;
}

// Index of the first row after a "<header>" / count pair, searching the
// block's lines from `from`; -1 when the header is not in the block.
int FindRowsAfterHeader(const std::vector<std::string>& lines, std::size_t from,
                        const std::string& header) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i] == header) {
            return static_cast<int>(i + 2);
        }
    }
    return -1;
}

}  // namespace

namespace T2GRows {

std::vector<std::string> Tokenize(const std::string& line) {
    std::vector<std::string> tokens;
    std::istringstream in(line);
    std::string token;
    while (in >> token) {
        tokens.push_back(token);
    }
    return tokens;
}

bool IsNodeRow(const std::vector<std::string>& tokens) {
    return tokens.size() == 5 || tokens.size() == 6;
}

bool IsEdgeRow(const std::vector<std::string>& tokens) { return tokens.size() >= 7; }

bool IsFaceRow(const std::vector<std::string>& tokens) { return tokens.size() >= 5; }

vP_A ParseNodeRow(const std::vector<std::string>& tokens) {
    vP_A row;
    row.nodeNumber = std::stoi(tokens.at(0));
    row.owner = ReadOwner(tokens.at(1));
    row.point = XYZ(std::stod(tokens.at(2)), std::stod(tokens.at(3)), std::stod(tokens.at(4)));
    row.vertexId = tokens.size() > 5 ? std::stoi(tokens[5]) : -1;
    row.valid = true;
    return row;
}

eD_A ParseEdgeRow(const std::vector<std::string>& tokens) {
    eD_A row;
    row.edgeId = std::stoi(tokens.at(0));
    row.owner = ReadOwner(tokens.at(1));
    row.position = XYZ(std::stod(tokens.at(2)), std::stod(tokens.at(3)), std::stod(tokens.at(4)));
    for (std::size_t i = 5; i < tokens.size(); ++i) {
        row.nodeNumbers.push_back(std::stoi(tokens[i]));
    }
    row.valid = true;
    return row;
}

fD_A ParseFaceRow(const std::vector<std::string>& tokens) {
    fD_A row;
    row.faceId = std::stoi(tokens.at(0));
    row.position = XYZ(std::stod(tokens.at(1)), std::stod(tokens.at(2)), std::stod(tokens.at(3)));
    for (std::size_t i = 4; i < tokens.size(); ++i) {
        row.triangleNodes.push_back(std::stoi(tokens[i]));
    }
    row.valid = true;
    return row;
}

std::string FormatNodeRow(const vP_A& row) {
    if (!row.valid) {
        return std::string();
    }
    std::string text = std::to_string(row.nodeNumber) + " " + OwnerText(row.owner) + " " +
                       Fixed9(row.point.X()) + " " + Fixed9(row.point.Y()) + " " +
                       Fixed9(row.point.Z());
    if (row.vertexId != -1) {
        text += " " + std::to_string(row.vertexId);
    }
    return text;
}

std::string FormatEdgeRow(const eD_A& row) {
    if (!row.valid) {
        return std::string();
    }
    std::string text = std::to_string(row.edgeId) + " " + OwnerText(row.owner) + " " +
                       DefaultFormat(row.position.X()) + " " + DefaultFormat(row.position.Y()) +
                       " " + DefaultFormat(row.position.Z());
    for (int node : row.nodeNumbers) {
        text += " " + std::to_string(node);
    }
    return text;
}

std::string FormatFaceRow(const fD_A& row) {
    if (!row.valid) {
        return std::string();
    }
    std::string text = std::to_string(row.faceId) + " " + DefaultFormat(row.position.X()) + " " +
                       DefaultFormat(row.position.Y()) + " " + DefaultFormat(row.position.Z());
    for (int node : row.triangleNodes) {
        text += " " + std::to_string(node);
    }
    return text;
}

}  // namespace T2GRows

// ---------------------------------------------------------------------------

ShapeSection::ShapeSection(std::string kind, AssetFile* file, const FileSection& section)
    : m_kind(std::move(kind)), m_section(section), m_file(file) {}

std::vector<std::string> ShapeSection::ReadBlockLines() {
    if (m_file == nullptr) {
        throw std::runtime_error("File not open");
    }
    m_keyword = m_file->GetLineContent(m_section.firstLine);
    // Leaves the file open for reading, as the row readers need.
    m_shapeId = std::stoi(m_file->GetLineContent(m_section.firstLine + 1));

    std::fstream* stream = OpenStreamOf(m_file);
    stream->clear();
    stream->seekg(0);
    std::vector<std::string> lines;
    std::string line;
    int index = 0;
    while (index <= m_section.lastLine && std::getline(*stream, line)) {
        // A file written on Windows ends its lines in CRLF; its rows and
        // headers read the same as those of an LF file.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (index >= m_section.firstLine) {
            lines.push_back(line);
        }
        ++index;
    }
    stream->clear();
    return lines;
}

namespace {

// Reads the node rows (which start right after "$vP" and its count) and the
// edge rows of a block; returns the index after the last edge row.
std::size_t ReadNodesAndEdges(const std::vector<std::string>& lines, std::vector<vP_A>& nodes,
                              std::vector<eD_A>& edges) {
    if (lines.size() < 4 || lines[2] != "$vP") {
        throw LumarcException(std::string(kNoVertexRows));
    }
    std::size_t i = 4;
    for (; i < lines.size(); ++i) {
        const auto tokens = T2GRows::Tokenize(lines[i]);
        if (!T2GRows::IsNodeRow(tokens)) {
            break;
        }
        nodes.push_back(T2GRows::ParseNodeRow(tokens));
    }
    const int edgeStart = FindRowsAfterHeader(lines, i, "$eD");
    if (edgeStart < 0 || static_cast<std::size_t>(edgeStart) > lines.size()) {
        throw LumarcException(std::string(kNoEdgeRows));
    }
    i = static_cast<std::size_t>(edgeStart);
    for (; i < lines.size(); ++i) {
        const auto tokens = T2GRows::Tokenize(lines[i]);
        if (!T2GRows::IsEdgeRow(tokens)) {
            break;
        }
        edges.push_back(T2GRows::ParseEdgeRow(tokens));
    }
    return i;
}

}  // namespace

WireSection::WireSection(AssetFile* file, const FileSection& section)
    : ShapeSection("w", file, section) {
    const std::vector<std::string> lines = ReadBlockLines();
    ReadNodesAndEdges(lines, nodes, edges);
    nodeCount = static_cast<int>(nodes.size());
    edgeCount = static_cast<int>(edges.size());
}

bool WireSection::DeleteEdge(int edgeId) {
    std::set<int> removedNodes;
    std::vector<eD_A> kept;
    kept.reserve(edges.size());
    for (const eD_A& edge : edges) {
        if (edge.edgeId == edgeId) {
            removedNodes.insert(edge.nodeNumbers.begin(), edge.nodeNumbers.end());
        } else {
            kept.push_back(edge);
        }
    }
    const bool removedAny = kept.size() != edges.size();
    if (removedAny) {
        std::set<int> stillUsed;
        for (const eD_A& edge : kept) {
            stillUsed.insert(edge.nodeNumbers.begin(), edge.nodeNumbers.end());
        }
        std::vector<vP_A> keptNodes;
        for (const vP_A& node : nodes) {
            if (removedNodes.count(node.nodeNumber) && !stillUsed.count(node.nodeNumber)) {
                continue;
            }
            keptNodes.push_back(node);
        }
        nodes.swap(keptNodes);
        edges.swap(kept);
    }
    nodeCount = static_cast<int>(nodes.size());
    edgeCount = static_cast<int>(edges.size());
    return removedAny;
}

bool WireSection::OverwriteSection() const {
    std::string text = (m_keyword.empty() ? std::string("$w") : m_keyword) + "\n";
    text += std::to_string(m_shapeId) + "\n";
    text += "$vP\n" + std::to_string(nodeCount) + "\n";
    for (const vP_A& node : nodes) {
        text += T2GRows::FormatNodeRow(node) + "\n";
    }
    text += "$eD\n" + std::to_string(edgeCount) + "\n";
    for (const eD_A& edge : edges) {
        text += T2GRows::FormatEdgeRow(edge) + "\n";
    }
    return m_file->ReplaceSection(m_section, text);
}

ShellSection::ShellSection(AssetFile* file, const FileSection& section)
    : ShapeSection("sh", file, section) {
    const std::vector<std::string> lines = ReadBlockLines();
    std::size_t i = ReadNodesAndEdges(lines, nodes, edges);
    const int faceStart = FindRowsAfterHeader(lines, i, "$fD");
    if (faceStart < 0 || static_cast<std::size_t>(faceStart) > lines.size()) {
        throw LumarcException(std::string(kNoFaceRows));
    }
    for (i = static_cast<std::size_t>(faceStart); i < lines.size(); ++i) {
        const auto tokens = T2GRows::Tokenize(lines[i]);
        if (!T2GRows::IsFaceRow(tokens)) {
            break;
        }
        faces.push_back(T2GRows::ParseFaceRow(tokens));
    }
    nodeCount = static_cast<int>(nodes.size());
    edgeCount = static_cast<int>(edges.size());
    faceCount = static_cast<int>(faces.size());
}

bool ShellSection::DeleteFace(int faceId) {
    const std::size_t before = nodes.size() + edges.size() + faces.size();
    faces.erase(std::remove_if(faces.begin(), faces.end(),
                               [faceId](const fD_A& f) { return f.faceId == faceId; }),
                faces.end());
    edges.erase(std::remove_if(edges.begin(), edges.end(),
                               [faceId](const eD_A& e) { return e.owner == faceId; }),
                edges.end());
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [faceId](const vP_A& n) { return n.owner == faceId; }),
                nodes.end());
    nodeCount = static_cast<int>(nodes.size());
    edgeCount = static_cast<int>(edges.size());
    faceCount = static_cast<int>(faces.size());
    return nodes.size() + edges.size() + faces.size() != before;
}

bool ShellSection::OverwriteSection() const {
    std::string text = (m_keyword.empty() ? std::string("$sh") : m_keyword) + "\n";
    text += std::to_string(m_shapeId) + "\n";
    text += "$vP\n" + std::to_string(nodeCount) + "\n";
    for (const vP_A& node : nodes) {
        text += T2GRows::FormatNodeRow(node) + "\n";
    }
    text += "$eD\n" + std::to_string(edgeCount) + "\n";
    for (const eD_A& edge : edges) {
        text += T2GRows::FormatEdgeRow(edge) + "\n";
    }
    text += "$fD\n" + std::to_string(faceCount) + "\n";
    for (const fD_A& face : faces) {
        text += T2GRows::FormatFaceRow(face) + "\n";
    }
    return m_file->ReplaceSection(m_section, text);
}

// ---------------------------------------------------------------------------

namespace {

// Tokens of the line with the given index, or nothing when the file ends.
bool ReadTokensAt(AssetFile* file, int lineIndex, std::vector<std::string>& tokens) {
    std::fstream* stream = OpenStreamOf(file);
    stream->clear();
    stream->seekg(0);
    std::string line;
    int index = 0;
    while (std::getline(*stream, line)) {
        if (index == lineIndex) {
            stream->clear();
            tokens = T2GRows::Tokenize(line);
            return true;
        }
        ++index;
    }
    stream->clear();
    return false;
}

}  // namespace

vP_A ShapeExtractor::GetVertexDefinition(AssetFile* file, int lineIndex) {
    std::vector<std::string> tokens;
    if (!ReadTokensAt(file, lineIndex, tokens) || !T2GRows::IsNodeRow(tokens)) {
        return vP_A();
    }
    return T2GRows::ParseNodeRow(tokens);
}

eD_A ShapeExtractor::GetEdgeDefinition(AssetFile* file, int lineIndex) {
    std::vector<std::string> tokens;
    if (!ReadTokensAt(file, lineIndex, tokens) || !T2GRows::IsEdgeRow(tokens)) {
        return eD_A();
    }
    return T2GRows::ParseEdgeRow(tokens);
}

fD_A ShapeExtractor::GetFaceDefinition(AssetFile* file, int lineIndex) {
    std::vector<std::string> tokens;
    if (!ReadTokensAt(file, lineIndex, tokens) || !T2GRows::IsFaceRow(tokens)) {
        return fD_A();
    }
    return T2GRows::ParseFaceRow(tokens);
}

}  // namespace Vorn
