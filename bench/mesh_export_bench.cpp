// Exporting a master mesh of 1,000,000 triangles as MSH, against gmsh
// writing a model of its own that holds the same mesh. Goal: at most 1.5x.
#include <cstdio>
#include <filesystem>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/MeshFactory/MeshFactory.h"

int main()
{
    using namespace VornBench;
    Vorn::Log::SetOutputFile("/dev/null");
    const std::string directory = (std::filesystem::temp_directory_path() / "vorn_mesh_export_bench").string();
    std::filesystem::create_directories(directory);
    Grid grid = MakeGrid(707);
    Vorn::MeshFactory::SetExportDirectory(directory);

    Vorn::Gmsh::model::add("gmsh_direct");
    AddGridToCurrentModel(grid);
    Vorn::Gmsh::option::setNumber("Mesh.SaveAll", 1);
    Clock direct;
    Vorn::Gmsh::write(directory + "/gmsh_direct.msh");
    const double gmshSeconds = direct.Seconds();
    Vorn::Gmsh::model::remove();

    Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
    {
        Vorn::Mesh source = MakeStandaloneGrid(grid);
        Vorn::ComponentMesh component(1, 2, 3, 4, 5);
        master.ExtendComponentMesh(component, source, {}, false);
    }
    Clock ours;
    const bool written = master.ExportMeshFile(Vorn::MeshFileFormat::MSH, -1);
    const double masterSeconds = ours.Seconds();

    std::printf("mesh_export: %zu triangles; gmsh write %.3f s; ExportMeshFile %.3f s (%s); ratio %.2f (goal <= 1.50)\n",
                grid.elementTags.size(), gmshSeconds, masterSeconds, written ? "ok" : "FAILED",
                masterSeconds / gmshSeconds);
    std::filesystem::remove_all(directory);
    return 0;
}
