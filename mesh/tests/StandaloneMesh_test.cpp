/*
 * These tests cover the Gmsh-backed mesh layer through the MeshEngineWrapper singleton: how model
 * names are generated, how models are activated and removed, a write-and-reload round trip in MSH
 * format, border and wire extraction on two triangles, a session reset that keeps the master mesh,
 * and the rule that a model lives as long as some Mesh names it. All tests share one process-wide
 * Gmsh session, so each one either removes the models and scratch directories it made or checks
 * the model count against what was there before.
 */
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <fstream>
#include <set>

#include "core/Diagnostics/LumarcException.h"
#include "core/IOTools/FileTools.h"
#include "geomkit/GEOM_Object.h"
#include "mesh/tests/MeshTestSupport.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {
// Border edges are compared as a set, so the order the mesh returns them in does not matter.
// Duplicate pairs would collapse into one.
std::set<std::pair<int, int>> AsSet(const std::vector<std::pair<int, int>>& pairs)
{
    return std::set<std::pair<int, int>>(pairs.begin(), pairs.end());
}
}  // namespace

TEST(MeshSession, ModelNamesActivationAndRemoval)
{
    const std::string first = MeshEngineWrapper::GenerateMeshModelName();
    const std::string second = MeshEngineWrapper::GenerateMeshModelName();
    // An rfind at position 0 is a prefix test: the name must start with "tmpmesh_".
    EXPECT_EQ(first.rfind("tmpmesh_", 0), 0u);
    // "tmpmesh_" is 8 characters, so substr(8) is the numeric suffix. Consecutive calls must count
    // up by one, for example tmpmesh_4 and then tmpmesh_5.
    EXPECT_EQ(std::stoi(second.substr(8)), std::stoi(first.substr(8)) + 1);

    MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
    Mesh mesh(true);
    EXPECT_TRUE(wrapper.DoesMeshExist(mesh));
    EXPECT_TRUE(wrapper.ActivateMesh(mesh));
    EXPECT_TRUE(wrapper.IsMeshActive(mesh));
    std::string fileName;
    // Once the mesh is activated, Gmsh's current model file name must equal the mesh's model name.
    Gmsh::model::getFileName(fileName);
    EXPECT_EQ(fileName, mesh.GetModelName());
    EXPECT_TRUE(wrapper.RemoveMesh(mesh));
    EXPECT_FALSE(wrapper.DoesMeshExist(mesh));
    // Removing the same mesh a second time reports false instead of failing.
    EXPECT_FALSE(wrapper.RemoveMesh(mesh));

    // A Mesh built from a string is invalid, keeps the string as its error, and has no model.
    Mesh failed("x");
    EXPECT_FALSE(failed.IsValid());
    EXPECT_EQ(failed.GetErrorMessage(), "x");
    EXPECT_TRUE(failed.GetModelName().empty());
    Mesh plain(false);
    EXPECT_TRUE(plain.IsValid());
    EXPECT_EQ(plain.GetMeshAdditionElementFilter(), -1);
    // Setting an empty error message leaves the mesh valid.
    plain.SetErrorMessage("");
    EXPECT_TRUE(plain.IsValid());

    // The working directory is the directory one level above the export path.
    EXPECT_EQ(wrapper.GetWorkingDirectory(), FileTools::GetDirectoryAbove(wrapper.GetMeshExportPath()));
}

TEST(MeshSession, GmshFailuresBecomeRuntimeErrorsWithGmshText)
{
    MeshEngineWrapper::getInstance();
    try {
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        std::vector<double> coord, parametric;
        // Node tag 987654321 is unknown, so Gmsh fails. The wrapper must raise std::runtime_error
        // and keep Gmsh's text, which names the tag.
        Gmsh::model::mesh::getNode(987654321, coord, parametric);
        FAIL() << "gmsh accepted an unknown node";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("987654321"), std::string::npos) << e.what();
    }
    // Unknown options are skipped, not thrown.
    EXPECT_NO_THROW(Gmsh::option::setNumber("Mesh.NoSuchOptionInThisGmsh", 1));
}

TEST(StandaloneMesh, WriteAndLoadKeepIdsTypesAndNodes)
{
    const std::string directory = MakeScratchDirectory("standalone");
    // There are 5 node ids with 3 coordinates each (15 values). The blocks list 2, 1 and 1 element
    // ids, and their node lists hold 6, 4 and 2 ids, that is 3, 4 and 2 nodes per element: four
    // elements in all.
    Mesh mesh = MakeStandalone({10, 20, 30, 40, 50}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0},
                               {{2, 2, {7, 9}, {10, 20, 30, 30, 20, 40}},
                                {2, 3, {11}, {20, 50, 40, 40}},
                                {1, 1, {12}, {10, 50}}});
    mesh.SetFileName("roundtrip");
    const std::string path = mesh.WriteMesh(directory, MeshFileFormat::MSH);
    EXPECT_EQ(path, directory + "/roundtrip.msh");
    // An enum value with no matching format throws instead of writing anything.
    EXPECT_THROW(mesh.WriteMesh(directory, static_cast<MeshFileFormat>(5)), LumarcException);
    // An empty directory gives an empty path and no exception.
    EXPECT_TRUE(mesh.WriteMesh("", MeshFileFormat::MSH).empty());

    Mesh loaded(true);
    loaded.SetFileName("roundtrip");
    // The loaded mesh takes its model name from the file name it was set to before loading.
    ASSERT_TRUE(loaded.LoadMesh(directory, MeshFileFormat::MSH));
    EXPECT_EQ(loaded.GetModelName(), "roundtrip");
    EXPECT_EQ(loaded.GetSourceMeshPath(), path);
    EXPECT_EQ(loaded.GetSourceMeshFormat(), MeshFileFormat::MSH);

    std::vector<Element> original = mesh.GetAllElements();
    std::vector<Element> reread = loaded.GetAllElements();
    ASSERT_EQ(original.size(), 4u);
    ASSERT_EQ(reread.size(), original.size());
    // The two meshes may list elements in different orders, so both lists are sorted by id before
    // they are compared field by field.
    auto byId = [](std::vector<Element> v) {
        std::sort(v.begin(), v.end(), [](const Element& a, const Element& b) { return a.ElementId < b.ElementId; });
        return v;
    };
    original = byId(original);
    reread = byId(reread);
    for (std::size_t i = 0; i < original.size(); ++i) {
        EXPECT_EQ(reread[i].ElementId, original[i].ElementId);
        EXPECT_EQ(reread[i].ElementShape, original[i].ElementShape);
        EXPECT_EQ(reread[i].NodeIDs, original[i].NodeIDs);
    }
    for (int node : {10, 20, 30, 40, 50}) {
        Node a = mesh.GetNodeDefinition(node);
        Node b = loaded.GetNodeDefinition(node);
        EXPECT_TRUE(b.valid);
        EXPECT_EQ(b.Position, a.Position);
    }
    // An unknown node id gives a Node marked invalid, with id 0.
    Node missing = loaded.GetNodeDefinition(999);
    EXPECT_FALSE(missing.valid);
    EXPECT_EQ(missing.NodeId, 0u);

    // A name cannot lead the file out of its directory.
    mesh.SetFileName("../escape");
    // The slash in the name becomes an underscore, so the file stays inside the directory.
    EXPECT_EQ(mesh.WriteMesh(directory, MeshFileFormat::MSH), directory + "/.._escape.msh");
    EXPECT_TRUE(std::filesystem::exists(directory + "/.._escape.msh"));

    Mesh absent(false);
    absent.SetFileName("does_not_exist");
    // A missing file throws rather than returning false.
    EXPECT_THROW(absent.LoadMesh(directory, MeshFileFormat::MSH), LumarcException);
    MeshEngineWrapper::getInstance().RemoveMesh(mesh);
    MeshEngineWrapper::getInstance().RemoveMesh(loaded);
    std::filesystem::remove_all(directory);
}

TEST(StandaloneMesh, BorderAndBoundingWiresOfTwoTriangles)
{
    Mesh mesh = MakeTwoTriangles();
    // Before the elements are read, nothing is known of them.
    EXPECT_TRUE(mesh.GetElementSelectionBorder({1, 2}).empty());
    mesh.GetAllElements();
    const auto border = mesh.GetElementSelectionBorder({1, 2});
    // The four edges close one loop, 1-2-4-3-1.
    EXPECT_EQ(AsSet(border), (std::set<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 4}, {3, 4}}));
    // With an empty selection, the boundary nodes of the whole mesh are returned.
    std::vector<int> boundary = mesh.GetBoundaryNodeIDs({});
    std::sort(boundary.begin(), boundary.end());
    EXPECT_EQ(boundary, (std::vector<int>{1, 2, 3, 4}));

    const auto chains = mesh.ChainBorderEdges(border);
    ASSERT_EQ(chains.size(), 1u);
    // Four edges chained into one closed loop give 5 entries, because the first node repeats at
    // the end.
    EXPECT_EQ(chains[0].size(), 5u);
    EXPECT_EQ(chains[0].front(), chains[0].back());

    const auto wires = mesh.GenerateBoundingWiresForElements({1, 2});
    ASSERT_EQ(wires.size(), 1u);
    ASSERT_FALSE(wires[0].IsNull());
    const TopoDS_Shape shape = wires[0]->GetValue();
    ASSERT_EQ(shape.ShapeType(), TopAbs_WIRE);
    int edges = 0;
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next()) ++edges;
    // The wire gets one edge per border edge.
    EXPECT_EQ(edges, 4);
    EXPECT_TRUE(BRep_Tool::IsClosed(TopoDS::Wire(shape)));
    MeshEngineWrapper::getInstance().RemoveMesh(mesh);
}

TEST(MeshSession, ResetKeepsTheMasterModelAndNeverTouchesTheSavedFile)
{
    // The master is deleted first so that the one created below uses this test's export directory.
    MasterMesh::deleteInstance();
    const std::string directory = MakeScratchDirectory("reset");
    MeshFactory::SetExportDirectory(directory);
    {
        // This file is already in the directory, and the reset must leave its text unchanged.
        std::ofstream saved(directory + "/DefaultMasterMesh.msh");
        saved << "saved model";
    }
    MasterMesh& master = MasterMesh::getInstance();
    ComponentMesh component(1, 2, 3, 4, 5);
    Mesh grid = MakeTriangleGrid(2);
    // A grid of size 2 gives the 8 elements counted after the reset.
    master.ExtendComponentMesh(component, grid, {}, false);
    Mesh other(true);
    // The reset drops every other model (here "other") and rebuilds the master's, which stays
    // active with all its elements.
    MeshEngineWrapper::getInstance().ResetGmshSession();

    EXPECT_FALSE(MeshEngineWrapper::getInstance().DoesMeshExist(other));
    EXPECT_TRUE(MeshEngineWrapper::getInstance().IsMeshActive(master));
    EXPECT_EQ(CountModelElements("DefaultMasterMesh"), 8u);
    std::ifstream saved(directory + "/DefaultMasterMesh.msh");
    std::string content;
    std::getline(saved, content);
    EXPECT_EQ(content, "saved model");
    // Only the saved file is left in the directory: the backup is gone.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // the saved file and AllActiveNodes.mshp

    // The master keeps working after the restart.
    std::unordered_set<int> orphans;
    // Deleting element 1 must still work on the rebuilt model: 8 elements become 7.
    EXPECT_TRUE(master.DeleteElements({1}, orphans, true));
    EXPECT_EQ(CountModelElements("DefaultMasterMesh"), 7u);
    MasterMesh::deleteInstance();
    // The directory is set back to empty so that later tests do not export into a removed folder.
    MeshFactory::SetExportDirectory("");
    std::filesystem::remove_all(directory);
}

namespace {
std::size_t ModelCount()
{
    std::vector<std::string> names;
    Gmsh::model::list(names);
    return names.size();
}

bool HasModel(const std::string& name)
{
    std::vector<std::string> names;
    Gmsh::model::list(names);
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

TEST(StandaloneMesh, TheLastMeshNamingAModelRemovesItButNeverTheMasters)
{
    MasterMesh& master = MasterMesh::getInstance();
    MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
    const std::string masterName = master.GetModelName();
    // Every later count is checked against this baseline, which includes the master's model.
    const std::size_t before = ModelCount();
    std::string name;
    {
        Mesh mesh = MakeTwoTriangles();
        name = mesh.GetModelName();
        EXPECT_EQ(ModelCount(), before + 1);
        // A copy names the same model, and that model stays until the last Mesh naming it is
        // destroyed.
        Mesh copy(mesh);
        {
            Mesh moved(std::move(mesh));
            Mesh assigned(false);
            assigned = copy;
            EXPECT_EQ(assigned.GetModelName(), name);
        }
        EXPECT_TRUE(HasModel(name)) << "a copy still names the model";
        EXPECT_EQ(copy.GetAllElements().size(), 2u);

        // Removing another mesh's model leaves the current model current.
        {
            Mesh other(true);
            // When "other" goes out of scope its model is removed, yet the master, active at that
            // moment, must stay current.
            wrapper.ActivateMasterMesh();
        }
        std::string current;
        Gmsh::model::getCurrent(current);
        EXPECT_EQ(current, masterName);
    }
    // Once mesh, copy and the other names are gone, the model is removed.
    EXPECT_FALSE(HasModel(name));
    EXPECT_EQ(ModelCount(), before);

    // Reassigning lets the old model go; clearing hands the new one on.
    Mesh reused(true);
    const std::string old = reused.GetModelName();
    // Assigning drops the old model, because "reused" was the only Mesh naming it.
    reused = Mesh(true);
    EXPECT_FALSE(HasModel(old));
    const std::string beforeClear = reused.GetModelName();
    // ClearMesh removes the current model and gives the mesh a fresh one, so the count stays at
    // the baseline plus one.
    reused.ClearMesh();
    EXPECT_FALSE(HasModel(beforeClear));
    EXPECT_TRUE(HasModel(reused.GetModelName()));
    EXPECT_EQ(ModelCount(), before + 1);

    // A model removed explicitly is not looked for again.
    {
        Mesh removed(true);
        EXPECT_TRUE(wrapper.RemoveMesh(removed));
    }
    // Each loop's model is removed at the end of its iteration, so 50 rounds leave the count
    // unchanged.
    for (int i = 0; i < 50; ++i) {
        Mesh loop = MakeTwoTriangles();
        EXPECT_EQ(loop.GetAllElements().size(), 2u);
    }
    EXPECT_EQ(ModelCount(), before + 1);

    // Neither a plain copy of the master's Mesh part nor a mesh without a
    // model removes the master's model.
    { Mesh view(static_cast<const Mesh&>(master)); }
    { Mesh plain(false); }
    EXPECT_TRUE(HasModel(masterName));
    std::vector<XYZ> positions{XYZ(1, 2, 3)};
    // The master's model still accepts nodes after these copies are destroyed.
    EXPECT_EQ(master.AddNodes(positions, false).size(), 1u);
}
