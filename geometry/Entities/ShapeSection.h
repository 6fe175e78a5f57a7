#pragma once
// Reading and rewriting single blocks of a T2G shape file: the node, edge and
// face rows of a wire or shell block are read into memory, the rows of a
// deleted edge or face are removed and the block is written back in place.
// A block is read strictly as the tessellator writes it (each count line
// followed by exactly that many rows that parse in full, every node named by
// a row defined in the block); the constructors raise for any other block, so
// that no edit is made from rows that do not describe it.
#include <string>
#include <vector>

#include "core/IOTools/AssetFile.h"
#include "geometry/Common/XYZ.h"

namespace Vorn {

// A node row ("$vP").
struct vP_A {
    int nodeNumber = -1;
    int vertexId = -1;  // -1 when the row has none
    XYZ point;
    int owner = -1;     // owning face ID, -1 for "-"
    bool valid = false;
};

// An edge row ("$eD").
struct eD_A {
    int edgeId = -1;
    std::vector<int> nodeNumbers;
    int owner = -1;
    XYZ position;
    bool valid = false;
};

// A face row ("$fD").
struct fD_A {
    int faceId = -1;
    XYZ position;
    std::vector<int> triangleNodes;  // three per triangle
    bool valid = false;
};

// Row parsing shared by the sections and the extractor.
namespace T2GRows {
std::vector<std::string> Tokenize(const std::string& line);
bool IsNodeRow(const std::vector<std::string>& tokens);
bool IsEdgeRow(const std::vector<std::string>& tokens);
bool IsFaceRow(const std::vector<std::string>& tokens);
vP_A ParseNodeRow(const std::vector<std::string>& tokens);
eD_A ParseEdgeRow(const std::vector<std::string>& tokens);
fD_A ParseFaceRow(const std::vector<std::string>& tokens);
std::string FormatNodeRow(const vP_A& row);
std::string FormatEdgeRow(const eD_A& row);
std::string FormatFaceRow(const fD_A& row);
}  // namespace T2GRows

// One editable block of a T2G file.
class ShapeSection {
public:
    virtual bool OverwriteSection() const = 0;

    int GetShapeId() const { return m_shapeId; }
    const FileSection& GetSection() const { return m_section; }
    const std::string& GetKeyword() const { return m_keyword; }

protected:
    ShapeSection(std::string kind, AssetFile* file, const FileSection& section);
    ~ShapeSection() = default;

    // Reads the ID line and the block's own lines (keyword line to last row).
    // Row scans never go past the block.
    std::vector<std::string> ReadBlockLines();

    std::string m_kind;
    int m_shapeId = -1;
    FileSection m_section;
    AssetFile* m_file = nullptr;
    std::string m_keyword;  // the block's own keyword line, kept on rewrite
};

class WireSection : public ShapeSection {
public:
    WireSection(AssetFile* file, const FileSection& section);

    bool DeleteEdge(int edgeId);
    bool OverwriteSection() const override;

    int nodeCount = 0;
    std::vector<vP_A> nodes;
    int edgeCount = 0;
    std::vector<eD_A> edges;
};

class ShellSection : public ShapeSection {
public:
    ShellSection(AssetFile* file, const FileSection& section);

    bool DeleteFace(int faceId);
    bool OverwriteSection() const override;

    int nodeCount = 0;
    std::vector<vP_A> nodes;
    int edgeCount = 0;
    std::vector<eD_A> edges;
    int faceCount = 0;
    std::vector<fD_A> faces;
};

// Single rows by line index.
class ShapeExtractor {
public:
    static vP_A GetVertexDefinition(AssetFile* file, int lineIndex);
    static eD_A GetEdgeDefinition(AssetFile* file, int lineIndex);
    static fD_A GetFaceDefinition(AssetFile* file, int lineIndex);
};

}  // namespace Vorn
