// Peak memory of the master mesh holding 1,000,000 triangles, against gmsh
// holding the same mesh in a model of its own. Each side runs in a child
// process of its own so that the peaks do not mix. Three rounds; the median
// ratios count. Goal: at most 2.5x.
#include <cstdio>
#include <vector>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"

namespace {

// Runs work in a child and returns the growth of its peak memory in kB.
template <typename Work>
long PeakGrowthInChild(Work work)
{
    return static_cast<long>(VornBench::InChild([&]() {
        const long before = VornBench::PeakMemoryKb();
        work();
        return static_cast<double>(VornBench::PeakMemoryKb() - before);
    }));
}

}  // namespace

int main()
{
    using namespace VornBench;
    Vorn::Log::SetOutputFile("/dev/null");
    const Grid grid = MakeGrid(707);

    std::vector<double> mergeRatios;
    std::vector<double> addRatios;
    for (int round = 0; round < 3; ++round) {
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
        // The master mesh filled through its own node and element additions,
        // with the arguments handed over as the Python binding does.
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
            std::vector<Vorn::ElementData> batch(1);
            batch[0].nodeIds.assign(grid.elementNodes.begin(), grid.elementNodes.end());
            batch[0].elementModels.assign(grid.elementTags.size(), Vorn::SolverElementType::S3);
            master.AddElements(1, {Vorn::ElementShape::TRIANGLE_3NODE}, {}, {}, std::move(batch), {},
                               Vorn::ElementAttributes(), false);
        });
        mergeRatios.push_back(double(mergeKb) / gmshKb);
        addRatios.push_back(double(addKb) / gmshKb);
        std::printf("mesh_memory round %d: %zu triangles; gmsh peak +%ld MB; master by placement +%ld MB (ratio "
                    "%.2f); master by AddNodes/AddElements +%ld MB (ratio %.2f)\n",
                    round + 1, grid.elementTags.size(), gmshKb / 1024, mergeKb / 1024, mergeRatios.back(),
                    addKb / 1024, addRatios.back());
    }
    std::printf("mesh_memory: median ratio by placement %.2f, by AddNodes/AddElements %.2f (goal <= 2.50)\n",
                Median(mergeRatios), Median(addRatios));
    return 0;
}
