/*
 * Reads, checks, edits and rewrites the wire and shell blocks of a T2G tessellation file. T2GRows
 * splits lines into tokens and turns node, edge and face rows into structs and back; ShapeSection
 * pulls a block's lines out of the AssetFile, and BlockReader checks them before WireSection or
 * ShellSection keep the rows. DeleteEdge and DeleteFace change only those rows in memory; nothing
 * reaches the file until OverwriteSection formats the whole block again and replaces the section
 * it came from. ShapeExtractor reads a single row at a given line.
 */
#include "geometry/Entities/ShapeSection.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/Diagnostics/LumarcException.h"
#include "geometry/Common/NumberText.h"

namespace Vorn {

namespace {

// Raised through BlockReader::Header when a block ends before the header of that row kind.
const char* const kNoVertexRows = "Could not find respective T2G file segment for vertex sections!";
const char* const kNoEdgeRows = "Could not find respective T2G file segment for edge sections!";
const char* const kNoFaceRows = "Could not find respective T2G file segment for face sections!";

// A whole token as an integer or a finite number: a token with anything after
// the number ("12x", one flipped byte) or a NaN or infinity does not parse and
// raises std::invalid_argument like std::stoi and std::stod do.
int ReadInt(const std::string& token) {
    // Example: "12" uses 2 characters and gives 12; "12x" uses 2 of 3 and throws. A token with no
    // digits or outside the int range throws from std::stoi itself.
    std::size_t used = 0;
    const int value = std::stoi(token, &used);
    if (used != token.size()) {
        throw std::invalid_argument("not an integer: '" + token + "'");
    }
    return value;
}

// std::stod reads "inf" and "nan" as numbers, so the finiteness test is what rejects them.
double ReadNumber(const std::string& token) {
    std::size_t used = 0;
    const double value = std::stod(token, &used);
    if (used != token.size() || !std::isfinite(value)) {
        throw std::invalid_argument("not a finite number: '" + token + "'");
    }
    return value;
}

// An owner token is "-" for no owner, read as -1, or an integer.
int ReadOwner(const std::string& token) {
    if (token == "-") {
        return -1;
    }
    return ReadInt(token);
}

// The inverse of ReadOwner, so a row is written with the owner text it was read with; a token "-1"
// comes back as "-".
std::string OwnerText(int owner) {
    return owner == -1 ? std::string("-") : std::to_string(owner);
}

std::string Fixed9(double value) { return NumberText::Fixed9(value); }

// The stream's default floating-point format (six significant digits).
std::string DefaultFormat(double value) {
    // The classic locale keeps '.' as decimal point whatever the global locale; example: 1234567.0
    // prints as 1.23457e+06.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::fstream* OpenStreamOf(AssetFile* file) {
    // Every stream reader goes through this: a null file or a closed stream throws
    // std::runtime_error instead of reading.
    std::fstream* stream = file ? file->GetFilePtr() : nullptr;
    if (stream == nullptr || !stream->is_open()) {
        throw std::runtime_error("File not open");
    }
    return stream;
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

// Number, owner, x y z and at least two node numbers; a row of exactly 6 tokens is a node row,
// never an edge row.
bool IsEdgeRow(const std::vector<std::string>& tokens) { return tokens.size() >= 7; }

// Face rows have no owner: ID, x y z and at least one node number.
bool IsFaceRow(const std::vector<std::string>& tokens) { return tokens.size() >= 5; }

// A sixth token is the vertex ID; without it the row stores -1, which FormatNodeRow omits again.
vP_A ParseNodeRow(const std::vector<std::string>& tokens) {
    vP_A row;
    row.nodeNumber = ReadInt(tokens.at(0));
    row.owner = ReadOwner(tokens.at(1));
    row.point = XYZ(ReadNumber(tokens.at(2)), ReadNumber(tokens.at(3)), ReadNumber(tokens.at(4)));
    row.vertexId = tokens.size() > 5 ? ReadInt(tokens[5]) : -1;
    row.valid = true;
    return row;
}

eD_A ParseEdgeRow(const std::vector<std::string>& tokens) {
    eD_A row;
    row.edgeId = ReadInt(tokens.at(0));
    row.owner = ReadOwner(tokens.at(1));
    row.position = XYZ(ReadNumber(tokens.at(2)), ReadNumber(tokens.at(3)), ReadNumber(tokens.at(4)));
    for (std::size_t i = 5; i < tokens.size(); ++i) {
        row.nodeNumbers.push_back(ReadInt(tokens[i]));
    }
    row.valid = true;
    return row;
}

fD_A ParseFaceRow(const std::vector<std::string>& tokens) {
    fD_A row;
    row.faceId = ReadInt(tokens.at(0));
    row.position = XYZ(ReadNumber(tokens.at(1)), ReadNumber(tokens.at(2)), ReadNumber(tokens.at(3)));
    for (std::size_t i = 4; i < tokens.size(); ++i) {
        row.triangleNodes.push_back(ReadInt(tokens[i]));
    }
    row.valid = true;
    return row;
}

std::string FormatNodeRow(const vP_A& row) {
    if (!row.valid) {
        return std::string();
    }
    // Node coordinates go through Fixed9, edge and face positions through DefaultFormat.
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
    m_shapeId = ReadInt(m_file->GetLineContent(m_section.firstLine + 1));

    std::fstream* stream = OpenStreamOf(m_file);
    // A previous read may have left the stream at end of file; clearing first lets seekg rewind
    // it.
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
    // Leaves the shared stream usable for the next reader whether or not the loop hit end of file.
    stream->clear();
    return lines;
}

namespace {

// The block is read strictly, as the tessellator writes it: keyword, ID,
// "$vP", a count line and exactly that many node rows, "$eD", a count line and
// that many edge rows, and in a shell block "$fD", a count line and that many
// face rows, and nothing after them. Every node an edge or face row names is
// one of the block's node rows. A block that differs in any way (one flipped
// byte can give a node row a seventh token) is malformed and raises, so that
// no edit is made from rows that do not describe the block.
class BlockReader {
public:
    explicit BlockReader(const std::vector<std::string>& lines) : m_lines(lines) {}

    // "<header>" and its count line; the count. A block without the header
    // raises `missing` (the block has no such rows at all).
    int Header(const char* header, const char* missing) {
        // Example: with lines ["$w", "7", "$vP", "3", ...] the reader at 2 finds "$vP", reads 3
        // and moves to 4, the first node row. Running out of lines raises the plain missing
        // message, a different line raises Malformed.
        if (m_next >= m_lines.size() || m_lines[m_next] != header) {
            if (m_next >= m_lines.size()) {
                throw LumarcException(std::string(missing));
            }
            Malformed("\"" + std::string(header) + "\" expected, found '" + m_lines[m_next] + "'");
        }
        if (m_next + 1 >= m_lines.size()) {
            Malformed("no count line after \"" + std::string(header) + "\"");
        }
        int count = -1;
        // A count that does not parse is mapped to -1 so it gets the same report as a negative
        // count.
        try {
            count = ReadInt(m_lines[m_next + 1]);
        } catch (const std::exception&) {
            count = -1;
        }
        if (count < 0) {
            Malformed("count line after \"" + std::string(header) + "\" is '" +
                      m_lines[m_next + 1] + "'");
        }
        m_next += 2;
        return count;
    }

    // `count` rows of one kind.
    template <class Row>
    void Rows(int count, const char* kind, bool (*isRow)(const std::vector<std::string>&),
              Row (*parse)(const std::vector<std::string>&), std::vector<Row>& rows) {
        // The header's count is binding: too few lines, a line with the wrong token count or one
        // that does not parse each raise Malformed, and since Malformed never returns, only parsed
        // rows are pushed. Lines after the last counted row are left for the next header or End.
        for (int n = 0; n < count; ++n, ++m_next) {
            if (m_next >= m_lines.size()) {
                Malformed(std::string(kind) + " rows: the count line says " +
                          std::to_string(count) + ", the block ends after " + std::to_string(n));
            }
            const std::vector<std::string> tokens = T2GRows::Tokenize(m_lines[m_next]);
            if (!isRow(tokens)) {
                Malformed(std::string(kind) + " row " + std::to_string(n + 1) + " of " +
                          std::to_string(count) + " is not a " + kind + " row: '" +
                          m_lines[m_next] + "'");
            }
            try {
                rows.push_back(parse(tokens));
            } catch (const std::exception&) {
                Malformed(std::string(kind) + " row " + std::to_string(n + 1) +
                          " does not parse: '" + m_lines[m_next] + "'");
            }
        }
    }

    // Runs after the last row kind, so anything left over, even a blank line, makes the block
    // malformed.
    void End() const {
        if (m_next != m_lines.size()) {
            Malformed("unexpected line '" + m_lines[m_next] + "' after the last row");
        }
    }

    // Each node number named, duplicates included, must be in defined; an empty list passes.
    static void Referenced(const std::set<int>& defined, const std::vector<int>& named,
                           const char* kind) {
        for (int node : named) {
            if (defined.count(node) == 0) {
                Malformed(std::string(kind) + " row names node " + std::to_string(node) +
                          ", which is not a node row of the block");
            }
        }
    }

    [[noreturn]] static void Malformed(const std::string& why) {
        throw LumarcException("Malformed T2G block: " + why);
    }

private:
    // A reference, so the vector must outlive the reader, as the local vectors in the section
    // constructors do.
    const std::vector<std::string>& m_lines;
    // Index of the next line to read; 0 and 1 are the keyword and ID read by ReadBlockLines.
    std::size_t m_next = 2;
};

std::set<int> NodeNumbers(const std::vector<vP_A>& nodes) {
    std::set<int> numbers;
    for (const vP_A& node : nodes) {
        numbers.insert(node.nodeNumber);
    }
    return numbers;
}

// The node and edge rows of a block; the reader stands after the last edge row.
void ReadNodesAndEdges(BlockReader& reader, std::vector<vP_A>& nodes, std::vector<eD_A>& edges) {
    // Order matters: "$vP" and its rows, then "$eD", so a block with its edge rows first is
    // malformed. Edge node references are checked only after all nodes are read, as an edge can
    // name any node row.
    reader.Rows(reader.Header("$vP", kNoVertexRows), "node", &T2GRows::IsNodeRow,
                &T2GRows::ParseNodeRow, nodes);
    reader.Rows(reader.Header("$eD", kNoEdgeRows), "edge", &T2GRows::IsEdgeRow,
                &T2GRows::ParseEdgeRow, edges);
    const std::set<int> defined = NodeNumbers(nodes);
    for (const eD_A& edge : edges) {
        BlockReader::Referenced(defined, edge.nodeNumbers, "an edge");
    }
}

}  // namespace

// Reads and checks the whole block at construction and throws when it is not a well-formed wire
// block, so an existing WireSection holds rows that passed every check.
WireSection::WireSection(AssetFile* file, const FileSection& section)
    : ShapeSection("w", file, section) {
    const std::vector<std::string> lines = ReadBlockLines();
    BlockReader reader(lines);
    ReadNodesAndEdges(reader, nodes, edges);
    reader.End();
    // These equal the header counts, as Rows read exactly that many rows.
    nodeCount = static_cast<int>(nodes.size());
    edgeCount = static_cast<int>(edges.size());
}

// Drops every edge row with the ID and each node row that only removed edges named. Example: edges
// 1 [10 11] and 2 [11 12], delete 1: removed {10, 11}, still used {11, 12}, so node 10 goes and 11
// stays. Node rows no edge named stay; no match leaves the rows as they are and returns false.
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
    // The keyword line read from the file is written back, so a "$sys" block stays one; "$w" is
    // used only when that line was empty. The counts come from the members, which DeleteEdge keeps
    // equal to the row counts.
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
    // The new text replaces the section the block was read from; it can have fewer lines than that
    // section.
    return m_file->ReplaceSection(m_section, text);
}

// As WireSection, followed by "$fD" face rows; End runs before the face node check, so leftover
// lines are reported first.
ShellSection::ShellSection(AssetFile* file, const FileSection& section)
    : ShapeSection("sh", file, section) {
    const std::vector<std::string> lines = ReadBlockLines();
    BlockReader reader(lines);
    ReadNodesAndEdges(reader, nodes, edges);
    reader.Rows(reader.Header("$fD", kNoFaceRows), "face", &T2GRows::IsFaceRow,
                &T2GRows::ParseFaceRow, faces);
    reader.End();
    const std::set<int> defined = NodeNumbers(nodes);
    for (const fD_A& face : faces) {
        BlockReader::Referenced(defined, face.triangleNodes, "a face");
    }
    nodeCount = static_cast<int>(nodes.size());
    edgeCount = static_cast<int>(edges.size());
    faceCount = static_cast<int>(faces.size());
}

// Removes the face rows with the ID together with every edge and node row whose owner is that
// face; rows owned by other faces stay. Example: deleting face 4 keeps an edge owned by 5 even if
// it shares nodes with face 4. Returns true when any row of the three kinds went.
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
    // Scans from the start of the file on every call up to the line with the index; a negative
    // index or one past the end returns false. The stream is cleared before returning either way,
    // so a failed search leaves it usable.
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

// A default vP_A when the line does not exist or does not have 5 or 6 tokens; a line of the right
// size whose tokens do not parse throws from ParseNodeRow instead.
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

// A node or edge row also has 5 or more tokens, so the line index alone decides which kind of row
// is read here.
fD_A ShapeExtractor::GetFaceDefinition(AssetFile* file, int lineIndex) {
    std::vector<std::string> tokens;
    if (!ReadTokensAt(file, lineIndex, tokens) || !T2GRows::IsFaceRow(tokens)) {
        return fD_A();
    }
    return T2GRows::ParseFaceRow(tokens);
}

}  // namespace Vorn
