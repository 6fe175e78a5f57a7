// Mirroring (MasterMesh::MirrorElements of every element: new nodes and
// copies) and translating (MasterMesh::TranslateNodes of every node: new
// nodes, every element rebuilt, the old ones deleted) a triangle grid of
// about 100,000 and 200,000 nodes, against gmsh adding the same nodes and
// triangles to a model of its own, measured in the same run. Three rounds,
// each measurement in a fresh child process; medians count. Goal: the larger
// case takes at most 2.2 times the smaller one.
#include <cstdio>
#include <string>
#include <vector>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"

namespace {

enum class Edit { Mirror, Translate };

// One edit of the whole grid in the master mesh, in seconds.
double TimeEdit(const VornBench::Grid& grid, Edit edit)
{
    Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
    Vorn::Mesh source = VornBench::MakeStandaloneGrid(grid);
    Vorn::ComponentMesh component(1, 2, 3, 4, 5);
    master.ExtendComponentMesh(component, source,
                               {{Vorn::ElementShape::TRIANGLE_3NODE, Vorn::SolverElementType::S3}}, false);
    Vorn::ShapeModelMap models;
    std::vector<int> ids;
    const std::size_t count = edit == Edit::Mirror ? grid.elementTags.size() : grid.nodeTags.size();
    for (std::size_t id = 1; id <= count; ++id) ids.push_back(static_cast<int>(id));
    VornBench::Clock clock;
    const auto result = edit == Edit::Mirror ? master.MirrorElements(1, ids, {0, 0, 0}, {1, 0, 0}, models, false)
                                             : master.TranslateNodes(ids, {0.5f, 0, 0}, models, false);
    const double seconds = clock.Seconds();
    if (result.empty()) std::fprintf(stderr, "the edit failed\n");
    return seconds;
}

double TimeGmsh(const VornBench::Grid& grid)
{
    Vorn::MeshEngineWrapper::getInstance();
    Vorn::Gmsh::model::add("gmsh_direct");
    VornBench::Clock clock;
    VornBench::AddGridToCurrentModel(grid);
    return clock.Seconds();
}

}  // namespace

int main()
{
    using namespace VornBench;
    Vorn::Log::SetOutputFile("/dev/null");
    const Grid grids[2] = {MakeGrid(316), MakeGrid(447)};  // 100,489 and 200,704 nodes
    const char* names[2] = {"MirrorElements", "TranslateNodes"};
    std::vector<double> times[2][2];  // [edit][size]
    std::vector<double> gmsh[2];
    for (int round = 0; round < 3; ++round) {
        for (int size = 0; size < 2; ++size) {
            gmsh[size].push_back(InChild([&]() { return TimeGmsh(grids[size]); }));
            for (int edit = 0; edit < 2; ++edit) {
                times[edit][size].push_back(
                    InChild([&]() { return TimeEdit(grids[size], edit == 0 ? Edit::Mirror : Edit::Translate); }));
            }
            std::printf("round %d, %zu nodes, %zu triangles: gmsh adding them %.3f s; MirrorElements %.3f s "
                        "(ratio %.2f); TranslateNodes %.3f s (ratio %.2f)\n",
                        round + 1, grids[size].nodeTags.size(), grids[size].elementTags.size(), gmsh[size].back(),
                        times[0][size].back(), times[0][size].back() / gmsh[size].back(), times[1][size].back(),
                        times[1][size].back() / gmsh[size].back());
        }
    }
    for (int edit = 0; edit < 2; ++edit) {
        std::printf("%s: median %.3f s (100k) and %.3f s (200k), %.2f and %.2f times gmsh adding them; "
                    "200k / 100k = %.2f (goal <= 2.20)\n",
                    names[edit], Median(times[edit][0]), Median(times[edit][1]),
                    Median(times[edit][0]) / Median(gmsh[0]), Median(times[edit][1]) / Median(gmsh[1]),
                    Median(times[edit][1]) / Median(times[edit][0]));
    }
    return 0;
}
