// The 3D mesher: filling closed surface meshes of the master mesh, and what
// a failure leaves behind.
#include <array>
#include <limits>
#include <set>
#include <unordered_set>

#include "mesh/Operations/Mesher3D.h"
#include "mesh/tests/MeshTestSupport.h"

namespace Vorn::Testing {
namespace {

class Mesher3DTest : public MasterMeshTest {
protected:
    // Places the box surface in the master mesh as component 1 and returns
    // the master's IDs of its triangles.
    std::unordered_set<int> PlaceBox(int nx, int ny, int nz, bool withTop, bool duplicateFirstTriangle = false)
    {
        BoxSurface box = MakeBoxSurface(nx, ny, nz, withTop);
        if (duplicateFirstTriangle) {
            box.triangleTags.push_back(box.triangleTags.size() + 1);
            box.triangleNodes.insert(box.triangleNodes.end(), {box.triangleNodes[0], box.triangleNodes[1],
                                                               box.triangleNodes[2]});
        }
        Mesh surface = MakeStandalone(box.nodeTags, box.coordinates,
                                      {{2, 2, box.triangleTags, box.triangleNodes}});
        ComponentMesh component(1, 2, 3, 4, 5);
        master->ExtendComponentMesh(component, surface, Models(), false);
        ComponentMesh* stored = master->GetComponentMesh(1);
        EXPECT_NE(stored, nullptr);
        const auto& ids = stored->GetElementsByDimension(ElementDimension::TWO)->ElementIds();
        EXPECT_EQ(ids.size(), box.triangleTags.size());
        return std::unordered_set<int>(ids.begin(), ids.end());
    }

    // Node tag -> coordinates of the named model.
    static std::map<std::size_t, std::array<double, 3>> Nodes(const std::string& model, int dim = -1, int tag = -1)
    {
        Gmsh::model::setCurrent(model);
        std::vector<std::size_t> tags;
        std::vector<double> coords, p;
        Gmsh::model::mesh::getNodes(tags, coords, p, dim, tag, true, false);
        std::map<std::size_t, std::array<double, 3>> nodes;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            nodes[tags[i]] = {coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]};
        }
        return nodes;
    }

    static std::string CurrentModel()
    {
        std::string name;
        Gmsh::model::getCurrent(name);
        return name;
    }
};

TEST_F(Mesher3DTest, ClosedBoxFillsWithTetrahedraOnTheMastersNodes)
{
    const std::unordered_set<int> ids = PlaceBox(4, 3, 2, true);
    const auto masterNodes = Nodes(master->GetModelName());
    const auto masterElementsBefore = ElementTypeCounts(master->GetModelName());

    LogCapture log;
    Mesh target(true);
    Mesher3D::Generate3DMesh(target, ids,
                             Mesh3DSettings(1.0, Target3DMeshType::TETRA,
                                            Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION, MeshElementOrder::FIRST));
    ASSERT_TRUE(target.IsValid()) << target.GetErrorMessage();
    EXPECT_EQ(target.GetMeshAdditionElementFilter(), 3);
    EXPECT_EQ(CurrentModel(), target.GetModelName());

    const auto volume = ElementTypeCounts(target.GetModelName(), 3);
    ASSERT_EQ(volume.size(), 1u);
    ASSERT_EQ(volume.count(4), 1u);
    // A 4 x 3 x 2 box takes at least 24 * 5 tetrahedra of unit size.
    EXPECT_GE(volume.at(4), 120u);

    // Every node on the box's surface is a master node, under its ID and at
    // its place; the boundary triangles keep their IDs.
    const auto targetNodes = Nodes(target.GetModelName());
    std::size_t onSurface = 0;
    for (const auto& [tag, xyz] : targetNodes) {
        const bool boundary = xyz[0] == 0 || xyz[0] == 4 || xyz[1] == 0 || xyz[1] == 3 || xyz[2] == 0 || xyz[2] == 2;
        if (!boundary) continue;
        ++onSurface;
        auto it = masterNodes.find(tag);
        ASSERT_NE(it, masterNodes.end()) << "node " << tag;
        EXPECT_EQ(it->second, xyz);
    }
    EXPECT_EQ(onSurface, masterNodes.size());
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags, nodes;
    Gmsh::model::setCurrent(target.GetModelName());
    Gmsh::model::mesh::getElements(types, tags, nodes, 2, -1);
    std::set<int> surfaceIds;
    for (const auto& t : tags) surfaceIds.insert(t.begin(), t.end());
    EXPECT_EQ(surfaceIds, std::set<int>(ids.begin(), ids.end()));

    // The master mesh is untouched.
    EXPECT_EQ(ElementTypeCounts(master->GetModelName()), masterElementsBefore);
    EXPECT_TRUE(log.Has("Generate3DMesh starting | boundaryElements=" + std::to_string(ids.size()) +
                        " elementSize=1.000000 targetType=0 algorithm=0 elementOrder=0"));
    EXPECT_TRUE(log.Has("3D mesh generated successfully with Delaunay algorithm."));
    EXPECT_TRUE(log.Has("3D mesh generated: " + std::to_string(volume.at(4)) + " 3D elements."));
}

TEST_F(Mesher3DTest, SecondOrderGivesTenNodeTetrahedra)
{
    const std::unordered_set<int> ids = PlaceBox(2, 2, 2, true);
    Mesh target(true);
    Mesher3D::Generate3DMesh(target, ids,
                             Mesh3DSettings(1.0, Target3DMeshType::TETRA,
                                            Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION, MeshElementOrder::SECOND));
    ASSERT_TRUE(target.IsValid()) << target.GetErrorMessage();
    const auto volume = ElementTypeCounts(target.GetModelName(), 3);
    EXPECT_EQ(volume.count(4), 0u);
    ASSERT_EQ(volume.count(11), 1u);
    EXPECT_GT(volume.at(11), 0u);
}

TEST_F(Mesher3DTest, OpenBoxFailsAndLeavesTheMasterMeshIntactAndCurrent)
{
    const std::unordered_set<int> ids = PlaceBox(3, 3, 2, false);
    const auto masterNodes = Nodes(master->GetModelName());
    const auto masterElements = ElementTypeCounts(master->GetModelName());

    LogCapture log;
    Mesh target(true);
    Mesher3D::Generate3DMesh(target, ids,
                             Mesh3DSettings(1.0, Target3DMeshType::TETRA,
                                            Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION, MeshElementOrder::FIRST));
    EXPECT_FALSE(target.IsValid());
    const std::string message = target.GetErrorMessage();
    const bool failedAttempts =
        message.rfind("Failed to generate 3D volume mesh after multiple attempts. Last error: ", 0) == 0;
    const bool noElements = message == "3D mesh generation produced no 3D elements. Possible causes: non-manifold "
                                       "geometry, open surfaces, or incompatible boundary mesh quality.";
    EXPECT_TRUE(failedAttempts || noElements) << message;
    EXPECT_EQ(target.GetMeshAdditionElementFilter(), -1);

    EXPECT_FALSE(ModelExists(target.GetModelName()));
    EXPECT_EQ(CurrentModel(), master->GetModelName());
    EXPECT_EQ(Nodes(master->GetModelName()), masterNodes);
    EXPECT_EQ(ElementTypeCounts(master->GetModelName()), masterElements);
    // No attempt ever meshed the master.
    EXPECT_TRUE(ElementTypeCounts(master->GetModelName(), 3).empty());
    if (failedAttempts) {
        EXPECT_TRUE(log.Has("Delaunay algorithm failed: "));
        EXPECT_TRUE(log.Has("Generate3DMesh failed - resetting contaminated global GMSH options."));
        EXPECT_EQ(Gmsh::option::getNumber("Mesh.ToleranceInitialDelaunay"), 1e-12);
        EXPECT_EQ(Gmsh::option::getNumber("Mesh.CharacteristicLengthMax"), 1e22);
    }

    // The session still works: the closed box of another component fills.
    const BoxSurface box = MakeBoxSurface(2, 2, 2, true);
    Mesh surface = MakeStandalone(box.nodeTags, box.coordinates, {{2, 2, box.triangleTags, box.triangleNodes}});
    ComponentMesh second(10, 11, 12, 13, 14);
    master->ExtendComponentMesh(second, surface, Models(), false);
    const auto& closedIds = master->GetComponentMesh(10)->GetElementsByDimension(ElementDimension::TWO)->ElementIds();
    Mesh next(true);
    Mesher3D::Generate3DMesh(next, std::unordered_set<int>(closedIds.begin(), closedIds.end()),
                             Mesh3DSettings(1.0, Target3DMeshType::TETRA,
                                            Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION, MeshElementOrder::FIRST));
    EXPECT_TRUE(next.IsValid()) << next.GetErrorMessage();
}

TEST_F(Mesher3DTest, OverlappingFacetsStopAfterTheFirstAttempt)
{
    const std::unordered_set<int> ids = PlaceBox(2, 2, 2, true, true);
    LogCapture log;
    Mesh target(true);
    Mesher3D::Generate3DMesh(target, ids,
                             Mesh3DSettings(1.0, Target3DMeshType::TETRA,
                                            Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION, MeshElementOrder::FIRST));
    EXPECT_FALSE(target.IsValid());
    EXPECT_NE(target.GetErrorMessage().find("Last error: "), std::string::npos);
    EXPECT_NE(target.GetErrorMessage().find("overlapping"), std::string::npos) << target.GetErrorMessage();
    EXPECT_TRUE(log.Has("Delaunay algorithm failed: "));
    EXPECT_TRUE(log.Has("Overlapping facets detected - skipping further 3D attempts."));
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
    MeshEngineWrapper::getInstance().RemoveMesh(target);
    Mesher3D::Generate3DMesh(target, ids,
                             Mesh3DSettings(1.0, Target3DMeshType::TETRA,
                                            Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION, MeshElementOrder::FIRST));
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(target.GetErrorMessage().rfind("Unexpected error during 3D mesh generation: ", 0), 0u);
    EXPECT_TRUE(log.Has("Unexpected error in 3D mesh generation: "));
}

TEST_F(Mesher3DTest, SizeThatIsNoPositiveNumberOrTooFineIsRefused)
{
    const std::unordered_set<int> ids = PlaceBox(1, 1, 1, true);
    const std::pair<double, const char*> cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "got nan"},
        {0.0, "got 0"},
        {-1.0, "got -1"},
        {1e-12, "the element size 1e-12 would make about 8.49e+36 elements (enclosed volume at most 1)"},
    };
    for (const auto& [size, text] : cases) {
        SCOPED_TRACE(text);
        Mesh target(true);
        try {
            Mesher3D::Generate3DMesh(target, ids,
                                     Mesh3DSettings(size, Target3DMeshType::TETRA,
                                                    Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION,
                                                    MeshElementOrder::FIRST));
            ADD_FAILURE() << "not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
        EXPECT_TRUE(target.IsValid());
        EXPECT_EQ(CountModelElements(target.GetModelName()), 0u);
    }
}

}  // namespace
}  // namespace Vorn::Testing
