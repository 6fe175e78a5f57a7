// Construction, name, version, solver profile and the asset directories of a
// model document.
#include "model/ModelOperations/Model.h"

#include <filesystem>
#include <unordered_map>
#include <utility>

#include <BinDrivers.hxx>
#include <TDF_Data.hxx>
#include <TDataStd_Name.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/IOTools/FileTools.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/MeshFactory/MeshFactory.h"
#include "model/ModelOperations/ModelFiles.h"

namespace Vorn {

namespace {

// Joins a directory and a relative path with "/" (the one separator on
// every platform this runs on); the empty directory is the current one.
std::string JoinPath(const std::string& directory, const std::string& relative) {
    std::string base = directory.empty() ? std::string(".") : directory;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") return base + relative;
    return base + "/" + relative;
}

// The model that holds the process-wide master mesh, and whether the master
// mesh holds the mesh of a model at all (also of one destroyed since): a
// mesh built through the master mesh alone, before any model took it, is
// adopted by the first model as it is.
const Model* g_masterMeshHolder = nullptr;
bool g_masterMeshHasModel = false;

// The open models by the data of their documents: an item label leads to
// the model whose tree it belongs to (Model::OwnerOf).
std::unordered_map<const TDF_Data*, Model*>& Owners() {
    static std::unordered_map<const TDF_Data*, Model*> owners;
    return owners;
}

std::string Describe(const Model& model) {
    return "model '" + model.GetModelName() + "' (" + model.GetDocumentPath() + ")";
}

}  // namespace

opencascade::handle<TDocStd_Application> Model::GetApplication() {
    // One application for the process, set up once on first use (also when
    // the first call is a load); never closed. The binary format is defined
    // once: defining it again would only register the same drivers twice.
    static const opencascade::handle<TDocStd_Application> application = [] {
        opencascade::handle<TDocStd_Application> app = new TDocStd_Application();
        BinDrivers::DefineFormat(app);
        return app;
    }();
    return application;
}

bool Model::IsSafeAssetPath(const std::string& path, std::string* reason) {
    auto refuse = [reason](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    if (path.empty()) return refuse("the asset path is empty");
    if (path.find('\0') != std::string::npos) return refuse("the asset path holds a zero byte");
    if (path.front() == '/' || path.front() == '\\' || (path.size() > 1 && path[1] == ':')) {
        return refuse("the asset path '" + path + "' is not relative");
    }
    // Both separators count, so that a path written for another platform
    // cannot climb out either.
    bool below = false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::string part =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return refuse("the asset path '" + path + "' holds \"..\"");
        if (!part.empty() && part != ".") below = true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!below) return refuse("the asset path '" + path + "' does not lie below the model directory");
    return true;
}

std::string Model::ResolveAssetDirectory(const std::string& base, const std::string& path) {
    namespace fs = std::filesystem;
    std::string reason;
    if (!IsSafeAssetPath(path, &reason)) throw LumarcException(reason);
    // weakly_canonical resolves the links of the part of the path that
    // exists and takes the rest lexically; a link loop or an unreadable
    // component is an error, and so a refusal.
    std::error_code ec;
    const fs::path absoluteBase = fs::absolute(fs::path(base.empty() ? "." : base), ec);
    fs::path resolvedBase;
    fs::path resolved;
    if (!ec) resolvedBase = fs::weakly_canonical(absoluteBase, ec).lexically_normal();
    if (!ec) resolved = fs::weakly_canonical(absoluteBase / path, ec).lexically_normal();
    if (ec) {
        throw LumarcException("the asset path '" + path + "' cannot be resolved below '" + base + "': " +
                              ec.message());
    }
    // weakly_canonical takes a dangling link as a name still to be made: a
    // directory made through it would land wherever the link points.
    fs::path prefix;
    for (const fs::path& part : absoluteBase / path) {
        prefix /= part;
        const fs::file_status own = fs::symlink_status(prefix, ec);
        if (!ec && fs::is_symlink(own) && !fs::exists(fs::status(prefix, ec))) {
            throw LumarcException("the asset path '" + path + "' passes through the dangling symbolic link " +
                                  prefix.string());
        }
    }
    ec.clear();
    if (!resolvedBase.has_filename()) resolvedBase = resolvedBase.parent_path();
    if (!resolved.has_filename()) resolved = resolved.parent_path();
    const fs::path relative = resolved.lexically_relative(resolvedBase);
    if (relative.empty() || relative == "." || *relative.begin() == "..") {
        throw LumarcException("the asset path '" + path + "' leads to " + resolved.string() +
                              ", which does not lie below the model directory " + resolvedBase.string() +
                              " once symbolic links are resolved");
    }
    return resolved.string();
}

bool Model::HoldsMasterMesh() const { return g_masterMeshHolder == this; }

const Model* Model::MasterMeshHolder() { return g_masterMeshHolder; }

void Model::RequireMasterMesh() const {
    if (HoldsMasterMesh()) return;
    const std::string message =
        "The " + Describe(*this) + " no longer holds the master mesh: " +
        (g_masterMeshHolder ? Describe(*g_masterMeshHolder) + " holds it now" : std::string("no model holds it now")) +
        ". One model holds the master mesh at a time; load this model's document again to go on working on it" +
        (m_lastSaveLocation.empty() ? std::string(".") : " (last saved as " + m_lastSaveLocation + ").");
    VORN_LOG_ERROR(message, "Vorn::Model::RequireMasterMesh");
    throw LumarcException(message);
}

void Model::_takeMasterMesh() {
    if (g_masterMeshHolder == this) return;
    if (g_masterMeshHolder != nullptr && g_masterMeshHolder != m_replacing) {
        VORN_LOG_WARN("The " + Describe(*g_masterMeshHolder) + " no longer holds the master mesh: " + Describe(*this) +
                          " takes it; the other model's calls raise from now on.",
                      "Vorn::Model::_takeMasterMesh");
    }
    if (g_masterMeshHasModel) MasterMesh::deleteInstance();
    g_masterMeshHolder = this;
    g_masterMeshHasModel = true;
}

void Model::_releaseMasterMesh() {
    if (g_masterMeshHolder != this) return;
    MasterMesh::deleteInstance();
    g_masterMeshHolder = nullptr;
    g_masterMeshHasModel = false;
}

Model::Model(ModelConfiguration configuration)
    : m_name(configuration.ModelDocumentName), m_modelDirectory(configuration.ModelBasePath) {
    // Validate before anything touches the disk.
    try {
        if (m_name.find('\0') != std::string::npos) {
            throw LumarcException(std::string("the model name holds a zero byte; a model name cannot hold one"));
        }
        ResolveAssetDirectory(m_modelDirectory, configuration.GeometryAssetExportsPath);
        ResolveAssetDirectory(m_modelDirectory, configuration.MeshAssetExportsPath);
    } catch (const LumarcException& e) {
        const std::string message = std::string("Cannot create model: ") + e.what() + ".";
        VORN_LOG_ERROR(message, "Vorn::Model::Model");
        throw LumarcException(message);
    }

    // The model directory and the asset directories, with their parents: a
    // model in a folder not made yet can be saved like any other, and an
    // asset path such as "sub/mesh" makes "sub" too.
    try {
        const std::string directory = m_modelDirectory.empty() ? std::string(".") : m_modelDirectory;
        std::string problem;
        if (!FileTools::CreateDirectoryWithParents(directory, problem)) {
            throw LumarcException("the model directory " + directory + " cannot be created: " + problem);
        }
        _makeAssetDirectories(configuration.GeometryAssetExportsPath, configuration.MeshAssetExportsPath);
    } catch (const LumarcException& e) {
        const std::string message = std::string("Cannot create model: ") + e.what() + ".";
        VORN_LOG_ERROR(message, "Vorn::Model::Model");
        throw LumarcException(message);
    }

    const opencascade::handle<TDocStd_Application> application = GetApplication();
    application->NewDocument("BinOcaf", m_document);
    if (m_document.IsNull()) {
        throw LumarcException("Cannot initialize model because main document was null!");
    }
    _fetchLabels();
    _setExportPaths(configuration.GeometryAssetExportsPath, configuration.MeshAssetExportsPath);
    SetModelName(m_name);
    SetModelVersion(kNewModelVersion);
    // Last: a construction that failed leaves the master mesh to its holder.
    _takeMasterMesh();
    _registerOwner();
}

Model::Model(opencascade::handle<TDocStd_Document> document, const std::string& documentPath)
    : m_name("<TO_BE_LOADED_FROM_FILE>") {
    GetApplication();
    m_document = std::move(document);
    if (m_document.IsNull()) {
        throw LumarcException("Cannot initialize model because main document was null!");
    }
    // The narrow path that was opened, not the document's own copy of it:
    // that one is decoded text and may not narrow back byte for byte.
    m_modelDirectory = FileTools::GetDirectoryAbove(documentPath);
    _fetchLabels();
    _registerOwner();
}

Model::~Model() {
    if (g_masterMeshHolder == this) g_masterMeshHolder = nullptr;
    const auto owner = Owners().find(m_ownerKey);
    if (owner != Owners().end() && owner->second == this) Owners().erase(owner);
}

void Model::_registerOwner() {
    m_ownerKey = m_document->GetData().get();
    Owners()[m_ownerKey] = this;
}

Model* Model::OwnerOf(const TDF_Label& label) {
    if (label.IsNull()) return nullptr;
    const auto owner = Owners().find(label.Data().get());
    return owner == Owners().end() ? nullptr : owner->second;
}

void Model::_fetchLabels() {
    if (m_document.IsNull()) {
        throw LumarcException("Cannot initialize model because main document was null!");
    }
    m_main = m_document->Main();
    m_info = m_main.FindChild(0, Standard_True);
    m_itemRoot = m_main.FindChild(1, Standard_True);
    m_meshRoot = m_main.FindChild(3, Standard_True);
    m_geometryRoot = m_main.FindChild(2, Standard_True);
    m_geometryInstances = m_geometryRoot.FindChild(0, Standard_True);
}

void Model::_makeAssetDirectories(const std::string& geometryPath, const std::string& meshPath) const {
    // Both paths are checked, links resolved, before either directory is
    // created. What the directories hold stays: the files of saved models
    // (this one's or others' of the same directory) go only in the sweep of
    // a save, when no document names them.
    std::string geometryDirectory;
    std::string meshDirectory;
    try {
        geometryDirectory = ResolveAssetDirectory(m_modelDirectory, geometryPath);
        meshDirectory = ResolveAssetDirectory(m_modelDirectory, meshPath);
    } catch (const LumarcException& e) {
        throw LumarcException(std::string("Refusing asset directory: ") + e.what());
    }
    for (const std::string& directory : {geometryDirectory, meshDirectory}) {
        std::string problem;
        if (!FileTools::CreateDirectoryWithParents(directory, problem)) {
            throw LumarcException("the asset directory " + directory + " cannot be created: " + problem);
        }
    }
}

void Model::_setExportPaths(const std::string& geometryPath, const std::string& meshPath) {
    const std::string geometry = geometryPath;  // the argument may be the field itself
    const std::string mesh = meshPath;
    _makeAssetDirectories(geometry, mesh);

    m_geometryExportPath = geometry;
    TDataStd_Name::Set(m_info.FindChild(1, Standard_True), ToStoredName(m_geometryExportPath));
    m_meshExportPath = mesh;
    MeshFactory::SetExportDirectory(GetMeshAssetDirectory());
    TDataStd_Name::Set(m_info.FindChild(2, Standard_True), ToStoredName(m_meshExportPath));
}

bool Model::SetModelName(const std::string& name) {
    // A stored name ends at a zero byte: such a name would come back cut.
    if (name.find('\0') != std::string::npos) {
        throw LumarcException(std::string("The model name holds a zero byte; a model name cannot hold one."));
    }
    m_name = name;
    TDataStd_Name::Set(m_info, ToStoredName(name));
    return true;
}

std::string Model::GetModelName() const {
    Handle(TDataStd_Name) name;
    if (m_info.IsNull() || !m_info.FindAttribute(TDataStd_Name::GetID(), name)) {
        VORN_LOG_ERROR("Model document has no name saved to it!", "Vorn::Model::GetModelName");
        return std::string();
    }
    return ExtendedStringToStdString(name->Get());
}

std::string Model::GetModelVersion() const {
    Handle(TDataStd_Name) version;
    const TDF_Label label = m_info.IsNull() ? TDF_Label() : m_info.FindChild(0, Standard_True);
    if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), version)) {
        VORN_LOG_ERROR("Model document has no versioning saved to it!", "Vorn::Model::GetModelVersion");
        return std::string();
    }
    return ExtendedStringToStdString(version->Get());
}

void Model::SetModelVersion(std::string version) {
    m_version = std::move(version);
    Handle(TDataStd_Name) attribute =
        TDataStd_Name::Set(m_info.FindChild(0, Standard_True), ToStoredName(m_version));
    if (attribute.IsNull()) {
        VORN_LOG_ERROR("Failed to set model document version. Cannot proceed.",
                       "Vorn::Model::SetModelVersion");
        throw LumarcException("Unable to set document version");
    }
}

void Model::SetSolverProfile(SolverProfile profile) {
    RequireMasterMesh();
    MasterMesh::getInstance().GetAnalysisDeckSettingsPtr()->SetSolverProfile(profile);
}

SolverProfile Model::GetSolverProfile() const {
    RequireMasterMesh();
    return MasterMesh::getInstance().GetAnalysisDeckSettingsPtr()->GetSolverProfile();
}

std::vector<int> Model::GetAddedItemIDs() { return m_addedItemIds; }

std::string Model::GetLastSaveLocation() const { return m_lastSaveLocation; }

std::string Model::GetModelDirectory() const { return m_modelDirectory; }

std::string Model::GetGeometryAssetDirectory() const {
    return JoinPath(m_modelDirectory, m_geometryExportPath);
}

std::string Model::GetMeshAssetDirectory() const { return JoinPath(m_modelDirectory, m_meshExportPath); }

std::string Model::GetDocumentPath() const {
    // The model name becomes a plain file name of its own (ModelFileStem):
    // it can never leave the model directory, stays within 255 bytes with
    // ".cbf", and no other name gives it.
    return JoinPath(m_modelDirectory, ModelFileStem(m_name) + ".cbf");
}

}  // namespace Vorn
