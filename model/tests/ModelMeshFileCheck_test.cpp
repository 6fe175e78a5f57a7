// The check of the master mesh file gmsh wrote for a save: gmsh reports no
// failed write and writes on after one, so the save reads the whole file
// back and compares it with the master mesh. Files of healthy meshes pass
// (empty, one component, several components of mixed element types and
// orders, after deletions); a file with a chunk missing in its middle, cut,
// with a changed byte, or of the mesh as it was before an edit does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>

#include "mesh/GmshApi.h"
#include "mesh/tests/MeshTestSupport.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

namespace {

std::string Confirm(const std::string& path) {
    std::string problem;
    return CheckWrittenMeshFile(path, MasterMesh::getInstance(), problem) ? std::string("confirmed") : problem;
}

}  // namespace

TEST(MeshFileCheck, TheFilesOfHealthyMeshesAreConfirmed) {
    const std::string directory = MakeTempDirectory("vorn_mesh_file_check");
    MasterMesh::deleteInstance();
    MasterMesh& master = MasterMesh::getInstance();
    std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"empty", [] {}},
        {"one component",
         [&] {
             ComponentMesh component(1, 2, 3, 4, 5);
             master.ExtendComponentMesh(component, Vorn::Testing::MakeTriangleGrid(6), {}, false);
         }},
        {"a second component of mixed types and orders",
         [&] {
             ComponentMesh component(6, 7, 8, 9, 10);
             master.ExtendComponentMesh(component, Vorn::Testing::MakeMixedMesh(), {}, false);
         }},
        {"after deletions",
         [&] {
             std::unordered_set<int> orphans;
             ASSERT_TRUE(master.DeleteElements({3, 4, 17}, orphans, true));
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.first);
        step.second();
        const std::string written = master.WriteExactMesh(directory);
        EXPECT_EQ(Confirm(written), "confirmed");
    }
    MasterMesh::deleteInstance();
    fs::remove_all(directory);
}

TEST(MeshFileCheck, AFileThatDiffersFromTheMeshIsRefused) {
    const std::string directory = MakeTempDirectory("vorn_mesh_file_check");
    MasterMesh::deleteInstance();
    MasterMesh& master = MasterMesh::getInstance();
    ComponentMesh grid(1, 2, 3, 4, 5);
    master.ExtendComponentMesh(grid, Vorn::Testing::MakeTriangleGrid(40), {}, false);
    ComponentMesh mixed(6, 7, 8, 9, 10);
    master.ExtendComponentMesh(mixed, Vorn::Testing::MakeMixedMesh(), {}, false);
    const std::string whole = ReadFile(master.WriteExactMesh(directory));
    ASSERT_GT(whole.size(), 60000u);
    const std::size_t nodes = whole.find("$Nodes\n") + 7;
    const std::size_t elements = whole.find("$Elements\n") + 10;
    const std::size_t entities = whole.find("$Entities\n") + 10;
    const std::size_t size = whole.size();
    ASSERT_LT(nodes, elements);

    auto without = [&](std::size_t at, std::size_t length) { return whole.substr(0, at) + whole.substr(at + length); };
    auto changed = [&](std::size_t at) {
        std::string bytes = whole;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    const std::pair<const char*, std::string> cases[] = {
        // What a write refused for an instant leaves: a buffer's worth of
        // bytes missing, and the file going on after it.
        {"4096 bytes missing among the node tags", without(nodes + 200, 4096)},
        {"4096 bytes missing among the node coordinates", without((nodes + elements) / 2, 4096)},
        {"4096 bytes missing among the elements", without((elements + size) / 2, 4096)},
        {"8 bytes missing among the elements", without(elements + 5000, 8)},
        {"8 bytes missing in the entities", without(entities + 40, 8)},
        {"a chunk missing across nodes and elements", without(elements - 2000, 4096)},
        {"cut in its nodes", whole.substr(0, nodes + 1000)},
        {"cut before its end line", whole.substr(0, size - 14)},
        {"cut by one byte", whole.substr(0, size - 1)},
        {"empty", ""},
        {"one bit of a coordinate", changed((nodes + elements) / 2)},
        {"one bit of an element's node", changed(size - 40)},
        {"a chunk twice", whole.substr(0, elements + 4096) + whole.substr(elements)},
        {"bytes after its end", whole + "$Nodes\n"},
        {"text MSH", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"},
    };
    std::string problem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string path = directory + "/damaged.msh";
        WriteFile(path, c.second);
        const std::string result = Confirm(path);
        EXPECT_NE(result.find("the master mesh file " + path + " could not be written: it does not hold the mesh"),
                  std::string::npos)
            << result;
    }
    // The file of the mesh before an edit is not the file of the mesh now.
    const std::string before = directory + "/before.msh";
    WriteFile(before, whole);
    EXPECT_EQ(Confirm(before), "confirmed");
    std::unordered_set<int> orphans;
    ASSERT_TRUE(master.DeleteElements({7}, orphans, false));
    EXPECT_NE(Confirm(before).find("it does not hold the mesh"), std::string::npos);
    MasterMesh::deleteInstance();
    fs::remove_all(directory);
}
