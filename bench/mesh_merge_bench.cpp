// Merging a 1,000,000-triangle standalone mesh into the master mesh as a new
// component, against gmsh adding the same nodes and triangles to a model of
// its own. Three rounds, each side of each round in a fresh child process;
// the median ratio counts. Goal: at most 2.5x gmsh.
#include <cstdio>
#include <vector>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"

int main()
{
    using namespace VornBench;
    Vorn::Log::SetOutputFile("/dev/null");
    const Grid grid = MakeGrid(707);  // 999,698 triangles

    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
        const double gmshSeconds = InChild([&]() {
            Vorn::MeshEngineWrapper::getInstance();
            Vorn::Gmsh::model::add("gmsh_direct");
            Clock direct;
            AddGridToCurrentModel(grid);
            return direct.Seconds();
        });
        const double masterSeconds = InChild([&]() {
            Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
            Vorn::Mesh source = MakeStandaloneGrid(grid);
            Vorn::ComponentMesh component(1, 2, 3, 4, 5);
            Clock ours;
            master.ExtendComponentMesh(component, source,
                                       {{Vorn::ElementShape::TRIANGLE_3NODE, Vorn::SolverElementType::S3}}, false);
            return ours.Seconds();
        });
        ratios.push_back(masterSeconds / gmshSeconds);
        std::printf("mesh_merge round %d: %zu triangles; gmsh addNodes/addElements %.3f s; ExtendComponentMesh "
                    "%.3f s; ratio %.2f\n",
                    round + 1, grid.elementTags.size(), gmshSeconds, masterSeconds, ratios.back());
    }
    std::printf("mesh_merge: median ratio %.2f (goal <= 2.50)\n", Median(ratios));
    return 0;
}
