#pragma once
// Shared helpers of the mesh tests: a fresh master mesh per test, scratch
// directories, small standalone meshes built through gmsh, kit objects for
// simple faces and closed box surfaces, a log capture and element counts of a
// gmsh model.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <TopoDS_Face.hxx>

#include "core/Log/Log.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "geomkit/STEPPlugin_IOperations.h"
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
// The whole text of the file at path ("" when it cannot be read).
inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file at path with text.
inline void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::trunc) << text;
}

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

// Nodes 1..n, the nodes of one element.
inline std::vector<std::size_t> FirstNodes(std::size_t n)
{
    std::vector<std::size_t> nodes(n);
    for (std::size_t i = 0; i < n; ++i) nodes[i] = i + 1;
    return nodes;
}

// Every element type of the library in one standalone mesh: points, 2- and
// 3-node lines, 6-node triangles, 4-, 8- and 9-node quadrangles, 4- and
// 10-node tetrahedra, 8-, 20- and 27-node hexahedra, 6-, 15- and 18-node
// prisms, 5- and 14-node pyramids, over nodes 1..27 (gmsh keeps each
// element's nodes as given).
inline Mesh MakeMixedMesh()
{
    std::vector<std::size_t> tags;
    std::vector<double> coords;
    for (std::size_t i = 1; i <= 27; ++i) {
        tags.push_back(i);
        coords.insert(coords.end(), {0.1 * double(i), 0.3 * double(i % 4), 1.0 / 3.0 * double(i % 3)});
    }
    return MakeStandalone(tags, coords,
                          {MeshPart{0, 15, {100}, {5}},
                           MeshPart{1, 1, {101, 102}, {1, 2, 2, 3}},
                           MeshPart{1, 8, {103}, {1, 2, 3}},
                           MeshPart{2, 9, {201}, {1, 2, 3, 4, 5, 6}},
                           MeshPart{2, 3, {202}, {1, 2, 3, 4}},
                           MeshPart{2, 16, {203}, FirstNodes(8)},
                           MeshPart{2, 10, {204}, FirstNodes(9)},
                           MeshPart{3, 4, {301}, {1, 2, 3, 4}},
                           MeshPart{3, 11, {302}, FirstNodes(10)},
                           MeshPart{3, 5, {303}, FirstNodes(8)},
                           MeshPart{3, 17, {304}, FirstNodes(20)},
                           MeshPart{3, 12, {305}, FirstNodes(27)},
                           MeshPart{3, 6, {306}, {9, 10, 11, 12, 13, 14}},
                           MeshPart{3, 18, {307}, FirstNodes(15)},
                           MeshPart{3, 13, {308}, FirstNodes(18)},
                           MeshPart{3, 7, {309}, {1, 2, 3, 4, 14}},
                           MeshPart{3, 14, {310}, FirstNodes(14)}});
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

    // Registers component mesh `id` (set IDs 10 id + 1 to 10 id + 4) unless
    // the master mesh holds it already: elements are added only to
    // registered components.
    void RegisterComponent(int id) {
        if (!master->GetComponentMesh(id)) {
            master->InsertMeshComponent(ComponentMesh(id, 10 * id + 1, 10 * id + 2, 10 * id + 3, 10 * id + 4));
        }
    }

    std::string directory;
    MasterMesh* master = nullptr;
};

// Helpers of the mesher tests.
// A kit object holding the shape.
inline Handle(GEOM_Object) WrapShape(const TopoDS_Shape& shape)
{
    STEPPlugin_IOperations operations(GEOMImpl_Gen::GetGeometryEngine());
    return operations._copyShape(shape);
}

// The planar rectangle [x0, x0 + dx] x [y0, y0 + dy] at height z.
inline TopoDS_Shape MakeRectangle(double dx, double dy, double x0 = 0, double y0 = 0, double z = 0)
{
    BRepBuilderAPI_MakePolygon polygon(gp_Pnt(x0, y0, z), gp_Pnt(x0 + dx, y0, z), gp_Pnt(x0 + dx, y0 + dy, z),
                                       gp_Pnt(x0, y0 + dy, z), true);
    return BRepBuilderAPI_MakeFace(polygon.Wire(), true).Face();
}

// Sends the log to a file for the lifetime of the object.
class LogCapture {
public:
    LogCapture()
    {
        m_path = (std::filesystem::temp_directory_path() /
                  ("vorn_meshers_log_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt"))
                     .string();
        std::filesystem::remove(m_path);
        Log::SetOutputFile(m_path);
    }
    ~LogCapture()
    {
        Log::SetOutputFile("");
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    std::string Text() const { return ReadWholeFile(m_path); }
    bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }
    // Position of the first line holding part (npos when none).
    std::size_t Find(const std::string& part) const { return Text().find(part); }
    std::size_t Count(const std::string& part) const
    {
        const std::string text = Text();
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

private:
    std::string m_path;
};

// Number of elements per gmsh element type in the named model.
inline std::map<int, std::size_t> ElementTypeCounts(const std::string& modelName, int dim = -1, int tag = -1)
{
    Gmsh::model::setCurrent(modelName);
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, dim, tag);
    std::map<int, std::size_t> counts;
    for (std::size_t i = 0; i < types.size(); ++i) counts[types[i]] += tags[i].size();
    return counts;
}

inline bool ModelExists(const std::string& name)
{
    std::vector<std::string> names;
    Gmsh::model::list(names);
    for (const auto& n : names) {
        if (n == name) return true;
    }
    return false;
}

// The surface of the box [0, nx] x [0, ny] x [0, nz] split into unit squares
// of two triangles each, with shared nodes. Without its top (z = nz) the box
// is open.
struct BoxSurface {
    std::vector<std::size_t> nodeTags;
    std::vector<double> coordinates;
    std::vector<std::size_t> triangleTags;
    std::vector<std::size_t> triangleNodes;
};

inline BoxSurface MakeBoxSurface(int nx, int ny, int nz, bool withTop = true, std::size_t firstTriangleTag = 1)
{
    BoxSurface box;
    std::map<std::tuple<int, int, int>, std::size_t> tagOf;
    auto node = [&](int i, int j, int k) {
        auto key = std::make_tuple(i, j, k);
        auto it = tagOf.find(key);
        if (it != tagOf.end()) return it->second;
        const std::size_t tag = tagOf.size() + 1;
        tagOf.emplace(key, tag);
        box.nodeTags.push_back(tag);
        box.coordinates.insert(box.coordinates.end(), {double(i), double(j), double(k)});
        return tag;
    };
    std::size_t next = firstTriangleTag;
    auto quad = [&](std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
        box.triangleTags.push_back(next++);
        box.triangleNodes.insert(box.triangleNodes.end(), {a, b, c});
        box.triangleTags.push_back(next++);
        box.triangleNodes.insert(box.triangleNodes.end(), {a, c, d});
    };
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            quad(node(i, j, 0), node(i, j + 1, 0), node(i + 1, j + 1, 0), node(i + 1, j, 0));
            if (withTop) quad(node(i, j, nz), node(i + 1, j, nz), node(i + 1, j + 1, nz), node(i, j + 1, nz));
        }
    }
    for (int i = 0; i < nx; ++i) {
        for (int k = 0; k < nz; ++k) {
            quad(node(i, 0, k), node(i + 1, 0, k), node(i + 1, 0, k + 1), node(i, 0, k + 1));
            quad(node(i, ny, k), node(i, ny, k + 1), node(i + 1, ny, k + 1), node(i + 1, ny, k));
        }
    }
    for (int j = 0; j < ny; ++j) {
        for (int k = 0; k < nz; ++k) {
            quad(node(0, j, k), node(0, j, k + 1), node(0, j + 1, k + 1), node(0, j + 1, k));
            quad(node(nx, j, k), node(nx, j + 1, k), node(nx, j + 1, k + 1), node(nx, j, k + 1));
        }
    }
    return box;
}

}  // namespace Vorn::Testing
