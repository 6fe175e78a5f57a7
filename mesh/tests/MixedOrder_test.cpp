// First- and second-order elements of one family side by side in the master
// mesh (3- and 6-node triangles, 4- and 9-node quadrangles, 4- and 10-node
// tetrahedra): the gmsh model, the component asset files and the MSH, MED
// and INP exports must hold every element of every type, also after a
// session restart and after deletions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "mesh/tests/MeshTestSupport.h"

#include "mesh/MedLibrary.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {

using ElementMap = std::map<int, std::pair<int, std::vector<int>>>;  // ID -> (shape, nodes)
using Coordinates = std::map<long, std::array<double, 3>>;

// Where the nodes of an element lie: entry i lists the corners whose mean is
// node i (a corner lists itself).
using Convention = std::vector<std::vector<int>>;

// Tri6: nodes 3 to 5 are the midpoints of edges (0,1), (1,2), (2,0).
const Convention kTri6{{0}, {1}, {2}, {0, 1}, {1, 2}, {2, 0}};
// Quad9: nodes 4 to 7 are edge midpoints and node 8 the mean of all four corners, the face centre.
const Convention kQuad9{{0}, {1}, {2}, {3}, {0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 1, 2, 3}};
// gmsh numbers the last two edges of a 10-node tetrahedron (3,2), (3,1);
// Abaqus and MED number them (1,3), (2,3).
const Convention kTet10Gmsh{{0}, {1}, {2}, {3}, {0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 2}, {3, 1}};
const Convention kTet10Solver{{0}, {1}, {2}, {3}, {0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};

// Reference corners per shape; the first- and second-order shape of a family share the same
// corners, and the six keys are also the list of types the model checks ask for one by one.
const std::map<ElementShape, std::vector<std::array<double, 3>>> kCorners{
    {ElementShape::TRIANGLE_3NODE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    {ElementShape::TRIANGLE_6NODE_SECOND_ORDER, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    {ElementShape::QUADRANGLE_4NODE, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
    {ElementShape::QUADRANGLE_9NODE_SECOND_ORDER, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
    {ElementShape::TETRAHEDRON_4NODE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
};

// Returns null for first-order shapes, which callers read as "corners only, nothing to check
// beyond them".
const Convention* GmshConvention(ElementShape shape)
{
    switch (shape) {
        case ElementShape::TRIANGLE_6NODE_SECOND_ORDER: return &kTri6;
        case ElementShape::QUADRANGLE_9NODE_SECOND_ORDER: return &kQuad9;
        case ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER: return &kTet10Gmsh;
        default: return nullptr;
    }
}

// Positions of the nodes of an element of the shape at the offset, in gmsh's
// node order.
std::vector<XYZ> ElementPositions(ElementShape shape, double dx, double dy)
{
    // Each node is the mean of the corners its convention entry lists, e.g. Tri6 node 3 = mean of
    // (0,0,0) and (1,0,0) = (0.5, 0, 0); without a convention the corners are used as they stand.
    const auto& corners = kCorners.at(shape);
    const Convention* convention = GmshConvention(shape);
    std::vector<XYZ> positions;
    const std::size_t count = convention ? convention->size() : corners.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<int> mean = convention ? (*convention)[i] : std::vector<int>{static_cast<int>(i)};
        double p[3] = {0, 0, 0};
        for (int c : mean) {
            for (int k = 0; k < 3; ++k) p[k] += corners[c][k] / mean.size();
        }
        positions.emplace_back(p[0] + dx, p[1] + dy, p[2]);
    }
    return positions;
}

// Signed volume of the tetrahedron over the first four positions.
double TetVolume(const std::vector<std::array<double, 3>>& p)
{
    // Returns the triple product (a x b) . c, whose sign gives the orientation; the reference
    // tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) gives a, b, c as unit vectors and 1.
    double a[3], b[3], c[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = p[1][k] - p[0][k];
        b[k] = p[2][k] - p[0][k];
        c[k] = p[3][k] - p[0][k];
    }
    return (a[1] * b[2] - a[2] * b[1]) * c[0] + (a[2] * b[0] - a[0] * b[2]) * c[1] +
           (a[0] * b[1] - a[1] * b[0]) * c[2];
}

// Checks that the nodes of a written element are those of the stored element
// and lie where the file's convention puts them.
void ExpectWrittenElement(const std::string& label, int id, const std::vector<long>& written,
                          const Coordinates& coords, const ElementMap& expected, const Convention* convention,
                          double tetSign)
{
    // ASSERT in a void function returns at once, so a missing element or node stops this one check
    // without touching the later ones.
    auto it = expected.find(id);
    ASSERT_NE(it, expected.end()) << label << ": element " << id << " is not in the master mesh";
    // Multisets compare the node IDs regardless of order; the order is checked below through the
    // positions the convention requires.
    std::multiset<long> writtenSet(written.begin(), written.end());
    std::multiset<long> storedSet(it->second.second.begin(), it->second.second.end());
    ASSERT_EQ(writtenSet, storedSet) << label << ": element " << id << " has other nodes";
    std::vector<std::array<double, 3>> p;
    for (long node : written) {
        auto c = coords.find(node);
        ASSERT_NE(c, coords.end()) << label << ": node " << node << " has no coordinates";
        p.push_back(c->second);
    }
    // Written node i must lie at the mean of the written corners its entry names, so a midside
    // node in the wrong slot fails even though the node set matches.
    if (convention) {
        for (std::size_t i = 0; i < convention->size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                double mean = 0;
                for (int corner : (*convention)[i]) mean += p[corner][k] / (*convention)[i].size();
                EXPECT_NEAR(p[i][k], mean, 1e-9) << label << ": element " << id << " node " << i;
            }
        }
    }
    // tetSign 0 skips the orientation check; +1 or -1 demands a positive or negative triple
    // product of the first four written nodes.
    if (tetSign != 0) EXPECT_GT(tetSign * TetVolume(p), 0) << label << ": element " << id << " is inverted";
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return so files with CRLF line ends compare like the others.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Element blocks of the gmsh MSH 4 "$Elements" section that starts after
// line index `at`: ID -> (type, nodes); `at` ends on "$EndElements".
ElementMap ReadElementBlocks(const std::vector<std::string>& lines, std::size_t& at)
{
    // Only the first two numbers of the section header are read: the block count drives the loop.
    ElementMap out;
    std::istringstream head(lines.at(++at));
    std::size_t blocks = 0, total = 0;
    head >> blocks >> total;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::istringstream blockHead(lines.at(++at));
        int dim = 0, entity = 0, type = 0;
        std::size_t count = 0;
        // An MSH 4 block header gives entity dimension, entity tag, element type and element
        // count; each following row is the element tag and its nodes.
        blockHead >> dim >> entity >> type >> count;
        // The gmsh type is cast to ElementShape, as elsewhere in this file, to get the expected
        // node count per row.
        const int n = GetElementNodeCount(static_cast<ElementShape>(type));
        for (std::size_t k = 0; k < count; ++k) {
            std::istringstream row(lines.at(++at));
            int id = 0;
            row >> id;
            std::vector<int> nodes;
            int node = 0;
            while (row >> node) nodes.push_back(node);
            EXPECT_EQ(static_cast<int>(nodes.size()), n) << "element " << id << " of type " << type;
            EXPECT_EQ(out.count(id), 0u) << "element " << id << " written twice";
            out[id] = {type, nodes};
        }
    }
    // `at` is left on the "$EndElements" line, so the caller's scan resumes after the section.
    EXPECT_EQ(lines.at(++at), "$EndElements");
    return out;
}

class MixedOrderTest : public MasterMeshTest {
protected:
    // Adds two elements of each shape to the component, each over nodes of
    // its own, through AddNodes and AddElements (one call for all shapes).
    void AddElementsOfShapes(int componentId, const std::vector<ElementShape>& shapes, double row)
    {
        // One ElementData per shape holds both copies: their node IDs concatenated and one
        // solver-type entry per copy.
        std::vector<ElementData> data;
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            ElementData entry;
            for (int copy = 0; copy < 2; ++copy) {
                // Copy c of shape s sits at x = 3 * (2s + c), e.g. 0 and 3 for the first shape, 6
                // and 9 for the second, so unit-sized elements never share nodes or touch; `row`
                // shifts them in y.
                std::vector<XYZ> positions = ElementPositions(shapes[s], 3.0 * (2 * s + copy), row);
                for (const Node& node : master->AddNodes(positions, false)) {
                    entry.nodeIds.push_back(static_cast<int>(node.NodeId));
                }
                entry.elementModels.push_back(SolverElementType::NOT_SPECIFIED);
            }
            data.push_back(entry);
        }
        // The component is registered before elements are added to it.
        RegisterComponent(componentId);
        master->AddElements(componentId, shapes, {}, {}, data, {}, ElementAttributes(std::vector<double>(6, 1.0), 0,
                                                                                     GenericElementType::NOT_SPECIFIED, 0),
                            false);
    }

    // A standalone mesh holding the shapes in entities of their own, as two
    // faces meshed first and second order are, placed as a component.
    void PlaceStandalone(int componentId, const std::vector<ElementShape>& shapes, double row)
    {
        std::vector<std::size_t> nodeTags;
        std::vector<double> coords;
        std::vector<MeshPart> parts;
        std::size_t tag = 1;
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            // Each shape gets a part of its own, so the standalone mesh holds it in a separate
            // entity; node tags count up from 1 across all parts.
            MeshPart part{GetElementDimension(shapes[s]), static_cast<int>(shapes[s]), {}, {}};
            for (int copy = 0; copy < 2; ++copy) {
                for (const XYZ& p : ElementPositions(shapes[s], 3.0 * (2 * s + copy), row)) {
                    nodeTags.push_back(tag);
                    coords.insert(coords.end(), {p.x, p.y, p.z});
                    part.nodeTags.push_back(tag++);
                }
                // Element tags 100 + 10 * shape index + copy, e.g. 111 for the second copy of the
                // second shape.
                part.elementTags.push_back(100 + 10 * s + copy);
            }
            parts.push_back(part);
        }
        Mesh mesh = MakeStandalone(nodeTags, coords, parts);
        // An existing component is extended; otherwise a fresh one is built from 10 * componentId
        // + 1 to + 4.
        ComponentMesh* component = master->GetComponentMesh(componentId);
        ComponentMesh fresh(componentId, 10 * componentId + 1, 10 * componentId + 2, 10 * componentId + 3,
                            10 * componentId + 4);
        master->ExtendComponentMesh(component ? *component : fresh, mesh, {}, false);
    }

    ElementMap Stored() const
    {
        ElementMap out;
        // ID -> (shape as int, node IDs) of every stored element, the reference every export is
        // compared with.
        master->GetElementStoragePtr()->ForEach([&](const Element& e) {
            out[e.ElementId] = {static_cast<int>(e.ElementShape), e.NodeIDs};
        });
        return out;
    }

    ElementMap StoredOfComponent(int componentId) const
    {
        ElementMap out;
        // The same map restricted to the elements whose references name the component.
        master->GetElementStoragePtr()->ForEach([&](const Element& e) {
            if (e.ElementReferences.ComponentMeshId == componentId) {
                out[e.ElementId] = {static_cast<int>(e.ElementShape), e.NodeIDs};
            }
        });
        return out;
    }

    Coordinates NodeCoordinates() const
    {
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        std::vector<std::size_t> tags;
        std::vector<double> coord, parametric;
        Gmsh::model::mesh::getNodes(tags, coord, parametric, -1, -1, true, false);
        Coordinates out;
        for (std::size_t i = 0; i < tags.size(); ++i) out[tags[i]] = {coord[3 * i], coord[3 * i + 1], coord[3 * i + 2]};
        return out;
    }

    // The master model answers for every element with its type and nodes,
    // also when asked type by type.
    void ExpectModelHoldsEverything(const std::string& stage)
    {
        SCOPED_TRACE(stage);
        const ElementMap stored = Stored();
        // The master model must be active before the gmsh queries below.
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        std::vector<int> types;
        std::vector<std::vector<std::size_t>> tags, nodes;
        Gmsh::model::mesh::getElements(types, tags, nodes, -1, -1);
        ElementMap model;
        for (std::size_t t = 0; t < types.size(); ++t) {
            const std::size_t n = GetElementNodeCount(static_cast<ElementShape>(types[t]));
            // The flat node list must hold exactly n nodes per tag, otherwise the slicing below
            // would mix elements.
            ASSERT_EQ(nodes[t].size(), n * tags[t].size());
            for (std::size_t k = 0; k < tags[t].size(); ++k) {
                model[tags[t][k]] = {types[t], std::vector<int>(nodes[t].begin() + k * n, nodes[t].begin() + (k + 1) * n)};
            }
        }
        EXPECT_EQ(model, stored);
        std::size_t byType = 0;
        for (const auto& entry : kCorners) {
            std::vector<std::size_t> typeTags, typeNodes;
            // Asks gmsh for each of the six shapes separately over all entities, as one task of
            // one; the sum must reach the stored count, so no stored element hides outside these
            // types.
            Gmsh::model::mesh::getElementsByType(static_cast<int>(entry.first), typeTags, typeNodes, -1, 0, 1);
            EXPECT_EQ(typeNodes.size(), typeTags.size() * GetElementNodeCount(entry.first));
            byType += typeTags.size();
        }
        EXPECT_EQ(byType, stored.size());
    }

    void ExpectAssetFileHoldsTheComponent(int componentId)
    {
        ComponentMesh* component = master->GetComponentMesh(componentId);
        ASSERT_NE(component, nullptr);
        // The asset file is written under this name in the test directory with the .mshp ending
        // read back below.
        component->SetFileName("component_" + std::to_string(componentId));
        ASSERT_TRUE(component->WriteMeshAssetFile());
        const std::vector<std::string> lines = Lines(directory + "/component_" + std::to_string(componentId) + ".mshp");
        ElementMap written;
        // In each $Elements section the header's second number is the element count; blocks follow
        // until "$EndElements", each giving dimension, an entity field, type and row count.
        for (std::size_t at = 0; at < lines.size(); ++at) {
            if (lines[at] != "$Elements") continue;
            std::istringstream head(lines.at(++at));
            int one = 0;
            std::size_t count = 0;
            head >> one >> count;
            std::size_t read = 0;
            while (lines.at(at + 1) != "$EndElements") {
                std::istringstream blockHead(lines.at(++at));
                int dim = 0, minusOne = 0, type = 0;
                std::size_t inBlock = 0;
                blockHead >> dim >> minusOne >> type >> inBlock;
                for (std::size_t k = 0; k < inBlock; ++k, ++read) {
                    std::istringstream row(lines.at(++at));
                    int id = 0, node = 0;
                    row >> id;
                    std::vector<int> nodes;
                    while (row >> node) nodes.push_back(node);
                    written[id] = {type, nodes};
                }
            }
            // The rows read must match the header count of the section.
            EXPECT_EQ(read, count);
        }
        // The component's asset must hold exactly its own elements, with types and node order as
        // stored.
        EXPECT_EQ(written, StoredOfComponent(componentId)) << "component " << componentId;
    }

    void ExpectMshHoldsEverything()
    {
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MSH, -1));
        const std::vector<std::string> lines = Lines(directory + "/DefaultMasterMesh.msh");
        ASSERT_GE(lines.size(), 2u);
        ASSERT_EQ(lines[1].substr(0, 2), "4.");
        ElementMap written;
        for (std::size_t at = 0; at < lines.size(); ++at) {
            if (lines[at] == "$Elements") written = ReadElementBlocks(lines, at);
        }
        EXPECT_EQ(written, Stored());
    }

    void ExpectMedHoldsEverything()
    {
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::MED, -1));
        const ElementMap stored = Stored();
        // The file is opened read-only and read under the master's mesh name; coordinates come
        // fully interlaced, three per node.
        const med_idt fid = MEDfileOpen((directory + "/DefaultMasterMesh.med").c_str(), MED_ACC_RDONLY);
        ASSERT_GE(fid, 0);
        char name[MED_NAME_SIZE + 1] = "DefaultMasterMesh";
        med_bool changed = MED_FALSE, transformed = MED_FALSE;
        const med_int nodeCount = MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE, MED_COORDINATE,
                                                 MED_NO_CMODE, &changed, &transformed);
        std::vector<med_float> xyz(3 * nodeCount);
        std::vector<med_int> nodeNumbers(nodeCount);
        MEDmeshNodeCoordinateRd(fid, name, MED_NO_DT, MED_NO_IT, MED_FULL_INTERLACE, xyz.data());
        MEDmeshEntityNumberRd(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE, nodeNumbers.data());
        Coordinates coords;
        // Coordinates are keyed by the node numbers written to the file, so they can be looked up
        // by the master's node IDs.
        for (med_int i = 0; i < nodeCount; ++i) coords[nodeNumbers[i]] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
        struct Kind {
            med_geometry_type type;
            int n;
            const Convention* convention;
            double tetSign;
        };
        // MED turns tetrahedra the other way round than gmsh and Abaqus.
        const Kind kinds[] = {{MED_TRIA3, 3, nullptr, 0},     {MED_TRIA6, 6, &kTri6, 0},
                              {MED_QUAD4, 4, nullptr, 0},     {MED_QUAD9, 9, &kQuad9, 0},
                              {MED_TETRA4, 4, nullptr, -1.0}, {MED_TETRA10, 10, &kTet10Solver, -1.0}};
        std::size_t total = 0;
        for (const Kind& kind : kinds) {
            const med_int count = MEDmeshnEntity(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, kind.type,
                                                 MED_CONNECTIVITY, MED_NODAL, &changed, &transformed);
            // Types with no element in the file are skipped.
            if (count <= 0) continue;
            std::vector<med_int> connectivity(count * kind.n);
            std::vector<med_int> numbers(count);
            ASSERT_GE(MEDmeshElementConnectivityRd(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, kind.type, MED_NODAL,
                                                   MED_FULL_INTERLACE, connectivity.data()),
                      0);
            ASSERT_GE(MEDmeshEntityNumberRd(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, kind.type, numbers.data()), 0);
            for (med_int k = 0; k < count; ++k) {
                std::vector<long> nodes;
                // MED connectivity holds 1-based positions in the node array; the node numbers
                // turn them back into the master's node IDs.
                for (int j = 0; j < kind.n; ++j) nodes.push_back(nodeNumbers[connectivity[k * kind.n + j] - 1]);
                ExpectWrittenElement("MED", numbers[k], nodes, coords, stored, kind.convention, kind.tetSign);
            }
            total += static_cast<std::size_t>(count);
        }
        // Every stored element must appear under exactly one of the six MED types.
        EXPECT_EQ(total, stored.size());
        MEDfileClose(fid);
    }

    void ExpectInpHoldsEverything()
    {
        ASSERT_TRUE(master->ExportMeshFile(MeshFileFormat::INP, -1));
        const ElementMap stored = Stored();
        const std::vector<std::string> lines = Lines(directory + "/DefaultMasterMesh.inp");
        Coordinates coords;
        std::string block;
        std::vector<std::string> pending;  // a data line continued on the next
        std::map<int, std::vector<long>> elements;
        for (const std::string& line : lines) {
            // Blank lines and lines starting with "**" are skipped; any other line starting with
            // '*' opens a block whose keyword is uppercased for comparison.
            if (line.empty() || line.rfind("**", 0) == 0) continue;
            if (line[0] == '*') {
                block = line;
                std::transform(block.begin(), block.end(), block.begin(), ::toupper);
                continue;
            }
            std::vector<std::string> fields = SplitByComma(line);
            // A trailing comma leaves an empty last field, meaning the data line continues on the
            // next; fields collect in `pending` until a line ends without one.
            const bool continued = !fields.empty() && fields.back().empty();
            if (continued) fields.pop_back();
            pending.insert(pending.end(), fields.begin(), fields.end());
            if (continued) continue;
            if (block == "*NODE") {
                // A node line is ID, x, y, z.
                coords[std::stol(pending[0])] = {std::stod(pending[1]), std::stod(pending[2]), std::stod(pending[3])};
            } else if (block.rfind("*ELEMENT", 0) == 0) {
                std::vector<long> nodes;
                for (std::size_t i = 1; i < pending.size(); ++i) nodes.push_back(std::stol(pending[i]));
                const int id = std::stoi(pending[0]);
                EXPECT_EQ(elements.count(id), 0u) << "element " << id << " written twice";
                elements[id] = nodes;
            }
            pending.clear();
        }
        EXPECT_EQ(elements.size(), stored.size());
        for (const auto& element : elements) {
            auto it = stored.find(element.first);
            const Convention* convention = nullptr;
            double tetSign = 0;
            if (it != stored.end()) {
                const auto shape = static_cast<ElementShape>(it->second.first);
                const bool tet = GetElementDimension(shape) == 3;
                // INP tetrahedra are checked with +1 orientation and second-order ones with the
                // solver's edge order; triangles and quadrangles keep the gmsh conventions.
                convention = tet && GmshConvention(shape) ? &kTet10Solver : GmshConvention(shape);
                tetSign = tet ? 1.0 : 0.0;
            }
            ExpectWrittenElement("INP", element.first, element.second, coords, stored, convention, tetSign);
        }
    }

    // Checks the model, each listed component's asset file and the three exports against the
    // stored elements at one stage.
    void ExpectEverythingEverywhere(const std::string& stage, const std::vector<int>& components)
    {
        SCOPED_TRACE(stage);
        ExpectModelHoldsEverything(stage);
        for (int id : components) ExpectAssetFileHoldsTheComponent(id);
        ExpectMshHoldsEverything();
        ExpectMedHoldsEverything();
        ExpectInpHoldsEverything();
    }

    // Deletes the first stored element of every shape.
    void DeleteOneOfEachShape()
    {
        std::map<int, int> firstOfShape;
        // Stored() is ordered by ID and emplace keeps the first entry per shape, so the smallest
        // ID of each shape is chosen.
        for (const auto& e : Stored()) firstOfShape.emplace(e.second.first, e.first);
        std::unordered_set<int> ids;
        for (const auto& entry : firstOfShape) ids.insert(entry.second);
        const std::size_t before = Stored().size();
        std::unordered_set<int> orphans;
        // The stored count must drop by exactly the number of IDs deleted.
        ASSERT_TRUE(master->DeleteElements(ids, orphans, true));
        EXPECT_EQ(Stored().size(), before - ids.size());
    }
};

// All six shapes, both orders of each family, added in one call.
const std::vector<ElementShape> kMixed{
    ElementShape::TRIANGLE_3NODE,    ElementShape::TRIANGLE_6NODE_SECOND_ORDER,     ElementShape::QUADRANGLE_4NODE,
    ElementShape::QUADRANGLE_9NODE_SECOND_ORDER, ElementShape::TETRAHEDRON_4NODE,
    ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER};

}  // namespace

TEST_F(MixedOrderTest, OneComponentKeepsEveryElementOfBothOrders)
{
    // Six shapes, two copies each: 12 elements.
    AddElementsOfShapes(1, kMixed, 0.0);
    ASSERT_EQ(Stored().size(), 12u);
    ExpectEverythingEverywhere("added", {1});
    MeshEngineWrapper::getInstance().ResetGmshSession();
    ExpectEverythingEverywhere("after a session reset", {1});
    DeleteOneOfEachShape();
    ExpectEverythingEverywhere("after deleting one element of each type", {1});
    MeshEngineWrapper::getInstance().ResetGmshSession();
    // Two copies per shape, so a second round of deletions after the reset removes everything
    // left.
    DeleteOneOfEachShape();
    ASSERT_TRUE(Stored().empty());
    ExpectModelHoldsEverything("all deleted");
}

TEST_F(MixedOrderTest, SeveralComponentsKeepEveryElementOfBothOrders)
{
    // The orders of each family go to different components and arrive in
    // different calls, second order first for the quadrangles; component 3
    // is a placed standalone mesh holding both orders of triangles and
    // tetrahedra.
    AddElementsOfShapes(1, {ElementShape::TRIANGLE_3NODE, ElementShape::QUADRANGLE_9NODE_SECOND_ORDER,
                            ElementShape::TETRAHEDRON_4NODE},
                        0.0);
    AddElementsOfShapes(2, {ElementShape::TRIANGLE_6NODE_SECOND_ORDER, ElementShape::QUADRANGLE_4NODE,
                            ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER},
                        3.0);
    // Components 1 and 2 add 3 shapes x 2 copies each, component 3 adds 4 x 2, for 20 elements.
    PlaceStandalone(3, {ElementShape::TRIANGLE_6NODE_SECOND_ORDER, ElementShape::TRIANGLE_3NODE,
                        ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER, ElementShape::TETRAHEDRON_4NODE},
                    6.0);
    ASSERT_EQ(Stored().size(), 20u);
    const std::vector<int> components{1, 2, 3};
    ExpectEverythingEverywhere("added", components);
    DeleteOneOfEachShape();
    ExpectEverythingEverywhere("after deleting one element of each type", components);
    MeshEngineWrapper::getInstance().ResetGmshSession();
    ExpectEverythingEverywhere("after a session reset", components);
    // More elements after the restart land in blocks of their own type.
    AddElementsOfShapes(1, {ElementShape::TRIANGLE_6NODE_SECOND_ORDER, ElementShape::TETRAHEDRON_4NODE}, 9.0);
    ExpectEverythingEverywhere("added after the reset", components);
    // The deleted component's elements must disappear from the model and every export, while
    // components 1 and 3 keep their assets.
    ASSERT_TRUE(master->DeleteMeshComponent(2));
    ExpectEverythingEverywhere("component 2 deleted", {1, 3});
}
TEST_F(MixedOrderTest, BlocksAddedAfterARestartJoinTheGroupsReadBack)
{
    // The groups come back from the backup file; new block entities must
    // still join them (gmsh keeps groups read from a file apart from those
    // made in the session).
    MeshEngineWrapper::getInstance().ResetGmshSession();
    // Added to an empty master whose session was restarted first.
    AddElementsOfShapes(1, kMixed, 0.0);
    ExpectEverythingEverywhere("added after a restart of an empty master", {1});
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    for (int d = 2; d <= 3; ++d) {
        // The created-element group of each dimension must list one entity per element type: 4 for
        // the triangle and quadrangle types, 2 for the tetrahedra.
        const int group = MasterMesh::GetPhysicalGroupId(d == 2 ? "_CREATED_2D_ELEMENTS" : "_CREATED_3D_ELEMENTS",
                                                         static_cast<ElementDimension>(d));
        std::vector<int> members;
        Gmsh::model::getEntitiesForPhysicalGroup(d, group, members);
        EXPECT_EQ(members.size(), d == 2 ? 4u : 2u);  // one entity per element type
    }
    MeshEngineWrapper::getInstance().ResetGmshSession();
    // After a second restart the new component's blocks must join the same groups and all checks
    // still hold for both components.
    AddElementsOfShapes(2, kMixed, 3.0);
    ExpectEverythingEverywhere("added after a second restart", {1, 2});
}
