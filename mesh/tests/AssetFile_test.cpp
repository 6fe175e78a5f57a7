/*
 * Checks the text files that a component mesh and the node repository write by reading each file
 * back whole and comparing it exactly, so any change to number formatting or section layout shows
 * up here. The fixture supplies master and the export directory.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "mesh/tests/MeshTestSupport.h"

using namespace Vorn;
using namespace Vorn::Testing;

namespace {
// A file that cannot be opened reads as an empty string, so a missing file fails the comparison
// instead of throwing.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}
}  // namespace

TEST_F(MasterMeshTest, ComponentAssetFileListsTheElementsByDimension)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    component.SetFileName("part");
    Mesh two = MakeTwoTriangles();
    master->ExtendComponentMesh(component, two, Models(), false);
    // The exact expected text below includes this ID.
    component.GetElementsByDimension(ElementDimension::TWO)->AddElementID(999);  // unknown to the model
    ASSERT_TRUE(component.WriteMeshAssetFile());
    EXPECT_EQ(ReadAll(directory + "/part.mshp"),
              "$m2D\n4\n$Elements\n1 3 1 999\n2 -1 2 2\n1 1 2 3\n2 3 2 4\n$EndElements\n");

    // An empty component keeps what the file holds.
    ComponentMesh empty(7, 8, 9, 10, 11);
    empty.SetFileName("part");
    EXPECT_TRUE(empty.IsComponentMeshEmpty());
    EXPECT_TRUE(empty.WriteMeshAssetFile());
    EXPECT_NE(ReadAll(directory + "/part.mshp").find("$m2D"), std::string::npos);

    // Names cannot lead out of the export directory.
    component.SetFileName("../escape");
    ASSERT_TRUE(component.WriteMeshAssetFile());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(directory).parent_path() / "escape.mshp"));
    // The separator in the name becomes an underscore, so the file stays inside the export
    // directory.
    EXPECT_TRUE(std::filesystem::exists(directory + "/.._escape.mshp"));

    // A failure inside the writer is a failure of the call.
    MeshFactory::SetExportDirectory(directory + "/missing/sub");
    EXPECT_FALSE(component.WriteMeshAssetFile());
}

TEST_F(MasterMeshTest, ComponentLookupsAndCopies)
{
    ComponentMesh component(1, 2, 3, 4, 5);
    EXPECT_EQ(component.GetElementsByReferenceId(4), component.GetElementsByDimension(ElementDimension::TWO));
    EXPECT_EQ(component.GetElementsByReferenceId(1), nullptr);
    // An int outside the enum's named values gives nullptr rather than failing.
    EXPECT_EQ(component.GetElementsByDimension(static_cast<ElementDimension>(7)), nullptr);
    ComponentMesh defaults;
    EXPECT_EQ(defaults.GetElementsByDimension(ElementDimension::ZERO)->GetComponentId(), -2);
    EXPECT_EQ(defaults.GetFileName(), "temporaryComponentMesh");
    component.SetFileName("named");
    ComponentMesh copy(component);
    EXPECT_EQ(copy.GetFileName(), "named");
    // The copy keeps the file name and, like the original, holds no elements.
    EXPECT_EQ(copy.GetElementStorage().Size(), 0u);
}

TEST_F(MasterMeshTest, NodeRepositoryFileListsActiveNodes)
{
    std::vector<XYZ> positions{XYZ(), XYZ(), XYZ(), XYZ(0.5, 1e-5, 1234567), XYZ(), XYZ(), XYZ(7, 7, 7)};
    master->AddNodes(positions, false);  // nodes 1..7
    NodeRepository* repository = master->GetNodeRepositoryPtr();
    repository->Clear();
    // After Clear, nodes 4 and 7 become active and 42 goes only among the removed nodes, so the
    // file lists just 4 and 7.
    repository->ModifyNodeIds({4, 7}, {});
    repository->ModifyNodeIds({}, {42});
    EXPECT_TRUE(repository->GetRemovedNodes()->HasNodeID(42));
    EXPECT_FALSE(repository->GetActiveNodes()->HasNodeID(42));
    repository->WriteOutAssetFile();
    // Coordinates use the stream's default six significant digits: 1234567 is written as
    // 1.23457e+06 and 1e-5 as 1e-05.
    EXPECT_EQ(ReadAll(directory + "/AllActiveNodes.mshp"),
              "$Nodes\n1 2 4 7\n2 0 1 2\n4\n7\n0.5 1e-05 1.23457e+06\n7 7 7\n$EndNodes");
    EXPECT_EQ(repository->GetLastWrittenMaxTag(), 7);

    repository->Clear();
    repository->WriteOutAssetFile();
    // An empty repository still writes the header and end marker, with zero counts.
    EXPECT_EQ(ReadAll(directory + "/AllActiveNodes.mshp"), "$Nodes\n1 0 0 0\n2 0 1 0\n$EndNodes");
}
