// Deleting one element from a master mesh of 2,000,000 triangles, against
// gmsh doing the same to a model of its own (gmsh 4.8 has no element removal:
// clear the entity and add back its other elements). Goal: under 1 second.
#include <cstdio>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"

int main()
{
    using namespace VornBench;
    Vorn::Log::SetOutputFile("/dev/null");
    Grid grid = MakeGrid(1000);  // 2,000,000 triangles
    Vorn::MeshEngineWrapper::getInstance();

    // gmsh alone: the element tags and nodes are known to the caller.
    Vorn::Gmsh::model::add("gmsh_direct");
    AddGridToCurrentModel(grid);
    Clock direct;
    Vorn::Gmsh::model::mesh::clear({{2, 1}});
    const std::vector<std::size_t> tags(grid.elementTags.begin() + 1, grid.elementTags.end());
    const std::vector<std::size_t> nodes(grid.elementNodes.begin() + 3, grid.elementNodes.end());
    Vorn::Gmsh::model::mesh::addElementsByType(1, 2, tags, nodes);
    const double gmshSeconds = direct.Seconds();
    Vorn::Gmsh::model::remove();

    Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
    {
        Vorn::Mesh source = MakeStandaloneGrid(grid);
        Vorn::ComponentMesh component(1, 2, 3, 4, 5);
        master.ExtendComponentMesh(component, source, {}, false);
    }
    grid = Grid();
    std::unordered_set<int> orphans;
    Clock ours;
    const bool deleted = master.DeleteElements({1000000}, orphans, true);
    const double masterSeconds = ours.Seconds();

    std::printf("mesh_delete: %zu elements; gmsh clear+re-add %.3f s; DeleteElements %.3f s (%s); "
                "ratio %.2f; goal < 1 s: %s\n",
                master.GetElementStoragePtr()->Size() + 1, gmshSeconds, masterSeconds, deleted ? "ok" : "FAILED",
                masterSeconds / gmshSeconds, masterSeconds < 1.0 ? "met" : "missed");
    return 0;
}
