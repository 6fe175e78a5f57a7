// Merging a 1,000,000-triangle standalone mesh into the master mesh as a new
// component, against gmsh adding the same nodes and triangles to a model of
// its own. Goal: at most 3x gmsh.
#include <cstdio>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"

int main()
{
    using namespace VornBench;
    Vorn::Log::SetOutputFile("/dev/null");
    const Grid grid = MakeGrid(707);  // 999,698 triangles
    Vorn::MeshEngineWrapper::getInstance();

    Vorn::Gmsh::model::add("gmsh_direct");
    Clock direct;
    AddGridToCurrentModel(grid);
    const double gmshSeconds = direct.Seconds();
    Vorn::Gmsh::model::remove();

    Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
    Vorn::Mesh source = MakeStandaloneGrid(grid);
    Vorn::ComponentMesh component(1, 2, 3, 4, 5);
    Clock ours;
    master.ExtendComponentMesh(component, source,
                               {{Vorn::ElementShape::TRIANGLE_3NODE, Vorn::SolverElementType::S3}}, false);
    const double masterSeconds = ours.Seconds();

    std::printf("mesh_merge: %zu triangles; gmsh addNodes/addElements %.3f s; ExtendComponentMesh %.3f s; "
                "ratio %.2f (goal <= 3.00)\n",
                grid.elementTags.size(), gmshSeconds, masterSeconds, masterSeconds / gmshSeconds);
    return 0;
}
