#pragma once
// The process-wide gmsh session: starts gmsh on first use, keeps the mesh
// export directory, switches the current gmsh model between the master mesh
// and standalone meshes, and restarts the session after a gmsh failure.
#include <functional>
#include <string>

class GEOMImpl_Gen;

namespace Vorn {

class Mesh;

class MeshEngineWrapper {
public:
    static MeshEngineWrapper& getInstance();
    ~MeshEngineWrapper();

    MeshEngineWrapper(const MeshEngineWrapper&) = delete;
    MeshEngineWrapper& operator=(const MeshEngineWrapper&) = delete;

    void SetMeshExportPath(std::string path) { m_meshExportPath = std::move(path); }
    std::string GetMeshExportPath() const { return m_meshExportPath; }
    std::string GetWorkingDirectory() const;

    static std::string GenerateMeshModelName();

    void ActivateMasterMesh() const;
    bool ActivateMesh(const Mesh& mesh) const;
    bool IsMeshActive(const Mesh& mesh) const;
    bool DoesMeshExist(const Mesh& mesh) const;
    bool RemoveMesh(const Mesh& mesh) const;
    // Restarts gmsh, keeping only the master model: saved to a backup file,
    // read back from it, and rebuilt from a copy in memory when the backup
    // cannot be read back (the backup is then kept and its path logged).
    void ResetGmshSession() const;
    // Restarts gmsh with the session options and no model of the session,
    // saving and reading back nothing. For a child process
    // (core/Process/IsolatedCall.h) whose work needs a clean gmsh and none
    // of the models its copy of the session holds; never for the session
    // itself, whose master mesh would be lost.
    static void RestartWithoutModels();
    // For tests: called with the backup's path after it is written and before
    // it is read back.
    static void SetBackupHookForTesting(std::function<void(const std::string&)> hook);

    void ActivateTemporaryExportMesh() const {}
    void DebugViewer() const {}
    void ValidateMasterMeshState() const {}

    GEOMImpl_Gen* GetGeometryEngine() const { return m_geometryEngine; }

private:
    MeshEngineWrapper();
    static void _setSessionOptions();

    GEOMImpl_Gen* m_geometryEngine = nullptr;
    std::string m_meshExportPath;
};

}  // namespace Vorn
