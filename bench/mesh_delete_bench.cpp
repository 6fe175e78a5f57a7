// Deleting one element from a master mesh of 2,000,000 triangles, against
// gmsh doing the same to a model of its own (gmsh 4.8 has no element removal:
// clear the entity and add back its other elements). Goal: under 1 second.
// Medians of three rounds, each deleting another element.
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"

int main()
{
    using namespace VornBench;
    constexpr int kRounds = 3;
    Vorn::Log::SetOutputFile("/dev/null");
    Grid grid = MakeGrid(1000);  // 2,000,000 triangles
    Vorn::MeshEngineWrapper::getInstance();

    // gmsh alone: the element tags and nodes are known to the caller; each
    // round takes the first element left out.
    Vorn::Gmsh::model::add("gmsh_direct");
    AddGridToCurrentModel(grid);
    std::vector<double> gmshTimes;
    for (int round = 0; round < kRounds; ++round) {
        const std::size_t from = static_cast<std::size_t>(round) + 1;
        Clock direct;
        Vorn::Gmsh::model::mesh::clear({{2, 1}});
        const std::vector<std::size_t> tags(grid.elementTags.begin() + from, grid.elementTags.end());
        const std::vector<std::size_t> nodes(grid.elementNodes.begin() + 3 * from, grid.elementNodes.end());
        Vorn::Gmsh::model::mesh::addElementsByType(1, 2, tags, nodes);
        gmshTimes.push_back(direct.Seconds());
    }
    Vorn::Gmsh::model::remove();

    Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
    {
        Vorn::Mesh source = MakeStandaloneGrid(grid);
        Vorn::ComponentMesh component(1, 2, 3, 4, 5);
        master.ExtendComponentMesh(component, source, {}, false);
    }
    grid = Grid();
    std::vector<double> masterTimes;
    bool deleted = true;
    for (int round = 0; round < kRounds; ++round) {
        std::unordered_set<int> orphans;
        Clock ours;
        deleted = master.DeleteElements({1000000 + round}, orphans, true) && deleted;
        masterTimes.push_back(ours.Seconds());
    }

    const double gmshSeconds = Median(gmshTimes);
    const double masterSeconds = Median(masterTimes);
    std::printf("mesh_delete: %zu elements, medians of %d rounds; gmsh clear+re-add %.3f s; DeleteElements %.3f s "
                "(%s); ratio %.2f; goal < 1 s: %s\n",
                master.GetElementStoragePtr()->Size() + kRounds, kRounds, gmshSeconds, masterSeconds,
                deleted ? "ok" : "FAILED", masterSeconds / gmshSeconds, masterSeconds < 1.0 ? "met" : "missed");
    return 0;
}
