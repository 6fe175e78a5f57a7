// Peak memory of the master mesh holding 1,000,000 triangles, against gmsh
// holding the same mesh in a model of its own. Each side runs in a child
// process of its own so that the peaks do not mix. Goal: at most 3x.
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"

namespace {

// Runs work in a child and returns the growth of its peak memory in kB.
template <typename Work>
long PeakGrowthInChild(Work work)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = VornBench::PeakMemoryKb();
        work();
        const long growth = VornBench::PeakMemoryKb() - before;
        (void)!write(fds[1], &growth, sizeof(growth));
        _exit(0);
    }
    close(fds[1]);
    long growth = -1;
    (void)!read(fds[0], &growth, sizeof(growth));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return growth;
}

}  // namespace

int main()
{
    using namespace VornBench;
    Vorn::Log::SetOutputFile("/dev/null");
    const Grid grid = MakeGrid(707);

    const long gmshKb = PeakGrowthInChild([&]() {
        Vorn::MeshEngineWrapper::getInstance();
        Vorn::Gmsh::model::add("gmsh_direct");
        AddGridToCurrentModel(grid);
    });
    // The master mesh built the way the model fills it: a standalone mesh
    // placed as a component (the peak includes the standalone model).
    const long mergeKb = PeakGrowthInChild([&]() {
        Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
        Vorn::Mesh source = MakeStandaloneGrid(grid);
        Vorn::ComponentMesh component(1, 2, 3, 4, 5);
        master.ExtendComponentMesh(component, source, {}, false);
    });
    // The master mesh filled through its own node and element additions.
    const long addKb = PeakGrowthInChild([&]() {
        Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
        master.InsertMeshComponent(Vorn::ComponentMesh(1, 2, 3, 4, 5));
        std::vector<Vorn::XYZ> positions;
        positions.reserve(grid.nodeTags.size());
        for (std::size_t i = 0; i < grid.nodeTags.size(); ++i) {
            positions.emplace_back(grid.coord[3 * i], grid.coord[3 * i + 1], grid.coord[3 * i + 2]);
        }
        master.AddNodes(positions, false);
        positions = {};
        Vorn::ElementData data;
        data.nodeIds.assign(grid.elementNodes.begin(), grid.elementNodes.end());
        data.elementModels.assign(grid.elementTags.size(), Vorn::SolverElementType::S3);
        master.AddElements(1, {Vorn::ElementShape::TRIANGLE_3NODE}, {}, {}, {std::move(data)}, {},
                           Vorn::ElementAttributes(), false);
    });
    std::printf("mesh_memory: %zu triangles; gmsh peak +%ld MB; master by placement +%ld MB (ratio %.2f); "
                "master by AddNodes/AddElements +%ld MB (ratio %.2f); goal <= 3.00\n",
                grid.elementTags.size(), gmshKb / 1024, mergeKb / 1024, double(mergeKb) / gmshKb, addKb / 1024,
                double(addKb) / gmshKb);
    return 0;
}
