// The check of the master mesh file gmsh wrote for a save: gmsh reports no
// failed write, so a save reads the file's start and end. A whole file
// passes, in text and in binary MSH 4.1, also that of an empty mesh; a
// file cut anywhere does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mesh/GmshApi.h"
#include "mesh/tests/MeshTestSupport.h"
#include "model/tests/ModelTestSupport.h"

using namespace Vorn;
using namespace VornModelTest;
namespace fs = std::filesystem;

TEST(MeshFileCheck, AWholeFilePassesAndACutOneIsRefused) {
    const std::string directory = MakeTempDirectory("vorn_mesh_file_check");
    MasterMesh::deleteInstance();
    std::string problem;
    // A mesh without elements: gmsh ends its file after the entities.
    for (const bool binary : {false, true}) {
        Gmsh::option::setNumber("Mesh.Binary", binary ? 1 : 0);
        const std::string written = MasterMesh::getInstance().WriteMesh(directory, MeshFileFormat::MSH);
        Gmsh::option::setNumber("Mesh.Binary", 0);
        EXPECT_TRUE(CheckWrittenMeshFile(written, false, problem)) << problem;
    }
    Mesh grid = Vorn::Testing::MakeTriangleGrid(6);
    ComponentMesh component(1, 2, 3, 4, 5);
    MasterMesh::getInstance().ExtendComponentMesh(component, grid, {}, false);
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Gmsh::option::setNumber("Mesh.Binary", binary ? 1 : 0);
        const std::string written = MasterMesh::getInstance().WriteMesh(directory, MeshFileFormat::MSH);
        Gmsh::option::setNumber("Mesh.Binary", 0);
        const std::string whole = ReadFile(written);
        ASSERT_GT(whole.size(), 200u);
        EXPECT_TRUE(CheckWrittenMeshFile(written, true, problem)) << problem;

        // Cut anywhere, also right after a section's end line.
        const std::size_t size = whole.size();
        const std::size_t afterEntities = whole.find("$EndEntities\n") + 13;
        const std::size_t afterNodes = whole.find("$EndNodes\n") + 10;
        for (std::size_t cut : {std::size_t(0), std::size_t(5), std::size_t(12), afterEntities, afterNodes,
                                size / 3, size / 2, size - 13, size - 14, size - 1}) {
            const std::string path = directory + "/cut.msh";
            WriteFile(path, whole.substr(0, cut));
            EXPECT_FALSE(CheckWrittenMeshFile(path, true, problem)) << cut;
            EXPECT_NE(problem.find(path + " could not be written: it is incomplete"), std::string::npos) << problem;
        }
        // Not an MSH file, though it ends like one.
        const std::string path = directory + "/other.msh";
        WriteFile(path, "$Notes\n$EndElements\n");
        EXPECT_FALSE(CheckWrittenMeshFile(path, false, problem));
    }
    MasterMesh::deleteInstance();
    fs::remove_all(directory);
}
