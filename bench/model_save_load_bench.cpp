// Saving and loading a model whose master mesh holds 200,000 and 1,000,000
// triangles, against gmsh writing and reading the same mesh as MSH. Each
// side runs in a child process of its own so that peaks do not mix. Two
// ways of filling the model: the triangles placed straight into the master
// mesh, and the way a user does it, as the mesh of a component item (whose
// asset label then lists every element ID). Also printed: what the
// checksums and the commit point (reading the seal, removing leftovers,
// checksumming the written files) cost, as a share of the save, and what
// flushing the new files and directories to the disk and taking the model
// directory's lock cost (the same fsync calls on fresh copies of the files
// the save wrote, with the lock taken and released), and what the
// confirmation of the master mesh file costs (the save reads the whole file
// back and compares it with the master mesh; timed again on the file it
// wrote).
// Goals: time at most 5x gmsh's, peak memory at most 4x gmsh's, and the
// 1,000,000 case at most 6x the 200,000 case; checksums and commit point
// at most 10 % of a save; flushing and locking at most 5 % of a save; the
// confirmation with flushing and locking at most 10 % of a save. gmsh
// is measured writing and reading text MSH 4.1 (the goals' reference) and
// binary MSH 4.1 (printed for comparison). Printed as well: the load of the
// same model as it was saved before seals (read in a child process first).
//
// And what lies around a model costs a save and a load nothing: a small
// model (a box's T2G file and a 2,000-triangle mesh) beside a sibling model
// sharing its asset folders, saved and loaded with no other document, with
// 300 unrelated documents two folders up, and with 300 other documents in
// its own folder, each with a master mesh folder and a T2G file of its own
// in the shared asset folders (three like folder trees, saved and loaded in
// turn). Goals: the ratio at most 1.10 for both with the documents two
// folders up, at most 1.20 with the documents in its own folder (whose
// last bytes each sweep reads) (medians of 25 saves and loads each).
// "--surroundings" runs this part alone.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "MeshBenchSupport.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "core/IOTools/Checksum.h"
#include "core/IOTools/DirectoryLock.h"
#include "core/IOTools/FileTools.h"
#include "model/ModelOperations/Model.h"
#include "model/ModelOperations/ModelFiles.h"

#include <BRepPrimAPI_MakeBox.hxx>

#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"

namespace {

struct Result {
    double writeSeconds = -1;
    double readSeconds = -1;
    long peakGrowthKb = -1;
    long elementsRead = -1;
    double sealSeconds = -1;  // checksums and commit-point work of one save
    double legacyReadSeconds = -1;  // load of the same model saved as before seals
    double flushSeconds = -1;  // fsync of the save's files and directories, and its lock
    double confirmSeconds = -1;  // reading the master mesh file back and comparing it with the mesh
    double surroundedWriteSeconds = -1;  // the save and load among unrelated documents
    double surroundedReadSeconds = -1;
    double besideWriteSeconds = -1;  // the save and load with other documents in the model's folder
    double besideReadSeconds = -1;
};

// Runs work in a child; work fills the result except the peak growth.
template <typename Work>
Result InChild(Work work)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = VornBench::PeakMemoryKb();
        Result result = work();
        result.peakGrowthKb = VornBench::PeakMemoryKb() - before;
        (void)!write(fds[1], &result, sizeof(result));
        _exit(0);
    }
    close(fds[1]);
    Result result;
    (void)!read(fds[0], &result, sizeof(result));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

std::string MakeDirectory(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

Result Gmsh(const VornBench::Grid& grid, const std::string& directory, bool binary)
{
    return InChild([&]() {
        Result result;
        Vorn::MeshEngineWrapper::getInstance();
        Vorn::Gmsh::model::add("gmsh_direct");
        VornBench::AddGridToCurrentModel(grid);
        const std::string path = directory + "/direct.msh";
        VornBench::Clock write;
        Vorn::Gmsh::option::setNumber("Mesh.SaveAll", 1);
        Vorn::Gmsh::option::setNumber("Mesh.Binary", binary ? 1 : 0);
        Vorn::Gmsh::write(path);
        result.writeSeconds = write.Seconds();
        Vorn::Gmsh::model::remove();
        VornBench::Clock read;
        Vorn::Gmsh::open(path);
        std::vector<int> types;
        std::vector<std::vector<std::size_t>> tags, nodes;
        Vorn::Gmsh::model::mesh::getElements(types, tags, nodes, 2, -1);
        result.readSeconds = read.Seconds();
        result.elementsRead = 0;
        for (const auto& t : tags) result.elementsRead += static_cast<long>(t.size());
        return result;
    });
}

std::string MeshRecordDirectory(const std::string& documentPath)
{
    Vorn::DocumentSeal seal;
    Vorn::MeshRecord record;
    std::string problem;
    Vorn::ReadSeal(documentPath, seal, problem);
    Vorn::MeshRecord::FromText(seal.meshRecord, record);
    return record.directory;
}

// The work a save does for its seal and its commit point, timed on the
// files it wrote: finding the committed document's master mesh directory,
// the sweep for leftovers, the checksums of the mesh file and the document.
double SealSeconds(const std::string& documentPath, const std::string& meshDirectory)
{
    VornBench::Clock clock;
    Vorn::DocumentSeal seal;
    Vorn::MeshRecord record;
    std::string problem;
    if (Vorn::ReadSeal(documentPath, seal, problem) != Vorn::SealState::Present ||
        !Vorn::MeshRecord::FromText(seal.meshRecord, record)) {
        return -1;
    }
    const std::string modelDirectory = std::filesystem::path(documentPath).parent_path().string();
    Vorn::SweepModelDirectory(modelDirectory, meshDirectory, modelDirectory + "/geo", nullptr);
    std::uint64_t sum = 0;
    if (!Vorn::ChecksumOfFile(meshDirectory + "/" + record.directory + "/DefaultMasterMesh.msh", sum, problem) ||
        !Vorn::ChecksumOfFile(documentPath, sum, problem, seal.documentLength)) {
        return -1;
    }
    return clock.Seconds();
}

// What a save spends on flushing to the disk and on its lock, timed on
// fresh copies of the files it wrote (dirty in the page cache, as the
// save's own are): the master mesh file and its directory, the mesh asset
// directory, the document and the model directory, each flushed once as
// the save does, and the model directory's lock taken and released.
double FlushSeconds(const std::string& documentPath, const std::string& meshFile)
{
    namespace fs = std::filesystem;
    const std::string directory = fs::path(documentPath).parent_path().string();
    const std::string copies = directory + "/flush-copies";
    fs::create_directories(copies + "/mesh");
    const std::string meshCopy = copies + "/mesh/DefaultMasterMesh.msh";
    const std::string documentCopy = copies + "/Bench.cbf";
    fs::copy_file(meshFile, meshCopy);
    fs::copy_file(documentPath, documentCopy);
    VornBench::Clock clock;
    std::string problem;
    bool flushed = false;
    {
        Vorn::DirectoryLock lock(directory);
        flushed = lock.Locked() && Vorn::FileTools::SyncFile(meshCopy, problem) &&
                  Vorn::FileTools::SyncDirectory(copies + "/mesh", problem) &&
                  Vorn::FileTools::SyncDirectory(copies, problem) &&
                  Vorn::FileTools::SyncFile(documentCopy, problem) && Vorn::FileTools::SyncDirectory(directory, problem);
    }
    const double seconds = clock.Seconds();
    fs::remove_all(copies);
    return flushed ? seconds : -1;
}

Result Model(const VornBench::Grid& grid, const std::string& directory, bool asComponentItem)
{
    return InChild([&]() {
        Result result;
        Vorn::ModelConfiguration configuration{directory, "Bench", "geo", "mesh"};
        Vorn::Model* model = new Vorn::Model(configuration);
        {
            Vorn::Mesh source = VornBench::MakeStandaloneGrid(grid);
            if (asComponentItem) {
                // The user's way: the mesh of a file item under "Mesh".
                const int item = model->AddFile("Plate", model->AddContainer("Mesh").GetInstanceID())
                                     .GetInstanceID();
                std::unordered_map<std::string, int> solverTypes;
                model->AddMesh(item, source, solverTypes, false);
            } else {
                // Straight into the master mesh, as a component.
                Vorn::MasterMesh& master = Vorn::MasterMesh::getInstance();
                Vorn::ComponentMesh component(1, 2, 3, 4, 5);
                master.ExtendComponentMesh(component, source, {}, false);
            }
        }
        VornBench::Clock save;
        if (!model->SaveModel()) return result;
        result.writeSeconds = save.Seconds();
        const std::string path = model->GetLastSaveLocation();
        result.sealSeconds = SealSeconds(path, model->GetMeshAssetDirectory());
        const std::string meshFile =
            model->GetMeshAssetDirectory() + "/" + MeshRecordDirectory(path) + "/DefaultMasterMesh.msh";
        result.flushSeconds = FlushSeconds(path, meshFile);
        {
            std::string difference;
            VornBench::Clock confirm;
            if (Vorn::MasterMesh::getInstance().ConfirmExactMeshFile(meshFile, difference)) {
                result.confirmSeconds = confirm.Seconds();
            }
        }
        // The same model as documents were saved before seals: no seal, no
        // mesh record, the master mesh file in the mesh directory itself.
        const std::string legacy = directory + "/legacy";
        std::filesystem::create_directories(legacy + "/mesh");
        std::filesystem::copy_file(model->GetMeshAssetDirectory() + "/" + MeshRecordDirectory(path) +
                                       "/DefaultMasterMesh.msh",
                                   legacy + "/mesh/DefaultMasterMesh.msh");
        model->GetDocument()->Main().FindChild(0).FindChild(3).ForgetAllAttributes();
        {
            std::ofstream out(legacy + "/Bench.cbf", std::ios::binary);
            Vorn::Model::GetApplication()->SaveAs(model->GetDocument(), out);
        }
        Vorn::Model::CloseModel(model);
        VornBench::Clock load;
        model = Vorn::Model::LoadModel(path);
        result.readSeconds = load.Seconds();
        if (model) {
            result.elementsRead = static_cast<long>(Vorn::MasterMesh::getInstance().GetElementStoragePtr()->Size());
            Vorn::Model::CloseModel(model);
        }
        VornBench::Clock legacyLoad;
        model = Vorn::Model::LoadModel(legacy + "/Bench.cbf");
        if (model) result.legacyReadSeconds = legacyLoad.Seconds();
        return result;
    });
}

// A small model of the name in folder: a box as a geometry item, a grid of
// 2,000 triangles as a mesh item; saved.
Vorn::Model* SmallModel(const std::string& folder, const std::string& name)
{
    Vorn::Model* model = new Vorn::Model(Vorn::ModelConfiguration{folder, name, "geo", "mesh"});
    Handle(GEOM_Object) box = GEOMImpl_Gen::GetGeometryEngine()->AddObject(1);
    box->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(BRepPrimAPI_MakeBox(10, 20, 30).Shape());
    const int geometry = model->AddFile("Part", model->AddContainer("Geometry").GetInstanceID()).GetInstanceID();
    model->AddGeometry(geometry, box, false, false, {});
    const int mesh = model->AddFile("Plate", model->AddContainer("Mesh").GetInstanceID()).GetInstanceID();
    Vorn::Mesh source = VornBench::MakeStandaloneGrid(VornBench::MakeGrid(32));
    std::unordered_map<std::string, int> solverTypes;
    model->AddMesh(mesh, source, solverTypes, false);
    model->SaveModel();
    return model;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// One save and one load of the model "plate" in folder, timed; false when
// either fails.
bool SaveAndLoadOnce(const std::string& folder, std::vector<double>& saves, std::vector<double>& loads)
{
    Vorn::Model* model = Vorn::Model::LoadModel(folder + "/plate.cbf");
    if (!model) return false;
    model->AddContainer("More");
    VornBench::Clock save;
    const bool saved = model->SaveModel();
    saves.push_back(save.Seconds());
    Vorn::Model::CloseModel(model);
    VornBench::Clock load;
    model = Vorn::Model::LoadModel(folder + "/plate.cbf");
    loads.push_back(load.Seconds());
    if (model) Vorn::Model::CloseModel(model);
    return saved && model;
}

// 300 other documents in folder, each with a master mesh folder and a T2G
// file of an identity of its own beside the model's (copies of the
// sibling's document: their identity is not the model's, as another
// model's is not).
void AddOtherDocuments(const std::string& folder)
{
    namespace fs = std::filesystem;
    const std::string document = folder + "/bracket.cbf";
    const std::string meshFile =
        folder + "/mesh/" + MeshRecordDirectory(document) + "/DefaultMasterMesh.msh";
    for (int i = 0; i < 300; ++i) {
        const std::string identity = Vorn::NewDocumentIdentity();
        fs::copy_file(document, folder + "/other" + std::to_string(i) + ".cbf");
        const std::string master = folder + "/mesh/master-" + identity + "-1-1-1a2b";
        fs::create_directories(master);
        fs::copy_file(meshFile, master + "/DefaultMasterMesh.msh");
        std::ofstream(folder + "/geo/" + std::to_string(i + 1) + "_" + std::to_string(i + 2) + "_Part." + identity +
                      ".t2g")
            << "a shape";
    }
}

void Surroundings(const std::string& directory)
{
    namespace fs = std::filesystem;
    // Three like trees, the second with 300 unrelated documents two folders
    // above the model, the third with 300 other documents in the model's
    // own folder; saves and loads alternate between them, so that what else
    // the machine does weighs on all alike.
    const std::string alone = directory + "/alone/projects/model";
    const std::string surrounded = directory + "/surrounded/projects/model";
    const std::string beside = directory + "/beside/projects/model";
    Result result = InChild([&]() {
        Result times;
        for (const std::string& folder : {alone, surrounded, beside}) {
            fs::create_directories(folder);
            Vorn::Model::CloseModel(SmallModel(folder, "bracket"));  // the sibling
            Vorn::Model::CloseModel(SmallModel(folder, "plate"));
        }
        for (int i = 0; i < 300; ++i) {
            fs::copy_file(surrounded + "/bracket.cbf",
                          directory + "/surrounded/unrelated" + std::to_string(i) + ".cbf");
        }
        AddOtherDocuments(beside);
        const std::string folders[3] = {alone, surrounded, beside};
        std::vector<double> saves[3];
        std::vector<double> loads[3];
        std::vector<double> warming;
        for (int i = 0; i < 3; ++i) {  // the first saves and loads of a process cost more
            for (const std::string& folder : folders) SaveAndLoadOnce(folder, warming, warming);
        }
        for (int i = 0; i < 25; ++i) {
            for (int f = 0; f < 3; ++f) {
                if (!SaveAndLoadOnce(folders[f], saves[f], loads[f])) return times;
            }
        }
        times.writeSeconds = Median(saves[0]);
        times.readSeconds = Median(loads[0]);
        times.surroundedWriteSeconds = Median(saves[1]);
        times.surroundedReadSeconds = Median(loads[1]);
        times.besideWriteSeconds = Median(saves[2]);
        times.besideReadSeconds = Median(loads[2]);
        return times;
    });
    std::printf("model_save_load (surroundings): beside a sibling, with 0 / 300 unrelated documents two folders "
                "up: save %.4f s / %.4f s, ratio %.2f (goal <= 1.10); load %.4f s / %.4f s, ratio %.2f "
                "(goal <= 1.10)\n",
                result.writeSeconds, result.surroundedWriteSeconds, result.surroundedWriteSeconds / result.writeSeconds,
                result.readSeconds, result.surroundedReadSeconds, result.surroundedReadSeconds / result.readSeconds);
    std::printf("model_save_load (surroundings): beside a sibling, with 0 / 300 other documents in its own "
                "folder: save %.4f s / %.4f s, ratio %.2f (goal <= 1.20); load %.4f s / %.4f s, ratio %.2f "
                "(goal <= 1.20)\n",
                result.writeSeconds, result.besideWriteSeconds, result.besideWriteSeconds / result.writeSeconds,
                result.readSeconds, result.besideReadSeconds, result.besideReadSeconds / result.readSeconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    Vorn::Log::SetOutputFile("/dev/null");
    const std::string directory = MakeDirectory("vorn_model_save_load_bench");
    Surroundings(directory);
    if (argc > 1 && std::strcmp(argv[1], "--surroundings") == 0) {
        std::error_code ec;
        std::filesystem::remove_all(directory, ec);
        return 0;
    }
    double modelTotal[2] = {0, 0};
    const int sizes[2] = {316, 707};  // 199,712 and 999,698 triangles
    for (int s = 0; s < 2; ++s) {
        const VornBench::Grid grid = VornBench::MakeGrid(sizes[s]);
        const std::string gmshDirectory = directory + "/gmsh" + std::to_string(s);
        const std::string modelDirectory = directory + "/model" + std::to_string(s);
        std::filesystem::create_directories(gmshDirectory);
        std::filesystem::create_directories(modelDirectory);
        const Result gmsh = Gmsh(grid, gmshDirectory, false);
        const Result gmshBinary = Gmsh(grid, gmshDirectory, true);
        const double gmshTime = gmsh.writeSeconds + gmsh.readSeconds;
        const double gmshBinaryTime = gmshBinary.writeSeconds + gmshBinary.readSeconds;
        for (bool asComponentItem : {false, true}) {
            std::filesystem::remove_all(modelDirectory);
            std::filesystem::create_directories(modelDirectory);
            const Result model = Model(grid, modelDirectory, asComponentItem);
            const double modelTime = model.writeSeconds + model.readSeconds;
            if (!asComponentItem) modelTotal[s] = modelTime;
            std::printf("model_save_load (%s): %zu triangles; gmsh write %.3f s + read %.3f s (%ld read), "
                        "peak +%ld MB; model save %.3f s + load %.3f s (%ld read), peak +%ld MB; save ratio %.2f, "
                        "load ratio %.2f, time ratio %.2f (goal <= 5.00), memory ratio %.2f (goal <= 4.00); "
                        "checksums and commit point %.3f s = %.1f %% of the save (goal <= 10 %%); "
                        "flushing and locking %.3f s = %.1f %% of the save (goal <= 5 %%); "
                        "mesh file confirmation %.3f s = %.1f %% of the save, with flushing and locking "
                        "%.1f %% (goal <= 10 %%); "
                        "gmsh binary MSH 4.1 write %.3f s + read %.3f s (%ld read), save ratio %.2f, "
                        "load ratio %.2f, time ratio %.2f; "
                        "load of the same model saved before seals %.3f s\n",
                        asComponentItem ? "component item" : "master mesh", grid.elementTags.size(),
                        gmsh.writeSeconds, gmsh.readSeconds, gmsh.elementsRead, gmsh.peakGrowthKb / 1024,
                        model.writeSeconds, model.readSeconds, model.elementsRead, model.peakGrowthKb / 1024,
                        model.writeSeconds / gmsh.writeSeconds, model.readSeconds / gmsh.readSeconds,
                        modelTime / gmshTime, double(model.peakGrowthKb) / double(gmsh.peakGrowthKb),
                        model.sealSeconds, 100.0 * model.sealSeconds / model.writeSeconds, model.flushSeconds,
                        100.0 * model.flushSeconds / model.writeSeconds, model.confirmSeconds,
                        100.0 * model.confirmSeconds / model.writeSeconds,
                        100.0 * (model.confirmSeconds + model.flushSeconds) / model.writeSeconds,
                        gmshBinary.writeSeconds,
                        gmshBinary.readSeconds, gmshBinary.elementsRead,
                        model.writeSeconds / gmshBinary.writeSeconds, model.readSeconds / gmshBinary.readSeconds,
                        modelTime / gmshBinaryTime, model.legacyReadSeconds);
            std::fflush(stdout);
        }
    }
    std::printf("model_save_load: 1,000,000 case / 200,000 case time ratio %.2f (goal <= 6.00)\n",
                modelTotal[1] / modelTotal[0]);
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
    return 0;
}
