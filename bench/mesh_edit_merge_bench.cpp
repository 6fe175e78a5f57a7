// Merging the coincident nodes of a mesh of 1,000,000 nodes of which 10% are
// duplicates (100 strips of 9 x 999 cells, each strip with nodes of its own,
// so that neighbouring strips share a column of coincident nodes) with
// MasterMesh::MergeByElements over every element, against gmsh's own
// removeDuplicateNodes on the same mesh. Merging rebuilds every affected
// element as a new element, which gmsh's in-place merge does not do: the
// floor of that work is gmsh itself deleting the same elements and adding
// them back over the merged nodes under new tags (the merged connectivity
// computed beforehand, outside the clock), and the ratio against it is
// printed too. Three rounds, each side in a fresh child process; the median
// ratios count. Goal: faster than gmsh's removeDuplicateNodes (ratio < 1).
#include <cstdio>
#include <numeric>
#include <vector>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"

namespace {

// Strips of `width` x `rows` cells, two triangles per cell.
VornBench::Grid MakeStrips(int strips, int width, int rows)
{
    VornBench::Grid g;
    std::size_t node = 1;
    std::size_t element = 1;
    for (int s = 0; s < strips; ++s) {
        const std::size_t first = node;
        for (int j = 0; j <= rows; ++j) {
            for (int i = 0; i <= width; ++i) {
                g.nodeTags.push_back(node++);
                g.coord.insert(g.coord.end(), {double(s * width + i), double(j), 0.0});
            }
        }
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < width; ++i) {
                const std::size_t a = first + std::size_t(j) * (width + 1) + i, b = a + 1, c = a + width + 1,
                                  d = c + 1;
                g.elementTags.push_back(element++);
                g.elementNodes.insert(g.elementNodes.end(), {a, b, d});
                g.elementTags.push_back(element++);
                g.elementNodes.insert(g.elementNodes.end(), {a, d, c});
            }
        }
    }
    return g;
}

// The strips' connectivity with each duplicate node replaced by the node of
// the strip before it at the same position (the first column of every strip
// after the first lies on the last column of the strip before).
std::vector<std::size_t> MergedConnectivity(const VornBench::Grid& g, int width, int rows)
{
    const std::size_t perStrip = std::size_t(width + 1) * std::size_t(rows + 1);
    std::vector<std::size_t> merged = g.elementNodes;
    for (std::size_t& node : merged) {
        const std::size_t index = node - 1;
        const std::size_t strip = index / perStrip;
        const std::size_t column = index % perStrip % std::size_t(width + 1);
        if (strip > 0 && column == 0) node -= perStrip - std::size_t(width);
    }
    return merged;
}

}  // namespace

int main()
{
    using namespace VornBench;
    Vorn::Log::SetOutputFile("/dev/null");
    const Grid grid = MakeStrips(100, 9, 999);  // 1,000,000 nodes, 99,000 of them duplicates
    const std::vector<std::size_t> merged = MergedConnectivity(grid, 9, 999);

    std::vector<double> ratios;
    std::vector<double> floorRatios;
    for (int round = 0; round < 3; ++round) {
        const double gmshSeconds = InChild([&]() {
            Vorn::MeshEngineWrapper::getInstance();
            Vorn::Gmsh::model::add("gmsh_direct");
            AddGridToCurrentModel(grid);
            Clock clock;
            Vorn::Gmsh::model::mesh::removeDuplicateNodes();
            const double seconds = clock.Seconds();
            std::vector<std::size_t> tags;
            std::vector<double> coord, parametric;
            Vorn::Gmsh::model::mesh::getNodes(tags, coord, parametric, -1, -1, true, false);
            if (tags.size() != 901000) std::fprintf(stderr, "gmsh left %zu nodes\n", tags.size());
            return seconds;
        });
        const double floorSeconds = InChild([&]() {
            Vorn::MeshEngineWrapper::getInstance();
            Vorn::Gmsh::model::add("gmsh_rebuild");
            const int points = Vorn::Gmsh::model::addDiscreteEntity(0);
            const int surface = Vorn::Gmsh::model::addDiscreteEntity(2);
            Vorn::Gmsh::model::mesh::addNodes(0, points, grid.nodeTags, grid.coord);
            Vorn::Gmsh::model::mesh::addElementsByType(surface, 2, grid.elementTags, grid.elementNodes);
            std::vector<std::size_t> newTags(grid.elementTags.size());
            std::iota(newTags.begin(), newTags.end(), grid.elementTags.size() + 1);
            Clock clock;
            Vorn::Gmsh::model::mesh::clear({{2, surface}});
            Vorn::Gmsh::model::mesh::addElementsByType(surface, 2, newTags, merged);
            const double seconds = clock.Seconds();
            std::vector<std::size_t> tags, nodes;
            Vorn::Gmsh::model::mesh::getElementsByType(2, tags, nodes, surface);
            if (tags.size() != grid.elementTags.size()) std::fprintf(stderr, "gmsh rebuilt %zu elements\n", tags.size());
            return seconds;
        });
        const double masterSeconds = InChild([&]() {
            Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
            Vorn::Mesh source = MakeStandaloneGrid(grid);
            Vorn::ComponentMesh component(1, 2, 3, 4, 5);
            master.ExtendComponentMesh(component, source,
                                       {{Vorn::ElementShape::TRIANGLE_3NODE, Vorn::SolverElementType::S3}}, false);
            std::vector<int> all;
            for (std::size_t id = 1; id <= grid.elementTags.size(); ++id) all.push_back(static_cast<int>(id));
            Vorn::ShapeModelMap models;
            Clock clock;
            const auto result = master.MergeByElements(all, 1e-6, models, false);
            const double seconds = clock.Seconds();
            const std::size_t active = master.GetNodeRepositoryPtr()->GetActiveNodes()->NodeIds().size();
            if (result.empty() || active != 901000) std::fprintf(stderr, "master left %zu active nodes\n", active);
            return seconds;
        });
        ratios.push_back(masterSeconds / gmshSeconds);
        floorRatios.push_back(masterSeconds / floorSeconds);
        std::printf("mesh_edit_merge round %d: %zu nodes, %zu triangles; gmsh removeDuplicateNodes %.3f s; "
                    "gmsh deleting and re-adding the elements over the merged nodes %.3f s; MergeByElements "
                    "%.3f s; ratio %.2f to removeDuplicateNodes, %.2f to the rebuild floor\n",
                    round + 1, grid.nodeTags.size(), grid.elementTags.size(), gmshSeconds, floorSeconds,
                    masterSeconds, ratios.back(), floorRatios.back());
    }
    std::printf("mesh_edit_merge: median ratio %.2f to removeDuplicateNodes (goal < 1.00), %.2f to gmsh "
                "rebuilding the elements\n",
                Median(ratios), Median(floorRatios));
    return 0;
}
