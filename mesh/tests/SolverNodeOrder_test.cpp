// INP and MED exports of every element shape, checked against where the
// nodes of each solver's element lie: each element is built at the nodes of
// gmsh's own reference element, exported, read back (INP parsed, MED through
// the MED library), and the written order is checked against the target
// format's geometry (corner orientation, edge midpoints, face centres).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "mesh/tests/MeshTestSupport.h"

#include "mesh/MedLibrary.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

using Point = std::array<double, 3>;

// gmsh's reference nodes of a shape, in gmsh's order, moved by an affine map
// of positive determinant (so that orientation is kept) that breaks the
// reference element's symmetries.
std::vector<XYZ> PlacedReferenceNodes(ElementShape shape)
{
    // getElementProperties fills the node count, the reference coordinates (dim values per node,
    // flattened) and primary, the number of corner nodes.
    std::string name;
    int dim = 0, order = 0, count = 0, primary = 0;
    std::vector<double> local;
    Gmsh::model::mesh::getElementProperties(static_cast<int>(shape), name, dim, order, count, local, primary);
    std::vector<XYZ> nodes;
    for (int i = 0; i < count; ++i) {
        // Coordinates beyond the shape's dimension are taken as 0, so points and lines also go
        // through the 3D map.
        const double u = dim > 0 ? local[i * dim] : 0.0;
        const double v = dim > 1 ? local[i * dim + 1] : 0.0;
        const double w = dim > 2 ? local[i * dim + 2] : 0.0;
        // The map is upper triangular with diagonal 2, 3, 1.5, so its determinant is 9; e.g. (1,
        // 0, 0) goes to (12, -4, 7) and (0, 1, 0) to (10.5, -1, 7). Being affine, it keeps
        // midpoints and centroids, which the centre rules rely on.
        nodes.emplace_back(2.0 * u + 0.5 * v + 10.0, 3.0 * v + 0.25 * w - 4.0, 1.5 * w + 7.0);
    }
    return nodes;
}

// A node that should lie at the centre of the listed nodes (1-based, in the
// target format's order).
struct CentreRule {
    // 1-based index of the node that should sit at the centre.
    int node;
    // 1-based indices whose mean position that node must match.
    std::vector<int> of;
};

// Where the target format puts the nodes of one shape: the rules above and
// the sign of the volume spanned by four corners (0 for none).
struct Layout {
    std::vector<CentreRule> centres;
    // 1-based corners a, b, c, d handed to SignedVolume.
    std::array<int, 4> orientationCorners{};
    // +1 or -1 for the expected sign of that volume; 0 skips the check.
    int orientationSign = 0;
};

// 20-node hexahedron midpoints: 9 to 12 on the bottom edges, 13 to 16 on the top, 17 to 20 on the
// edges joining them.
const std::vector<CentreRule> kHexEdges{{9, {1, 2}},  {10, {2, 3}}, {11, {3, 4}}, {12, {4, 1}},
                                        {13, {5, 6}}, {14, {6, 7}}, {15, {7, 8}}, {16, {8, 5}},
                                        {17, {1, 5}}, {18, {2, 6}}, {19, {3, 7}}, {20, {4, 8}}};
// Prism midpoints: 7 to 9 on the bottom triangle, 10 to 12 on the top, 13 to 15 on the edges
// between.
const std::vector<CentreRule> kPrismEdges{{7, {1, 2}},  {8, {2, 3}},  {9, {3, 1}},  {10, {4, 5}}, {11, {5, 6}},
                                          {12, {6, 4}}, {13, {1, 4}}, {14, {2, 5}}, {15, {3, 6}}};
// Centres of the three quadrilateral sides, present only in the 18-node prism.
const std::vector<CentreRule> kPrismFaces{{16, {1, 2, 5, 4}}, {17, {2, 3, 6, 5}}, {18, {3, 1, 4, 6}}};
const std::vector<CentreRule> kTetEdges{{5, {1, 2}}, {6, {2, 3}}, {7, {3, 1}},
                                        {8, {1, 4}}, {9, {2, 4}}, {10, {3, 4}}};
const std::vector<CentreRule> kTriangleEdges{{4, {1, 2}}, {5, {2, 3}}, {6, {3, 1}}};
const std::vector<CentreRule> kQuadEdges{{5, {1, 2}}, {6, {2, 3}}, {7, {3, 4}}, {8, {4, 1}}};

// Takes a by value and returns it with b appended, leaving the shared tables untouched.
std::vector<CentreRule> Join(std::vector<CentreRule> a, const std::vector<CentreRule>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Point ToPoint(const XYZ& p) { return {p.x, p.y, p.z}; }

// Same query as PlacedReferenceNodes, keeping only the corner count.
int CornerCount(ElementShape shape)
{
    std::string name;
    int dim = 0, order = 0, count = 0, primary = 0;
    std::vector<double> local;
    Gmsh::model::mesh::getElementProperties(static_cast<int>(shape), name, dim, order, count, local, primary);
    return primary;
}

// Scalar triple product (u x v) . w of the edges leaving a; e.g. a at the origin and b, c, d on
// the x, y, z unit axes gives 1. It is positive when d lies on the side of plane a b c toward
// which the right-handed turn a, b, c points.
double SignedVolume(const Point& a, const Point& b, const Point& c, const Point& d)
{
    const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Point w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return (u[1] * v[2] - u[2] * v[1]) * w[0] + (u[2] * v[0] - u[0] * v[2]) * w[1] + (u[0] * v[1] - u[1] * v[0]) * w[2];
}

// Checks the written node positions (in the format's order) of one element
// against a layout, and that they are the element's nodes.
void ExpectLayout(const std::vector<Point>& written, const std::vector<XYZ>& placed, const Layout& layout)
{
    // Same node count, then, as multisets of exact points, the written nodes must be the placed
    // ones in any order.
    ASSERT_EQ(written.size(), placed.size());
    std::multiset<Point> a(written.begin(), written.end());
    std::multiset<Point> b;
    for (const XYZ& p : placed) b.insert(ToPoint(p));
    EXPECT_EQ(a, b) << "the written nodes are not the element's nodes";
    for (const CentreRule& rule : layout.centres) {
        Point centre{0, 0, 0};
        for (int k : rule.of) {
            // Each term is divided by the count as it is added, giving the mean; e.g. rule {9, {1,
            // 2}} expects node 9 halfway between nodes 1 and 2.
            for (int c = 0; c < 3; ++c) centre[c] += written[k - 1][c] / rule.of.size();
        }
        for (int c = 0; c < 3; ++c) {
            // The 1e-9 tolerance absorbs the rounding of that division.
            EXPECT_NEAR(written[rule.node - 1][c], centre[c], 1e-9) << "node " << rule.node;
        }
    }
    if (layout.orientationSign != 0) {
        const auto& k = layout.orientationCorners;
        // Corners are 1-based, hence the - 1.
        const double volume = SignedVolume(written[k[0] - 1], written[k[1] - 1], written[k[2] - 1], written[k[3] - 1]);
        EXPECT_GT(volume * layout.orientationSign, 0.0) << "corner orientation";
    }
}

// Abaqus keeps gmsh's corners (C3D elements have the first face's normal
// pointing into the element).
struct AbaqusCase {
    ElementShape shape;
    const char* type;
    Layout layout;
};

const std::vector<AbaqusCase>& AbaqusCases()
{
    // Built once; each Layout reads {centres, orientation corners, sign}, so entries giving only
    // centres leave orientation unchecked. T3D3 puts the middle node second, between 1 and 3;
    // C3D27 lists the body centre first (21), then the six face centres. Hexahedra test corners 1,
    // 2, 4, 5, the three edges leaving corner 1.
    static const std::vector<AbaqusCase> cases{
        {ElementShape::LINE_3NODE_SECOND_ORDER, "T3D3", {{{2, {1, 3}}}}},
        {ElementShape::TRIANGLE_6NODE_SECOND_ORDER, "CPS6", {kTriangleEdges}},
        {ElementShape::QUADRANGLE_8NODE_SECOND_ORDER, "CPS8", {kQuadEdges}},
        {ElementShape::QUADRANGLE_9NODE_SECOND_ORDER, "M3D9", {Join(kQuadEdges, {{9, {1, 2, 3, 4}}})}},
        {ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER, "C3D10", {kTetEdges, {1, 2, 3, 4}, 1}},
        {ElementShape::HEXAHEDRON_8NODE, "C3D8", {{}, {1, 2, 4, 5}, 1}},
        {ElementShape::HEXAHEDRON_20NODE_SECOND_ORDER, "C3D20", {kHexEdges, {1, 2, 4, 5}, 1}},
        {ElementShape::HEXAHEDRON_27NODE_SECOND_ORDER,
         "C3D27",
         {Join(kHexEdges, {{21, {1, 2, 3, 4, 5, 6, 7, 8}},
                           {22, {1, 2, 3, 4}},
                           {23, {5, 6, 7, 8}},
                           {24, {1, 2, 6, 5}},
                           {25, {2, 3, 7, 6}},
                           {26, {3, 4, 8, 7}},
                           {27, {4, 1, 5, 8}}}),
          {1, 2, 4, 5},
          1}},
        {ElementShape::PRISM_6NODE, "C3D6", {{}, {1, 2, 3, 4}, 1}},
        {ElementShape::PRISM_15NODE_SECOND_ORDER, "C3D15", {kPrismEdges, {1, 2, 3, 4}, 1}},
        {ElementShape::PRISM_18NODE_SECOND_ORDER, "C3D15V", {Join(kPrismEdges, kPrismFaces), {1, 2, 3, 4}, 1}},
    };
    return cases;
}

// MED turns its volumes the other way round and otherwise follows the same
// bottom, top, between pattern.
struct MedCase {
    ElementShape shape;
    med_geometry_type type;
    Layout layout;
};

const std::vector<MedCase>& MedCases()
{
    // MED also covers the linear shapes and the 5-node pyramid; its line puts the middle node
    // third, and its 27-node hexahedron lists the six face centres before the body centre 27.
    // Volumes expect sign -1 on the same corners the Abaqus cases use.
    static const std::vector<MedCase> cases{
        {ElementShape::POINT_1NODE, MED_POINT1, {}},
        {ElementShape::LINE_2NODE, MED_SEG2, {}},
        {ElementShape::LINE_3NODE_SECOND_ORDER, MED_SEG3, {{{3, {1, 2}}}}},
        {ElementShape::TRIANGLE_3NODE, MED_TRIA3, {}},
        {ElementShape::TRIANGLE_6NODE_SECOND_ORDER, MED_TRIA6, {kTriangleEdges}},
        {ElementShape::QUADRANGLE_4NODE, MED_QUAD4, {}},
        {ElementShape::QUADRANGLE_8NODE_SECOND_ORDER, MED_QUAD8, {kQuadEdges}},
        {ElementShape::QUADRANGLE_9NODE_SECOND_ORDER, MED_QUAD9, {Join(kQuadEdges, {{9, {1, 2, 3, 4}}})}},
        {ElementShape::TETRAHEDRON_4NODE, MED_TETRA4, {{}, {1, 2, 3, 4}, -1}},
        {ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER, MED_TETRA10, {kTetEdges, {1, 2, 3, 4}, -1}},
        {ElementShape::PYRAMID_5NODE, MED_PYRA5, {{}, {1, 2, 4, 5}, -1}},
        {ElementShape::PRISM_6NODE, MED_PENTA6, {{}, {1, 2, 3, 4}, -1}},
        {ElementShape::PRISM_15NODE_SECOND_ORDER, MED_PENTA15, {kPrismEdges, {1, 2, 3, 4}, -1}},
        {ElementShape::PRISM_18NODE_SECOND_ORDER, MED_PENTA18, {Join(kPrismEdges, kPrismFaces), {1, 2, 3, 4}, -1}},
        {ElementShape::HEXAHEDRON_8NODE, MED_HEXA8, {{}, {1, 2, 4, 5}, -1}},
        {ElementShape::HEXAHEDRON_20NODE_SECOND_ORDER, MED_HEXA20, {kHexEdges, {1, 2, 4, 5}, -1}},
        {ElementShape::HEXAHEDRON_27NODE_SECOND_ORDER,
         MED_HEXA27,
         {Join(kHexEdges, {{21, {1, 2, 3, 4}},
                           {22, {1, 2, 6, 5}},
                           {23, {2, 3, 7, 6}},
                           {24, {3, 4, 8, 7}},
                           {25, {4, 1, 5, 8}},
                           {26, {5, 6, 7, 8}},
                           {27, {1, 2, 3, 4, 5, 6, 7, 8}}}),
          {1, 2, 4, 5},
          -1}},
    };
    return cases;
}

// One INP element block as read back: its type and the node lists of its
// elements (continuation lines joined).
struct InpContent {
    // Node coordinates by INP node id.
    std::map<int, Point> nodes;
    // Node-id lists per element, keyed by the upper-cased TYPE value of their block.
    std::map<std::string, std::vector<std::vector<int>>> elements;
    // Most comma-separated pieces found on one physical line, used for the 16-entry limit.
    std::size_t longestLine = 0;  // in entries
};

InpContent ParseInp(const std::string& path)
{
    InpContent content;
    std::ifstream in(path);
    std::string line, block, type;
    std::vector<std::string> pending;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '*') {
            // Keyword lines are upper-cased whole, so block equals *NODE only for a node keyword
            // line with no options.
            block = line;
            for (char& c : block) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::size_t at = block.find("TYPE=");
            // TYPE runs to the next comma or the line's end: with no comma, find gives npos and
            // substr clamps. E.g. "*Element, type=C3D20" gives C3D20; a keyword without TYPE gives
            // an empty type.
            type = at == std::string::npos ? "" : block.substr(at + 5, block.find(',', at) - at - 5);
            continue;
        }
        std::vector<std::string> pieces = SplitByComma(line);
        // A trailing comma means the record continues on the next line; pieces pile up in pending
        // until a line without one.
        const bool continued = TrimWhitespace(line).back() == ',';
        // Measured per physical line, before joining, so the limit applies to each written line.
        content.longestLine = std::max(content.longestLine, pieces.size());
        pending.insert(pending.end(), pieces.begin(), pieces.end());
        if (continued) continue;
        if (block == "*NODE") {
            // A node record is id, x, y, z.
            content.nodes[std::stoi(pending[0])] = {std::stod(pending[1]), std::stod(pending[2]), std::stod(pending[3])};
        } else if (block.rfind("*ELEMENT", 0) == 0) {
            std::vector<int> ids;
            // Entry 0 is the element id; the rest are its node ids in written order.
            for (std::size_t i = 1; i < pending.size(); ++i) ids.push_back(std::stoi(pending[i]));
            content.elements[type].push_back(ids);
        }
        // Records of any other block are read and dropped.
        pending.clear();
    }
    return content;
}

class SolverNodeOrderTest : public MasterMeshTest {
protected:
    // A fresh master holding one element of the shape at gmsh's reference
    // nodes.
    std::vector<XYZ> MasterWithOneElement(ElementShape shape)
    {
        // The old instance is deleted, so the fixture's master pointer must be taken again.
        MasterMesh::deleteInstance();
        master = &MasterMesh::getInstance();
        return AddElementAtReferenceNodes(shape, 0.0);
    }

    // Adds one element of the shape at gmsh's reference nodes moved by dx.
    std::vector<XYZ> AddElementAtReferenceNodes(ElementShape shape, double dx)
    {
        std::vector<XYZ> placed = PlacedReferenceNodes(shape);
        // The x shift keeps elements added to one mesh at distinct positions.
        for (XYZ& p : placed) p.x += dx;
        // AddNodes may rewrite the vector it gets (rounding to six decimals), so the expected
        // positions stay in placed.
        std::vector<XYZ> positions = placed;
        const std::vector<Node> nodes = master->AddNodes(positions, false);
        ElementData data;
        // Node ids follow the positions, so the element's connectivity is in gmsh's reference
        // order.
        for (const Node& node : nodes) data.nodeIds.push_back(static_cast<int>(node.NodeId));
        data.elementModels = {SolverElementType::NOT_SPECIFIED};
        ElementAttributes attributes;
        RegisterComponent(1);
        master->AddElements(1, {shape}, {}, {}, {data}, {}, attributes, false);
        return placed;
    }

    // Exports land under the fixture's directory as DefaultMasterMesh plus the extension.
    std::string Path(const char* extension) const { return directory + "/DefaultMasterMesh" + extension; }
};

}  // namespace

TEST_F(SolverNodeOrderTest, InpWritesEveryShapeInAbaqusOrderOnLinesOfAtMost16Entries)
{
    for (const AbaqusCase& c : AbaqusCases()) {
        SCOPED_TRACE(c.type);
        const std::vector<XYZ> placed = MasterWithOneElement(c.shape);
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::INP, -1));
        const InpContent inp = ParseInp(Path(".inp"));
        // No INP data line may hold more than 16 entries.
        EXPECT_LE(inp.longestLine, 16u);
        ASSERT_EQ(inp.elements.size(), 1u);
        // A single block, of the expected Abaqus type.
        ASSERT_EQ(inp.elements.count(c.type), 1u);
        const std::vector<int>& ids = inp.elements.at(c.type).at(0);
        std::vector<Point> written;
        // Turns the element's node ids into their written positions, in the order the file lists
        // them.
        for (int id : ids) written.push_back(inp.nodes.at(id));
        ExpectLayout(written, placed, c.layout);
        // Abaqus numbers the corners as gmsh does (a line's ends are its
        // first and last nodes).
        if (c.shape == ElementShape::LINE_3NODE_SECOND_ORDER) {
            EXPECT_EQ(written[0], ToPoint(placed[0]));
            EXPECT_EQ(written[2], ToPoint(placed[1]));
            continue;
        }
        // Every other shape must keep each corner in gmsh's place, up to the primary count.
        const int corners = CornerCount(c.shape);
        ASSERT_GE(corners, 3);
        for (int k = 0; k < corners; ++k) EXPECT_EQ(written[k], ToPoint(placed[k])) << "corner " << k + 1;
    }
}

TEST_F(SolverNodeOrderTest, MedWritesEveryShapeInMedOrder)
{
    for (const MedCase& c : MedCases()) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        const std::vector<XYZ> placed = MasterWithOneElement(c.shape);
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MED, -1));
        // Opened read-only; a negative id means the file could not be opened.
        const med_idt fid = MEDfileOpen(Path(".med").c_str(), MED_ACC_RDONLY);
        ASSERT_GE(fid, 0);
        // The MED mesh carries the same name as the exported file.
        char name[MED_NAME_SIZE + 1] = "DefaultMasterMesh";
        med_bool changed = MED_FALSE, transformed = MED_FALSE;
        const med_int nodeCount = MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE,
                                                 MED_COORDINATE, MED_NO_CMODE, &changed, &transformed);
        // A single element, so the file holds exactly its nodes.
        ASSERT_EQ(nodeCount, static_cast<med_int>(placed.size()));
        std::vector<double> coordinates(3 * nodeCount);
        ASSERT_GE(MEDmeshNodeCoordinateRd(fid, name, MED_NO_DT, MED_NO_IT, MED_FULL_INTERLACE, coordinates.data()), 0);
        // Exactly one cell of the expected MED geometry type.
        EXPECT_EQ(MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, c.type, MED_CONNECTIVITY, MED_NODAL,
                                 &changed, &transformed),
                  1);
        std::vector<med_int> connectivity(placed.size());
        ASSERT_GE(MEDmeshElementConnectivityRd(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, c.type, MED_NODAL,
                                               MED_FULL_INTERLACE, connectivity.data()),
                  0);
        MEDfileClose(fid);
        std::vector<Point> written;
        // Connectivity entries are 1-based positions in the full-interlace coordinate array; e.g.
        // position 3 reads coordinates[6], [7] and [8].
        for (med_int position : connectivity) {
            written.push_back({coordinates[3 * (position - 1)], coordinates[3 * (position - 1) + 1],
                               coordinates[3 * (position - 1) + 2]});
        }
        ExpectLayout(written, placed, c.layout);
        // Despite MED's reversed volume sign, the first node is expected where gmsh has it.
        EXPECT_EQ(written[0], ToPoint(placed[0]));
    }
}

TEST_F(SolverNodeOrderTest, OneExportHoldsEverySecondOrderFamilyInItsOwnOrder)
{
    // One element of each second-order family, shifted by 10 in x per entry, from 0 to 40.
    const std::vector<ElementShape> shapes{
        ElementShape::HEXAHEDRON_20NODE_SECOND_ORDER, ElementShape::PRISM_15NODE_SECOND_ORDER,
        ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER, ElementShape::QUADRANGLE_8NODE_SECOND_ORDER,
        ElementShape::LINE_3NODE_SECOND_ORDER};
    std::map<ElementShape, std::vector<XYZ>> placed;
    for (std::size_t i = 0; i < shapes.size(); ++i) placed[shapes[i]] = AddElementAtReferenceNodes(shapes[i], 10.0 * i);

    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::INP, -1));
    const InpContent inp = ParseInp(Path(".inp"));
    EXPECT_LE(inp.longestLine, 16u);
    // Five shapes must give five INP element blocks, one per type.
    EXPECT_EQ(inp.elements.size(), shapes.size());
    for (const AbaqusCase& c : AbaqusCases()) {
        // Only table entries for the shapes added here are checked.
        if (!placed.count(c.shape)) continue;
        SCOPED_TRACE(c.type);
        ASSERT_EQ(inp.elements.count(c.type), 1u);
        std::vector<Point> written;
        for (int id : inp.elements.at(c.type).at(0)) written.push_back(inp.nodes.at(id));
        ExpectLayout(written, placed[c.shape], c.layout);
    }

    ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MED, -1));
    const med_idt fid = MEDfileOpen(Path(".med").c_str(), MED_ACC_RDONLY);
    ASSERT_GE(fid, 0);
    char name[MED_NAME_SIZE + 1] = "DefaultMasterMesh";
    med_bool changed = MED_FALSE, transformed = MED_FALSE;
    const med_int nodeCount = MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE, MED_COORDINATE,
                                             MED_NO_CMODE, &changed, &transformed);
    // One coordinate read serves all five elements; their connectivity positions index into it.
    std::vector<double> coordinates(3 * nodeCount);
    ASSERT_GE(MEDmeshNodeCoordinateRd(fid, name, MED_NO_DT, MED_NO_IT, MED_FULL_INTERLACE, coordinates.data()), 0);
    for (const MedCase& c : MedCases()) {
        if (!placed.count(c.shape)) continue;
        SCOPED_TRACE(static_cast<int>(c.shape));
        ASSERT_EQ(MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, c.type, MED_CONNECTIVITY, MED_NODAL,
                                 &changed, &transformed),
                  1);
        // Each type holds one element, so its connectivity is one node list.
        std::vector<med_int> connectivity(placed[c.shape].size());
        ASSERT_GE(MEDmeshElementConnectivityRd(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, c.type, MED_NODAL,
                                               MED_FULL_INTERLACE, connectivity.data()),
                  0);
        std::vector<Point> written;
        for (med_int position : connectivity) {
            written.push_back({coordinates[3 * (position - 1)], coordinates[3 * (position - 1) + 1],
                               coordinates[3 * (position - 1) + 2]});
        }
        ExpectLayout(written, placed[c.shape], c.layout);
    }
    MEDfileClose(fid);
}

TEST_F(SolverNodeOrderTest, ShapesTheFormatLacksFailTheExportWithAnErrorAndWriteNothing)
{
    // The 14-node pyramid appears in neither table; both exports must reject it.
    MasterWithOneElement(ElementShape::PYRAMID_14NODE_SECOND_ORDER);
    for (MeshFileFormat format : {MeshFileFormat::MED, MeshFileFormat::INP}) {
        const char* extension = format == MeshFileFormat::MED ? ".med" : ".inp";
        // The export's log goes to stdout and is captured to look for the error.
        testing::internal::CaptureStdout();
        const bool written = master->ExportMeshFile(format, -1);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(written) << extension;
        EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
        EXPECT_NE(log.find("PYRAMID_14NODE_SECOND_ORDER"), std::string::npos) << log;
        // A refused export leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(Path(extension))) << extension;
    }
}

TEST(StandaloneMeshExport, InpAndMedGoThroughTheSameWriters)
{
    // Brings up the engine wrapper before PlacedReferenceNodes queries gmsh.
    MeshEngineWrapper::getInstance();
    const std::string directory = MakeScratchDirectory("standalone_export");
    // One 20-node hexahedron at gmsh's reference nodes.
    std::vector<XYZ> placed = PlacedReferenceNodes(ElementShape::HEXAHEDRON_20NODE_SECOND_ORDER);
    std::vector<std::size_t> tags;
    std::vector<double> coords;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Tags 1 to 20 follow the reference order; coordinates are flattened x, y, z.
        tags.push_back(i + 1);
        coords.insert(coords.end(), {placed[i].x, placed[i].y, placed[i].z});
    }
    // One element block of dimension 3 with gmsh type 17, the 20-node hexahedron, over all twenty
    // tags.
    Mesh mesh = MakeStandalone(tags, coords, {{3, 17, {1}, tags}});
    mesh.SetFileName("hex");
    // WriteMesh returns the path it wrote: the directory, the file name set above and the format's
    // extension.
    ASSERT_EQ(mesh.WriteMesh(directory, MeshFileFormat::INP), directory + "/hex.inp");
    const InpContent inp = ParseInp(directory + "/hex.inp");
    EXPECT_LE(inp.longestLine, 16u);
    ASSERT_EQ(inp.elements.count("C3D20"), 1u);
    std::vector<Point> written;
    for (int id : inp.elements.at("C3D20").at(0)) written.push_back(inp.nodes.at(id));
    // The same layout as the C3D20 entry in AbaqusCases.
    ExpectLayout(written, placed, {kHexEdges, {1, 2, 4, 5}, 1});

    ASSERT_EQ(mesh.WriteMesh(directory, MeshFileFormat::MED), directory + "/hex.med");
    const med_idt fid = MEDfileOpen((directory + "/hex.med").c_str(), MED_ACC_RDONLY);
    ASSERT_GE(fid, 0);
    // The MED mesh name follows the file name set on the mesh.
    char name[MED_NAME_SIZE + 1] = "hex";
    med_bool changed = MED_FALSE, transformed = MED_FALSE;
    EXPECT_EQ(MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, MED_HEXA20, MED_CONNECTIVITY, MED_NODAL,
                             &changed, &transformed),
              1);
    MEDfileClose(fid);
    // Removes the scratch directory once both files are checked.
    std::filesystem::remove_all(directory);
}
