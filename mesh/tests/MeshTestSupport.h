#pragma once
// Shared helpers of the mesh tests: a fresh master mesh per test, scratch
// directories and small standalone meshes built through gmsh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/Entities/Mesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/MeshFactory/MeshFactory.h"

namespace Vorn::Testing {

inline std::string MakeScratchDirectory(const std::string& label)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("vorn_mesh_" + label + "_XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return std::string();
    return std::string(buffer.data());
}

// A standalone mesh holding the given nodes (tags 1..n unless given) and
// elements of one type in one discrete entity of the type's dimension.
struct MeshPart {
    int dimension;
    int type;
    std::vector<std::size_t> elementTags;
    std::vector<std::size_t> nodeTags;
};

inline Mesh MakeStandalone(const std::vector<std::size_t>& nodeTags, const std::vector<double>& coords,
                           const std::vector<MeshPart>& parts)
{
    Mesh mesh(true);
    MeshEngineWrapper::getInstance().ActivateMesh(mesh);
    const int pointEntity = Gmsh::model::addDiscreteEntity(0);
    Gmsh::model::mesh::addNodes(0, pointEntity, nodeTags, coords);
    for (const MeshPart& part : parts) {
        const int entity = Gmsh::model::addDiscreteEntity(part.dimension);
        Gmsh::model::mesh::addElementsByType(entity, part.type, part.elementTags, part.nodeTags);
    }
    return mesh;
}

// Two triangles (1,2,3) and (3,2,4) over the unit square's corners.
inline Mesh MakeTwoTriangles()
{
    return MakeStandalone({1, 2, 3, 4}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
                          {{2, 2, {1, 2}, {1, 2, 3, 3, 2, 4}}});
}

// An n x n grid of quadrangle cells split into 2 n^2 triangles, with
// element tags from firstTag.
inline Mesh MakeTriangleGrid(int n, std::size_t firstTag = 1)
{
    std::vector<std::size_t> tags;
    std::vector<double> coords;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            tags.push_back(static_cast<std::size_t>(j * (n + 1) + i + 1));
            coords.insert(coords.end(), {double(i), double(j), 0.0});
        }
    }
    MeshPart part{2, 2, {}, {}};
    std::size_t tag = firstTag;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            std::size_t a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
            part.elementTags.push_back(tag++);
            part.nodeTags.insert(part.nodeTags.end(), {a, b, d});
            part.elementTags.push_back(tag++);
            part.nodeTags.insert(part.nodeTags.end(), {a, d, c});
        }
    }
    return MakeStandalone(tags, coords, {part});
}

inline std::size_t CountModelElements(const std::string& modelName, int dim = -1)
{
    Gmsh::model::setCurrent(modelName);
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, dim, -1);
    std::size_t count = 0;
    for (const auto& t : tags) count += t.size();
    return count;
}

// Every test starts from a fresh master mesh with its own export directory.
class MasterMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        MasterMesh::deleteInstance();
        directory = MakeScratchDirectory("master");
        MeshFactory::SetExportDirectory(directory);
        master = &MasterMesh::getInstance();
    }
    void TearDown() override {
        MasterMesh::deleteInstance();
        std::error_code ec;
        std::filesystem::remove_all(directory, ec);
        MeshFactory::SetExportDirectory("");
    }

    ShapeModelMap Models() const {
        return {{ElementShape::TRIANGLE_3NODE, SolverElementType::S3},
                {ElementShape::QUADRANGLE_4NODE, SolverElementType::S4},
                {ElementShape::LINE_2NODE, SolverElementType::B31}};
    }

    std::string directory;
    MasterMesh* master = nullptr;
};

}  // namespace Vorn::Testing
