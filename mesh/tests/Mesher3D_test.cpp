// The 3D mesher: filling closed surface meshes of the master mesh, and what
// a failure leaves behind.
#include <array>
#include <map>
#include <tuple>
#include <limits>
#include <set>
#include <unordered_set>

#include "mesh/Operations/Mesher3D.h"
#include "mesh/tests/MeshTestSupport.h"

namespace Vorn::Testing {
namespace {

// Tetrahedra of size 1 by the base tetrahedralization.
Mesh3DSettings TetraSettings(MeshElementOrder order = MeshElementOrder::FIRST)
{
    return Mesh3DSettings(1.0, Target3DMeshType::TETRA, Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION, order);
}

// Fixture over MasterMeshTest whose `master` receives every box placed here; the helpers read gmsh
// models by name and leave the named model current, so a test that reads several models sets the
// current one again before each query.
class Mesher3DTest : public MasterMeshTest {
protected:
    // Places the box surface, shifted by offset, in the master mesh as the
    // component and returns the master's IDs of its triangles.
    std::unordered_set<int> PlaceBox(int nx, int ny, int nz, bool withTop, bool duplicateFirstTriangle = false,
                                     int componentId = 1, std::array<double, 3> offset = {0, 0, 0},
                                     bool turned = false)
    {
        // With withTop false the box has no top face, so its surface is open along the top rim;
        // the node, tag and connectivity arrays are edited in place below before they reach the
        // master.
        BoxSurface box = MakeBoxSurface(nx, ny, nz, withTop);
        // Turned, the triangles face into the box, as a cavity's skin does.
        for (std::size_t t = 0; turned && t < box.triangleTags.size(); ++t) {
            std::swap(box.triangleNodes[3 * t + 1], box.triangleNodes[3 * t + 2]);
        }
        // The extra triangle gets a tag one past the current count and the first triangle's three
        // nodes, so each of those three edges ends up used by three triangles instead of two.
        if (duplicateFirstTriangle) {
            box.triangleTags.push_back(box.triangleTags.size() + 1);
            box.triangleNodes.insert(box.triangleNodes.end(), {box.triangleNodes[0], box.triangleNodes[1],
                                                               box.triangleNodes[2]});
        }
        // Coordinates are interleaved x, y, z per node, so i % 3 picks the axis of the offset to
        // add.
        for (std::size_t i = 0; i < box.coordinates.size(); ++i) box.coordinates[i] += offset[i % 3];
        // One part of dimension 2 and gmsh element type 2 (3-node triangles) carries every
        // triangle of the box, duplicate included.
        Mesh surface = MakeStandalone(box.nodeTags, box.coordinates,
                                      {{2, 2, box.triangleTags, box.triangleNodes}});
        // The component takes componentId and the four integers after it, so callers step
        // component IDs by 10 to keep the numbers of one box apart from those of the next.
        ComponentMesh component(componentId, componentId + 1, componentId + 2, componentId + 3, componentId + 4);
        // The master gives the placed triangles IDs of its own, which is why they are read back
        // from the stored component below rather than taken from box.triangleTags.
        master->ExtendComponentMesh(component, surface, Models(), false);
        ComponentMesh* stored = master->GetComponentMesh(componentId);
        EXPECT_NE(stored, nullptr);
        // The count check fails if the master dropped or merged a triangle, including the
        // duplicate one.
        const auto& ids = stored->GetElementsByDimension(ElementDimension::TWO)->ElementIds();
        EXPECT_EQ(ids.size(), box.triangleTags.size());
        return std::unordered_set<int>(ids.begin(), ids.end());
    }

    // What every entity of the named model holds: its nodes with their
    // coordinates, and its elements by type with their nodes.
    using Content = std::map<std::pair<int, int>, std::tuple<std::map<std::size_t, std::array<double, 3>>,
                                                             std::vector<int>, std::vector<std::vector<std::size_t>>,
                                                             std::vector<std::vector<std::size_t>>>>;
    // Keyed by (dimension, tag) of each entity; the tuple holds the entity's node map, then the
    // element types, tags and flat node lists as gmsh returns them, so two contents compare equal
    // only if numbering and ordering match too.
    static Content ModelContent(const std::string& model)
    {
        Gmsh::DimTags entities;
        Gmsh::model::setCurrent(model);
        Gmsh::model::getEntities(entities, -1);
        Content content;
        for (const auto& entity : entities) {
            // operator[] creates the entry for the entity and the structured binding fills its
            // four tuple members in place.
            auto& [nodes, types, tags, elementNodes] = content[entity];
            nodes = Nodes(model, entity.first, entity.second);
            Gmsh::model::mesh::getElements(types, tags, elementNodes, entity.first, entity.second);
        }
        return content;
    }

    // Node tag -> coordinates of the named model.
    static std::map<std::size_t, std::array<double, 3>> Nodes(const std::string& model, int dim = -1, int tag = -1)
    {
        // Switches gmsh's current model as a side effect; callers that care about the current
        // model record it before calling.
        Gmsh::model::setCurrent(model);
        std::vector<std::size_t> tags;
        std::vector<double> coords, p;
        // includeBoundary is true, so the nodes of an entity also include those on its bounding
        // entities; parametric coordinates are not requested and p stays empty.
        Gmsh::model::mesh::getNodes(tags, coords, p, dim, tag, true, false);
        std::map<std::size_t, std::array<double, 3>> nodes;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            // A std::map keyed by tag makes the result independent of the order gmsh lists nodes
            // in, so two node maps compare with ==.
            nodes[tags[i]] = {coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]};
        }
        return nodes;
    }

    // Used to check which model the mesher leaves current after it returns.
    static std::string CurrentModel()
    {
        std::string name;
        Gmsh::model::getCurrent(name);
        return name;
    }
};

TEST_F(Mesher3DTest, ClosedBoxFillsWithTetrahedraOnTheMastersNodes)
{
    // A closed 4 x 3 x 2 box is the only boundary placed in this master, so every master node is a
    // surface node of this box.
    const std::unordered_set<int> ids = PlaceBox(4, 3, 2, true);
    const auto masterNodes = Nodes(master->GetModelName());
    // Snapshots of the master before the fill, compared after it to show the fill works on a model
    // of its own.
    const auto masterElementsBefore = ElementTypeCounts(master->GetModelName());

    LogCapture log;
    Mesh target(true);
    Mesher3D::Generate3DMesh(target, ids, TetraSettings());
    ASSERT_TRUE(target.IsValid()) << target.GetErrorMessage();
    // 3 after a 3D fill; the refusal test below expects -1 when nothing was generated.
    EXPECT_EQ(target.GetMeshAdditionElementFilter(), 3);
    // On success the target's model is left as gmsh's current model.
    EXPECT_EQ(CurrentModel(), target.GetModelName());

    // Counts by element type of dimension 3 only; gmsh type 4 is the 4-node tetrahedron, so a
    // first-order fill must produce that type and no other.
    const auto volume = ElementTypeCounts(target.GetModelName(), 3);
    ASSERT_EQ(volume.size(), 1u);
    ASSERT_EQ(volume.count(4), 1u);
    // A 4 x 3 x 2 box takes at least 24 * 5 tetrahedra of unit size.
    EXPECT_GE(volume.at(4), 120u);

    // Every node on the box's surface is a master node, under its ID and at
    // its place; the boundary triangles keep their IDs.
    const auto targetNodes = Nodes(target.GetModelName());
    // Surface nodes are picked by exact coordinate equality with the box's six planes, so a
    // surface node must keep the master's coordinates unchanged to be counted.
    std::size_t onSurface = 0;
    for (const auto& [tag, xyz] : targetNodes) {
        const bool boundary = xyz[0] == 0 || xyz[0] == 4 || xyz[1] == 0 || xyz[1] == 3 || xyz[2] == 0 || xyz[2] == 2;
        if (!boundary) continue;
        ++onSurface;
        auto it = masterNodes.find(tag);
        ASSERT_NE(it, masterNodes.end()) << "node " << tag;
        EXPECT_EQ(it->second, xyz);
    }
    // Equal counts plus the lookup above mean the fill's surface nodes are exactly the master's
    // nodes, none added and none renumbered.
    EXPECT_EQ(onSurface, masterNodes.size());
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags, nodes;
    Gmsh::model::setCurrent(target.GetModelName());
    // All 2D elements of every entity of the target; compared as a set with the boundary IDs, so
    // the fill neither renumbers nor adds surface triangles.
    Gmsh::model::mesh::getElements(types, tags, nodes, 2, -1);
    std::set<int> surfaceIds;
    for (const auto& t : tags) surfaceIds.insert(t.begin(), t.end());
    EXPECT_EQ(surfaceIds, std::set<int>(ids.begin(), ids.end()));

    // The master mesh is untouched.
    EXPECT_EQ(ElementTypeCounts(master->GetModelName()), masterElementsBefore);
    // The start log echoes the boundary count and the settings; the element size is printed with
    // six decimals, so 1.0 appears as 1.000000.
    EXPECT_TRUE(log.Has("Generate3DMesh starting | boundaryElements=" + std::to_string(ids.size()) +
                        " elementSize=1.000000 targetType=0 algorithm=0 elementOrder=0"));
    EXPECT_TRUE(log.Has("3D mesh generated successfully with Delaunay algorithm."));
    // The reported 3D element count must equal the tetrahedra counted in the target model.
    EXPECT_TRUE(log.Has("3D mesh generated: " + std::to_string(volume.at(4)) + " 3D elements."));
}

TEST_F(Mesher3DTest, SecondOrderGivesTenNodeTetrahedra)
{
    const std::unordered_set<int> ids = PlaceBox(2, 2, 2, true);
    Mesh target(true);
    Mesher3D::Generate3DMesh(target, ids, TetraSettings(MeshElementOrder::SECOND));
    ASSERT_TRUE(target.IsValid()) << target.GetErrorMessage();
    const auto volume = ElementTypeCounts(target.GetModelName(), 3);
    // Second order replaces every 4-node tetrahedron; gmsh type 11 is the 10-node tetrahedron.
    EXPECT_EQ(volume.count(4), 0u);
    ASSERT_EQ(volume.count(11), 1u);
    EXPECT_GT(volume.at(11), 0u);
}

TEST_F(Mesher3DTest, BoundaryThatCannotCloseAVolumeIsRefusedBeforeGmshRuns)
{
    const std::unordered_set<int> open = PlaceBox(3, 3, 2, false);
    // The doubled box is component 10 shifted by 10 in x and the closed one component 20 shifted
    // by 20, so no two boxes touch and the only faults are the ones each case names.
    const std::unordered_set<int> doubled = PlaceBox(2, 2, 2, true, true, 10, {10, 0, 0});
    const std::unordered_set<int> closed = PlaceBox(2, 2, 2, true, false, 20, {20, 0, 0});
    std::unordered_set<int> closedAndUnknown = closed;
    // Two IDs the master never handed out, added to an otherwise closed boundary.
    closedAndUnknown.insert({987654, 987655});
    // Each case pairs a boundary with the exact refusal message; the doubled box gives 3 because
    // only the three edges of the duplicated triangle are used three times.
    const std::pair<std::unordered_set<int>, std::string> cases[] = {
        {{}, "No boundary element was given: a 3D fill needs the 2D elements that close the volume."},
        {closedAndUnknown, "2 of the boundary IDs name no 2D element of the master mesh (987654, 987655)."},
        // The rim of the missing top: 2 x (3 + 3) edges.
        {open, "The boundary elements do not form closed shells: 12 edges are open (used by one element only); "
               "every edge must be shared by exactly two of them."},
        {doubled, "The boundary elements do not form closed shells: 3 edges are shared by more than two elements; "
                  "every edge must be shared by exactly two of them."},
    };
    // Taken once before all cases and compared after the loop, so no refusal may touch the
    // master's nodes or elements.
    const auto masterNodes = Nodes(master->GetModelName());
    const auto masterElements = ElementTypeCounts(master->GetModelName());
    for (const auto& [ids, reason] : cases) {
        SCOPED_TRACE(reason);
        LogCapture log;
        Mesh target(true);
        // Recorded before each call so the check below shows a refusal does not switch gmsh's
        // current model.
        const std::string current = CurrentModel();
        Mesher3D::Generate3DMesh(target, ids, TetraSettings());
        EXPECT_FALSE(target.IsValid());
        EXPECT_EQ(target.GetErrorMessage(), reason);
        EXPECT_TRUE(log.Has("Generate3DMesh refused the boundary: " + reason));
        // -1 marks that no addition is pending, in contrast to the 3 of a successful fill.
        EXPECT_EQ(target.GetMeshAdditionElementFilter(), -1);
        // gmsh never ran: no attempt, no restart, the target's model as it
        // was and the current model unchanged.
        EXPECT_FALSE(log.Has("Attempting 3D mesh generation"));
        EXPECT_FALSE(log.Has("Performing full GMSH session reset"));
        // The target keeps its model, still empty, unlike the overlapping-facets failure below,
        // where the session reset removes it.
        EXPECT_TRUE(ModelExists(target.GetModelName()));
        EXPECT_EQ(CountModelElements(target.GetModelName()), 0u);
        EXPECT_EQ(CurrentModel(), current);
    }
    EXPECT_EQ(Nodes(master->GetModelName()), masterNodes);
    EXPECT_EQ(ElementTypeCounts(master->GetModelName()), masterElements);

    // The closed box alone fills.
    Mesh next(true);
    // The closed box, refused before only as part of the mixed set, fills on its own after all the
    // refusals.
    Mesher3D::Generate3DMesh(next, closed, TetraSettings());
    EXPECT_TRUE(next.IsValid()) << next.GetErrorMessage();
}

// Each case places its boxes into one boundary set and checks the tetrahedra's total volume and
// that every boundary triangle bounds exactly one tetrahedron.
TEST_F(Mesher3DTest, EachShellBoundsItsVolumeWithItsCavitiesAsHoles)
{
    // Boxes of unit squares (side, offset, whether the box is a cavity,
    // its skin facing into the void); the volume the fill must hold.
    struct Box {
        // Edge length of the cube in unit squares.
        int side;
        // Position of the cube's lowest corner before the case's x shift is added.
        std::array<double, 3> offset;
        // True makes PlaceBox turn the triangles so the skin faces into the box, as a cavity's
        // skin does.
        bool cavity;
    };
    struct Case {
        const char* name;
        std::vector<Box> boxes;
        // Expected enclosed volume, e.g. a 4-cube with a 2-cube cavity holds 64 - 8 = 56.
        double volume;
        std::size_t volumes;  // gmsh volumes of the target
    };
    // In the nested case the 4-cube cavity spans 1..5 inside the 6-cube and the 2-box spans 2..4
    // inside the cavity, giving 216 - 64 + 8 = 160 in two volumes; the two cavities of the last
    // case span 1..3 and 3.5..5.5, apart from each other.
    const Case cases[] = {
        {"box with a box cavity", {{4, {0, 0, 0}, false}, {2, {1, 1, 1}, true}}, 64.0 - 8.0, 1},
        {"two boxes side by side", {{2, {0, 0, 0}, false}, {2, {4, 0, 0}, false}}, 16.0, 2},
        {"box inside the cavity of a box",
         {{6, {0, 0, 0}, false}, {4, {1, 1, 1}, true}, {2, {2, 2, 2}, false}},
         216.0 - 64.0 + 8.0,
         2},
        {"box with two box cavities",
         {{6, {0, 0, 0}, false}, {2, {1, 1, 1}, true}, {2, {3.5, 3.5, 3.5}, true}},
         216.0 - 16.0,
         1},
    };
    // Component IDs run on across cases, stepping 10 per box, because every case places into the
    // same master.
    int component = 1;
    // Each case is shifted a further 20 in x; the largest box is 6 wide, so the cases never touch,
    // while `ids` holds only the current case's triangles.
    double x = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unordered_set<int> ids;
        for (const Box& b : c.boxes) {
            const auto box = PlaceBox(b.side, b.side, b.side, true, false, component,
                                      {b.offset[0] + x, b.offset[1], b.offset[2]}, b.cavity);
            component += 10;
            ids.insert(box.begin(), box.end());
        }
        x += 20.0;
        Mesh target(true);
        Mesher3D::Generate3DMesh(target, ids,
                                 Mesh3DSettings(0.8, Target3DMeshType::TETRA,
                                                Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION,
                                                MeshElementOrder::FIRST));
        ASSERT_TRUE(target.IsValid()) << target.GetErrorMessage();
        Gmsh::DimTags volumes;
        Gmsh::model::setCurrent(target.GetModelName());
        // Volume entities of dimension 3 only: a cavity stays inside its volume, while a separate
        // or nested solid box becomes a volume of its own.
        Gmsh::model::getEntities(volumes, 3);
        EXPECT_EQ(volumes.size(), c.volumes);

        // The tetrahedra hold the volume, and every boundary triangle is a
        // face of exactly one of them.
        const auto nodes = Nodes(target.GetModelName());
        std::vector<std::size_t> tags, corners;
        // All 4-node tetrahedra of the current target model, over every entity, with their corner
        // tags flat, four per element.
        Gmsh::model::mesh::getElementsByType(4, tags, corners, -1);
        double volume = 0.0;
        std::map<std::set<std::size_t>, int> faces;
        for (std::size_t e = 0; e < tags.size(); ++e) {
            const std::size_t* k = &corners[4 * e];
            std::array<std::array<double, 3>, 4> p;
            for (int i = 0; i < 4; ++i) p[i] = nodes.at(k[i]);
            // Edge vectors from the first corner; the absolute value of their determinant over 6
            // is the tetrahedron's volume whatever its orientation, e.g. corners (0,0,0), (1,0,0),
            // (0,1,0), (0,0,1) give the identity and 1/6.
            double d[3][3];
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) d[i][j] = p[i + 1][j] - p[0][j];
            }
            volume += std::abs(d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) -
                               d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                               d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0])) / 6.0;
            // Each tetrahedron adds its four faces as unordered sets of node tags; a face counted
            // once lies on the boundary of the meshed region, twice between two tetrahedra.
            for (int skip = 0; skip < 4; ++skip) {
                std::set<std::size_t> face;
                for (int i = 0; i < 4; ++i) {
                    if (i != skip) face.insert(k[i]);
                }
                ++faces[face];
            }
        }
        // The tolerance is relative to the expected volume, e.g. 1.6e-7 for 160.
        EXPECT_NEAR(volume, c.volume, 1e-9 * c.volume);
        std::vector<std::size_t> triangles, triangleNodes;
        Gmsh::model::mesh::getElementsByType(2, triangles, triangleNodes, -1);
        // The target's triangles must be exactly the given boundary, with none added by the fill.
        ASSERT_EQ(triangles.size(), ids.size());
        std::size_t once = 0;
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            // The triangle's nodes, put into a set, look up the face regardless of node order; a
            // triangle counts only if it bounds exactly one tetrahedron, which holds for cavity
            // skins since the void is left unmeshed.
            const auto it = faces.find({triangleNodes[3 * t], triangleNodes[3 * t + 1], triangleNodes[3 * t + 2]});
            once += it != faces.end() && it->second == 1;
        }
        EXPECT_EQ(once, triangles.size());
    }
}

TEST_F(Mesher3DTest, ShellsOnOneAnotherAreRefusedBeforeGmshRuns)
{
    // A box and a copy of it on nodes of its own: every edge is shared by
    // two triangles, but the two shells lie on one another.
    std::unordered_set<int> ids = PlaceBox(2, 2, 2, true, false, 1);
    // Component 10 lies at the same place as component 1, so the two closed shells coincide
    // element for element.
    const std::unordered_set<int> copy = PlaceBox(2, 2, 2, true, false, 10);
    ids.insert(copy.begin(), copy.end());
    LogCapture log;
    Mesh target(true);
    Mesher3D::Generate3DMesh(target, ids, TetraSettings());
    EXPECT_FALSE(target.IsValid());
    const std::string& message = target.GetErrorMessage();
    // rfind at position 0 tests that the message starts with the text; the element IDs named after
    // it are not checked.
    EXPECT_EQ(message.rfind("Two shells of the boundary lie on one another (the shells of elements ", 0), 0u)
        << message;
    EXPECT_NE(message.find("): every element of the first lies on the second; a 3D fill needs shells that may "
                           "touch but neither cross nor overlap."),
              std::string::npos)
        << message;
    EXPECT_TRUE(log.Has("Generate3DMesh refused the boundary: " + message));
    EXPECT_FALSE(log.Has("Attempting 3D mesh generation"));
    // The refusal comes before any element reaches the target model.
    EXPECT_EQ(CountModelElements(target.GetModelName()), 0u);
}

TEST_F(Mesher3DTest, FillMadeInTheChildIsTheFillThisProcessWouldMake)
{
    // gmsh meshes the same boundary here, on a model of its own, as the
    // mesher does; the target must hold exactly that mesh.
    int component = 1;
    // Both orders fill a 3 x 2 x 2 box at size 0.7; the x offset of 10 times the component ID (10,
    // then 110) keeps the two boxes apart.
    for (MeshElementOrder order : {MeshElementOrder::FIRST, MeshElementOrder::SECOND}) {
        SCOPED_TRACE(static_cast<int>(order));
        const std::unordered_set<int> ids = PlaceBox(3, 2, 2, true, false, component, {10.0 * component, 0, 0});
        component += 10;
        Mesh target(true);
        Mesher3D::Generate3DMesh(target, ids,
                                 Mesh3DSettings(0.7, Target3DMeshType::TETRA,
                                                Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION, order));
        ASSERT_TRUE(target.IsValid()) << target.GetErrorMessage();
        // Captured before the reference model is built, since building it switches gmsh's current
        // model.
        const Content filled = ModelContent(target.GetModelName());

        std::vector<int> types;
        std::vector<std::vector<std::size_t>> tags, nodes;
        std::map<std::size_t, std::array<double, 3>> used;
        const auto masterNodes = Nodes(master->GetModelName());
        // Rebuilds the boundary from the master model itself: from each element block only the
        // elements whose tags are among the boundary IDs are kept.
        for (const auto& [entity, mesh] : ModelContent(master->GetModelName())) {
            const auto& [entityNodes, entityTypes, entityTags, entityElementNodes] = mesh;
            for (std::size_t t = 0; t < entityTypes.size(); ++t) {
                // Nodes per element of the block, e.g. 3 for triangles, used to slice the flat
                // node list of element e.
                const std::size_t per = entityElementNodes[t].size() / entityTags[t].size();
                std::vector<std::size_t> keptTags, keptNodes;
                for (std::size_t e = 0; e < entityTags[t].size(); ++e) {
                    if (ids.count(static_cast<int>(entityTags[t][e])) == 0) continue;
                    keptTags.push_back(entityTags[t][e]);
                    keptNodes.insert(keptNodes.end(), entityElementNodes[t].begin() + e * per,
                                     entityElementNodes[t].begin() + (e + 1) * per);
                }
                if (keptTags.empty()) continue;
                // Only nodes of kept elements go into the reference model, each with the master's
                // coordinates.
                for (std::size_t n : keptNodes) used[n] = masterNodes.at(n);
                types.push_back(entityTypes[t]);
                tags.push_back(keptTags);
                nodes.push_back(keptNodes);
            }
        }
        std::vector<std::size_t> nodeTags;
        std::vector<double> coords;
        // The map is ordered by tag, so the nodes are added in ascending tag order.
        for (const auto& [tag, xyz] : used) {
            nodeTags.push_back(tag);
            coords.insert(coords.end(), xyz.begin(), xyz.end());
        }
        Gmsh::model::add("reference");
        Gmsh::model::setCurrent("reference");
        // A discrete surface carries the boundary nodes; the volume is built in the geo kernel
        // from a loop of that surface and brought into the model by synchronize before the
        // triangles are added.
        const int surface = Gmsh::model::addDiscreteEntity(2);
        Gmsh::model::mesh::addNodes(2, surface, nodeTags, coords);
        Gmsh::model::geo::addVolume({Gmsh::model::geo::addSurfaceLoop({surface})});
        Gmsh::model::geo::synchronize();
        Gmsh::model::mesh::addElements(2, surface, types, tags, nodes);
        // The options the fill left are those it meshed with.
        Gmsh::model::mesh::generate(3);
        const Content reference = ModelContent("reference");
        // Removes the reference model, the current one, after its content has been copied out.
        Gmsh::model::remove();

        // The filled target holds the surface entity first, since (2, tag) sorts before the
        // volume's (3, tag), and must use the same surface tag as the reference.
        ASSERT_EQ(filled.size(), 2u);
        EXPECT_EQ(filled.begin()->first, std::make_pair(2, surface));
        for (const auto& [entity, mesh] : reference) {
            SCOPED_TRACE(entity.first);
            ASSERT_EQ(filled.count(entity), 1u);
            // Tuple equality compares node maps, element types, tags and node lists exactly, so
            // the fill must match the reference in numbering as well as in shape.
            EXPECT_TRUE(filled.at(entity) == mesh);
        }
        // The last entity is the volume; its list of element tag blocks must not be empty.
        EXPECT_GT(std::get<2>(filled.rbegin()->second).size(), 0u);
    }
}

TEST_F(Mesher3DTest, OverlappingFacetsStopAfterTheFirstAttempt)
{
    // Two triangles over the same three nodes, facing apart: every edge is
    // shared by exactly two elements, but the facets lie on one another.
    Mesh pillow = MakeStandalone({1, 2, 3}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {{2, 2, {1, 2}, {1, 2, 3, 1, 3, 2}}});
    ComponentMesh component(1, 2, 3, 4, 5);
    master->ExtendComponentMesh(component, pillow, Models(), false);
    const auto& placed = master->GetComponentMesh(1)->GetElementsByDimension(ElementDimension::TWO)->ElementIds();
    const std::unordered_set<int> ids(placed.begin(), placed.end());
    ASSERT_EQ(ids.size(), 2u);
    LogCapture log;
    Mesh target(true);
    Mesher3D::Generate3DMesh(target, ids, TetraSettings());
    EXPECT_FALSE(target.IsValid());
    // The error carries gmsh's last error, which must name the overlap.
    EXPECT_NE(target.GetErrorMessage().find("Last error: "), std::string::npos);
    EXPECT_NE(target.GetErrorMessage().find("overlapping"), std::string::npos) << target.GetErrorMessage();
    EXPECT_TRUE(log.Has("Delaunay algorithm failed: "));
    EXPECT_TRUE(log.Has("Overlapping facets detected - skipping further 3D attempts."));
    // An overlap ends the run after the first algorithm with no retry, and the one session reset
    // that follows leaves the target without a model.
    EXPECT_FALSE(log.Has("Retrying with"));
    EXPECT_EQ(log.Count("Performing full GMSH session reset"), 1u);
    EXPECT_FALSE(ModelExists(target.GetModelName()));
}

TEST_F(Mesher3DTest, TargetWithoutModelIsAnUnexpectedError)
{
    const std::unordered_set<int> ids = PlaceBox(1, 1, 1, true);
    LogCapture log;
    // A mesh whose model is gone, as after a session restart.
    Mesh target(true);
    // The target's model is removed before the call, so the mesher meets a target whose model is
    // missing.
    MeshEngineWrapper::getInstance().RemoveMesh(target);
    Mesher3D::Generate3DMesh(target, ids, TetraSettings());
    EXPECT_FALSE(target.IsValid());
    // Such failures go to the generic error path: the message starts with the unexpected-error
    // prefix.
    EXPECT_EQ(target.GetErrorMessage().rfind("Unexpected error during 3D mesh generation: ", 0), 0u);
    EXPECT_TRUE(log.Has("Unexpected error in 3D mesh generation: "));
}

TEST_F(Mesher3DTest, SizeThatIsNoPositiveNumberOrTooFineIsRefused)
{
    // A 1 x 1 x 1 box, so the enclosed volume quoted in the last case is at most 1.
    const std::unordered_set<int> ids = PlaceBox(1, 1, 1, true);
    // NaN, zero and negative sizes are reported with the value they got; a size that is positive
    // but tiny is refused with an element-count estimate.
    const std::pair<double, const char*> cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "got nan"},
        {0.0, "got 0"},
        {-1.0, "got -1"},
        {1e-12, "the element size 1e-12 would make about 8.49e+36 elements (enclosed volume at most 1)"},
    };
    for (const auto& [size, text] : cases) {
        SCOPED_TRACE(text);
        Mesh target(true);
        // These sizes are refused by throwing std::invalid_argument; returning without a throw
        // counts as a failure.
        try {
            Mesher3D::Generate3DMesh(target, ids,
                                     Mesh3DSettings(size, Target3DMeshType::TETRA,
                                                    Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION,
                                                    MeshElementOrder::FIRST));
            ADD_FAILURE() << "not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
        // Unlike a refused boundary, a refused size leaves the target valid and its model empty.
        EXPECT_TRUE(target.IsValid());
        EXPECT_EQ(CountModelElements(target.GetModelName()), 0u);
    }
}

}  // namespace
}  // namespace Vorn::Testing
