// Exporting a master mesh of 1,000,000 triangles as MSH, against gmsh
// writing a model of its own that holds the same mesh. Goal: at most 1.5x.
// Medians of three rounds. A second measurement exports the same master
// mesh after deleting the grid's first row of cells with its orphaned
// nodes, whose retired nodes the export leaves out of the file.
#include <cstdio>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/MeshFactory/MeshFactory.h"

int main()
{
    using namespace VornBench;
    constexpr int kRounds = 3;
    Vorn::Log::SetOutputFile("/dev/null");
    const std::string directory = (std::filesystem::temp_directory_path() / "vorn_mesh_export_bench").string();
    std::filesystem::create_directories(directory);
    Grid grid = MakeGrid(707);
    Vorn::MeshFactory::SetExportDirectory(directory);

    Vorn::Gmsh::model::add("gmsh_direct");
    AddGridToCurrentModel(grid);
    Vorn::Gmsh::option::setNumber("Mesh.SaveAll", 1);
    std::vector<double> gmshTimes;
    for (int round = 0; round < kRounds; ++round) {
        Clock direct;
        Vorn::Gmsh::write(directory + "/gmsh_direct.msh");
        gmshTimes.push_back(direct.Seconds());
    }
    Vorn::Gmsh::model::remove();

    Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
    {
        Vorn::Mesh source = MakeStandaloneGrid(grid);
        Vorn::ComponentMesh component(1, 2, 3, 4, 5);
        master.ExtendComponentMesh(component, source, {}, false);
    }
    auto exportTimes = [&](bool& written) {
        std::vector<double> times;
        for (int round = 0; round < kRounds; ++round) {
            Clock ours;
            written = master.ExportMeshFile(Vorn::MeshFileFormat::MSH, -1) && written;
            times.push_back(ours.Seconds());
        }
        return times;
    };
    bool written = true;
    const std::vector<double> plainTimes = exportTimes(written);

    // The first row of cells (two triangles each): the nodes of the grid's
    // first row lose their last element and are retired.
    std::unordered_set<int> doomed;
    for (int id = 1; id <= 2 * 707; ++id) doomed.insert(id);
    std::unordered_set<int> orphans;
    master.DeleteElements(doomed, orphans, true);
    const std::vector<double> retiredTimes = exportTimes(written);

    const double gmshSeconds = Median(gmshTimes);
    std::printf("mesh_export: %zu triangles, medians of %d rounds; gmsh write %.3f s; ExportMeshFile %.3f s (%s); "
                "ratio %.2f (goal <= 1.50)\n",
                grid.elementTags.size(), kRounds, gmshSeconds, Median(plainTimes), written ? "ok" : "FAILED",
                Median(plainTimes) / gmshSeconds);
    std::printf("mesh_export: after deleting %zu elements (%zu nodes retired): ExportMeshFile %.3f s; ratio %.2f\n",
                doomed.size(), orphans.size(), Median(retiredTimes), Median(retiredTimes) / gmshSeconds);
    std::filesystem::remove_all(directory);
    return 0;
}
