#include "mesh/MeshEngineWrapper.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/IOTools/FileTools.h"
#include "core/Log/Log.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/Entities/Mesh.h"
#include "mesh/GmshApi.h"

namespace Vorn {

namespace {
std::atomic<int> g_modelNameCounter{0};
std::function<void(const std::string&)> g_backupHook;

// Nodes and elements of the current model, counted entity by entity so that
// only one entity's elements are copied at a time.
std::pair<std::size_t, std::size_t> CountCurrentModel()
{
    std::size_t nodes = 0;
    std::size_t elements = 0;
    Gmsh::forEachEntityMesh([&](const Gmsh::EntityMesh& content) {
        nodes += content.nodeTags.size();
        for (const auto& typeTags : content.elementTags) elements += typeTags.size();
    });
    return {nodes, elements};
}

}  // namespace

MeshEngineWrapper& MeshEngineWrapper::getInstance()
{
    static MeshEngineWrapper instance;
    return instance;
}

MeshEngineWrapper::MeshEngineWrapper()
{
    m_geometryEngine = GEOMImpl_Gen::GetGeometryEngine();
    if (!Gmsh::isInitialized()) {
        Gmsh::initialize(0, nullptr, true);
        Gmsh::option::setNumber("Mesh.SaveAll", 1);
    }
    Gmsh::option::setNumber("General.Verbosity", 1);
    Gmsh::option::setNumber("General.Terminal", 0);
    VORN_LOG_INFO("Turned off GMSH verbosity", "Vorn::MeshEngineWrapper::MeshEngineWrapper");
    VORN_LOG_INFO("Mesh engine wrapper was initialized!", "Vorn::MeshEngineWrapper::MeshEngineWrapper");
}

MeshEngineWrapper::~MeshEngineWrapper()
{
    // Runs during static destruction at process exit. gmsh is deliberately
    // not finalised here: by then other libraries' static objects (Open
    // CASCADE's among them) may already be gone, and tearing down gmsh's
    // models against them crashes the exiting process now and then. The
    // operating system reclaims the session's memory.
}

void MeshEngineWrapper::_setSessionOptions()
{
    Gmsh::option::setNumber("Mesh.SaveAll", 1);
    Gmsh::option::setNumber("General.Verbosity", 1);
    Gmsh::option::setNumber("General.Terminal", 0);
}

void MeshEngineWrapper::RestartWithoutModels()
{
    Gmsh::finalize();
    Gmsh::initialize(0, nullptr, true);
    _setSessionOptions();
}

std::string MeshEngineWrapper::GetWorkingDirectory() const
{
    return FileTools::GetDirectoryAbove(m_meshExportPath);
}

std::string MeshEngineWrapper::GenerateMeshModelName()
{
    const int value = ++g_modelNameCounter;
    return "tmpmesh_" + std::to_string(value);
}

void MeshEngineWrapper::ActivateMasterMesh() const
{
    MasterMesh& master = MasterMesh::getInstance();
    Gmsh::model::setCurrent(master.GetModelName());
    Gmsh::model::setFileName(master.GetFileName());
}

bool MeshEngineWrapper::ActivateMesh(const Mesh& mesh) const
{
    const std::string name = mesh.GetModelName();
    if (!DoesMeshExist(mesh)) {
        Gmsh::model::add(name);
        VORN_LOG_INFO("Added new mesh called " + name, "Vorn::MeshEngineWrapper::ActivateMesh");
    }
    Gmsh::model::setCurrent(name);
    Gmsh::model::setFileName(name);
    return true;
}

bool MeshEngineWrapper::IsMeshActive(const Mesh& mesh) const
{
    std::string current;
    Gmsh::model::getCurrent(current);
    return current == mesh.GetModelName();
}

bool MeshEngineWrapper::DoesMeshExist(const Mesh& mesh) const
{
    std::vector<std::string> names;
    Gmsh::model::list(names);
    for (const auto& name : names) {
        if (name == mesh.GetModelName()) return true;
    }
    return false;
}

bool MeshEngineWrapper::RemoveMesh(const Mesh& mesh) const
{
    if (!DoesMeshExist(mesh)) {
        VORN_LOG_WARN("Cannot remove mesh called " + mesh.GetFileName() + " because it does not exist.",
                      "Vorn::MeshEngineWrapper::RemoveMesh");
        return false;
    }
    ActivateMesh(mesh);
    Gmsh::model::remove();
    return true;
}

void MeshEngineWrapper::SetBackupHookForTesting(std::function<void(const std::string&)> hook)
{
    g_backupHook = std::move(hook);
}

void MeshEngineWrapper::ResetGmshSession() const
{
    const char* fn = "Vorn::MeshEngineWrapper::ResetGmshSession";
    VORN_LOG_WARN("Performing full GMSH session reset to recover from stuck CTX lock.", fn);
    MasterMesh& master = MasterMesh::getInstance();
    const std::string name = master.GetModelName();

    // The backup goes to a file of its own, never over the master mesh file of
    // a saved model. It carries the master's name so that gmsh names the
    // reopened model after it.
    // A fresh directory for the backup: below the export directory when it
    // exists, else below the system's temporary directory.
    const std::string backupDirectory =
        FileTools::MakeTemporaryDirectory(m_meshExportPath, "vorn_gmsh_reset_");
    std::string backup;
    bool saved = false;
    try {
        if (backupDirectory.empty()) throw std::runtime_error("no temporary directory");
        backup = backupDirectory + "/" + name + ".msh";
        Gmsh::model::setCurrent(name);
        Gmsh::option::setNumber("Mesh.SaveAll", 1);
        Gmsh::write(backup);
        saved = true;
        VORN_LOG_INFO("GMSH reset: saved master mesh to " + backup, fn);
    } catch (...) {
        VORN_LOG_WARN("GMSH reset: could not save master mesh (it may be empty). Proceeding with empty reload.",
                      fn);
    }
    // The master model is kept in memory too: the tables of the master mesh
    // outlive the restart, so a model that cannot be read back from the file
    // is rebuilt from this copy rather than left empty under them.
    MasterMesh::ModelCopy copy;
    bool copied = false;
    try {
        Gmsh::model::setCurrent(name);
        copy = master.CopyModel();
        copied = true;
    } catch (const std::exception& e) {
        VORN_LOG_WARN(std::string("GMSH reset: could not copy the master mesh model: ") + e.what(), fn);
    }
    const bool holdsMesh = master.GetMaxNodeTag() > 0 || master.GetElementStoragePtr()->Size() > 0;

    RestartWithoutModels();

    bool reloaded = false;
    if (saved) {
        try {
            if (g_backupHook) g_backupHook(backup);
            Gmsh::open(backup);
            std::string current;
            Gmsh::model::getCurrent(current);
            if (current != name) throw std::runtime_error("backup opened under another name");
            if (copied) {
                const std::pair<std::size_t, std::size_t> counts = CountCurrentModel();
                if (counts.first != copy.nodeTags.size() || counts.second != copy.ElementCount()) {
                    throw std::runtime_error("the backup gave " + std::to_string(counts.first) + " of " +
                                             std::to_string(copy.nodeTags.size()) + " nodes and " +
                                             std::to_string(counts.second) + " of " +
                                             std::to_string(copy.ElementCount()) + " elements");
                }
            }
            reloaded = true;
            VORN_LOG_INFO("GMSH reset: reloaded master mesh from " + backup, fn);
        } catch (const std::exception& e) {
            VORN_LOG_ERROR("GMSH reset: could not reload the master mesh from " + backup + " (" + e.what() +
                               "); the backup is kept there.",
                           fn);
        } catch (...) {
            VORN_LOG_ERROR("GMSH reset: could not reload the master mesh from " + backup + "; the backup is kept there.",
                           fn);
        }
    }
    if (!reloaded) {
        // Whatever a failed reading left goes; the master starts from an
        // empty model of its name.
        std::vector<std::string> names;
        Gmsh::model::list(names);
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            Gmsh::model::setCurrent(name);
            Gmsh::model::remove();
        }
        Gmsh::model::add(name);
        Gmsh::model::setCurrent(name);
        if (!saved) {
            VORN_LOG_WARN("GMSH reset: no backup found - created empty master mesh model.", fn);
        }
    }
    Gmsh::model::setFileName(master.GetFileName());
    master.AfterSessionReset(reloaded);
    if (!reloaded && holdsMesh) {
        const std::string kept = saved ? "; its backup is kept at " + backup : "";
        if (!copied) {
            VORN_LOG_ERROR("GMSH reset: the master mesh model is lost" + kept, fn);
            throw std::runtime_error("GMSH reset: the master mesh model is lost" + kept);
        }
        try {
            master.RestoreModel(copy);
            VORN_LOG_WARN("GMSH reset: rebuilt the master mesh model from memory (" +
                              std::to_string(copy.nodeTags.size()) + " nodes, " + std::to_string(copy.ElementCount()) +
                              " elements).",
                          fn);
        } catch (const std::exception& e) {
            VORN_LOG_ERROR("GMSH reset: the master mesh model could not be rebuilt (" + std::string(e.what()) + ")" + kept,
                           fn);
            throw std::runtime_error("GMSH reset: the master mesh model could not be rebuilt" + kept);
        }
    }

    // The backup goes only once the model came back from it.
    if (reloaded || !saved) {
        std::error_code ec;
        if (!backup.empty()) std::filesystem::remove(backup, ec);
        if (!backupDirectory.empty()) std::filesystem::remove(backupDirectory, ec);
    }
    VORN_LOG_INFO("GMSH session reset complete.", fn);
}

}  // namespace Vorn
