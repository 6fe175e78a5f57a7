#pragma once
// The model document: one binary OCAF document (".cbf") with a fixed label
// layout, the asset directories beside it, the model's instance-ID table and
// the list of items added to it.
//
// Label layout (item IDs lie in 1..1048575, so they never meet the fixed tags
// 0, 500000000, 600000000 and 700000000 under Main:3):
//   Main:0                 TDataStd_Name model name; TDataStd_ByteArray ID
//                          table (0..1048576); TDataStd_IntegerArray added-item
//                          list in order (0..n-1, or one 0 for an empty list)
//   Main:0:0               TDataStd_Name version ("25.04.21" for a new model)
//   Main:0:1, Main:0:2     TDataStd_Name geometry / mesh asset path (relative)
//   Main:0:3               TDataStd_Name the master mesh record of the last
//                          save (ModelFiles.h); absent in documents saved
//                          before it existed
//   Main:1                 item tree: containers are children of Main:1,
//                          folders and files children of their parent's label
//   Main:2:0:<item ID>     geometry instance of an item
//   Main:2:<shape ID>      one main shape record with its sub-shapes below it;
//                          TDataStd_Real the mesh size of its T2G file and
//                          TDataStd_AsciiString the file's size and checksum
//                          (ModelFiles.h), both absent in shapes added before
//                          they existed
//   Main:3:0               node repository
//   Main:3:500000000       element model and solver profile
//   Main:3:600000000       kinematic couplings
//   Main:3:700000000       distributing couplings
//   Main:3:<item ID>       mesh component or mesh set asset of an item
//
// Files: the document is <model directory>/<model name>.cbf; the asset
// directories are <model directory>/<geometry path> and <model
// directory>/<mesh path>. The model directory is ModelBasePath ("" means the
// current directory); for a loaded model, the directory of the opened file.
//
// The operations are split by concern: Model.cpp (construction, name,
// version, profile, directories), ModelItems.cpp (item tree),
// ModelDelete.cpp (deleting items), ModelGeometry.cpp (geometry instances),
// ModelMeshInstances.cpp (mesh component and mesh set instances),
// ModelPersistence.cpp (save, load, clear, close).
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Standard_Handle.hxx>
#include <TDF_Label.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>

class GEOM_Object;

#include "core/IDContainer/IDContainer.h"
#include "core/IOTools/WriterLock.h"
#include "mesh/Entities/MeshElement.h"
#include "geometry/Entities/GeometricShape.h"
#include "model/ModelInstances/GeometryInstance.h"
#include "model/ModelInstances/MeshComponentInstance.h"
#include "model/ModelInstances/MeshSetInstance.h"
#include "model/ModelInstances/ModelItemInstance.h"

namespace Vorn {

struct DocumentSeal;

struct ModelConfiguration {
    std::string ModelBasePath;
    std::string ModelDocumentName;
    std::string GeometryAssetExportsPath;
    std::string MeshAssetExportsPath;
};

class Model {
public:
    static constexpr const char* kNewModelVersion = "25.04.21";

    // Creates a new model, empty in memory. The model directory is created
    // with its parents when it does not exist, and so are the asset
    // directories; nothing on the disk is removed (the files of saved models
    // in the directory stay loadable; the next save sweeps what no document
    // names, see SweepModelDirectory). Throws LumarcException when an asset
    // path is not a plain relative path strictly below the base path, also
    // once symbolic links are resolved (nothing is created then), when a
    // directory cannot be created (naming it and the reason), or when the
    // document cannot be created. The new model takes the master mesh
    // (below).
    explicit Model(ModelConfiguration configuration);
    // A model destroyed while it holds the master mesh lets go of it; the
    // mesh it leaves is emptied by the next model that takes it.
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Name, version and solver profile.
    bool SetModelName(const std::string& name);
    std::string GetModelName() const;
    std::string GetModelVersion() const;
    void SetModelVersion(std::string version);
    // The profile belongs to the process-wide master mesh, not to the model.
    void SetSolverProfile(SolverProfile profile);
    SolverProfile GetSolverProfile() const;

    std::vector<int> GetAddedItemIDs();
    std::string GetLastSaveLocation() const;

    // Directories and files of the model.
    std::string GetModelDirectory() const;
    std::string GetGeometryAssetDirectory() const;
    std::string GetMeshAssetDirectory() const;
    // <model directory>/<safe file name of the model name>.cbf
    std::string GetDocumentPath() const;
    Core::IDContainer* GetIDContainer() { return &m_ids; }
    opencascade::handle<TDocStd_Document> GetDocument() const { return m_document; }
    TDF_Label GetItemRootLabel() const { return m_itemRoot; }
    TDF_Label GetGeometryInstanceRootLabel() const { return m_geometryInstances; }
    TDF_Label GetMeshRootLabel() const { return m_meshRoot; }

    // Whether an asset path is non-empty, relative, free of ".." and names a
    // directory strictly below the base path; the reason when it is not.
    // Only the text is read.
    static bool IsSafeAssetPath(const std::string& path, std::string* reason = nullptr);
    // The asset directory <base>/<path> with its symbolic links resolved (the
    // existing part of the path resolved, the rest taken lexically); throws
    // LumarcException when the text is refused by IsSafeAssetPath or the
    // resolved directory does not lie strictly below the resolved base
    // ("" means the current directory).
    static std::string ResolveAssetDirectory(const std::string& base, const std::string& path);

    // The master mesh is one per process, and one model holds it at a time:
    // the model constructed or loaded last (a load takes it once it starts
    // to fill it, so a load that fails before that leaves it where it was).
    // A model that takes the master mesh empties it when another model held
    // it before; a model that lost it can no longer save, clear, add or
    // delete meshes or sets, nor read or set the solver profile: those calls
    // throw LumarcException naming the model that holds the master mesh now.
    // Load the document again to go on working on it.
    bool HoldsMasterMesh() const;
    // The model that holds the master mesh now, or null.
    static const Model* MasterMeshHolder();
    // Throws LumarcException (logged) when this model does not hold the
    // master mesh, saying which model holds it now.
    void RequireMasterMesh() const;

    // The process-wide document application, created with the BinOcaf format
    // on first use.
    static opencascade::handle<TDocStd_Application> GetApplication();

    // The open model whose document holds the label; nullptr when none does.
    static Model* OwnerOf(const TDF_Label& label);

    // Item tree.
    ModelItemInstance GetModelItemInstance(int id);
    ModelItemInstance AddContainer(const std::string& name);
    ModelItemInstance AddFolder(const std::string& name, int parentId);
    ModelItemInstance AddFile(const std::string& name, int parentId);
    int GetContainerIdByName(const std::string& name);
    std::vector<int> GetNestedComponentIDs(int id);
    std::vector<int> GetAllNestedComponentIDs(int id);
    // The three below throw LumarcException for an unknown ID.
    int GetItemParentID(int id);
    std::vector<int> GetAllAncestors(int id);
    int GetItemNestingLevel(int id);
    // Gives the item on the label another ID: the tree edit behind
    // ModelItemInstance::SetItemId, which documents it.
    bool RenumberItem(const TDF_Label& label, int id);
    // The items below the item on the label: the items nested under its
    // label or listed in its nested-ID array, the items whose parent ID names
    // it (SetParentId moved them there), and theirs in turn; depth first,
    // listed items before the other nested ones and those before moved ones,
    // each once (also in a damaged document that holds a loop). A deletion
    // takes exactly these with the item, and SetParentId refuses a parent
    // among them, so no item ever lies below itself. root is the label that
    // holds the item tree.
    static std::vector<int> ItemsBelow(const TDF_Label& root, const TDF_Label& item);

    // Deleting items: the item, everything nested in it and what each of
    // them stores; the IDs removed.
    std::vector<int> DeleteModelInstance(int id);

    // Geometry instances
    // The item's geometry instance, or an invalid one carrying the reason.
    GeometryInstance GetGeometryInstance(int id);
    // The shape record with that ID below Main:2; an invalid record when
    // there is none. A label with incomplete attributes throws.
    GeometricShape GetGeometricShapeById(int shapeId) const;
    // Adds the object's shape as a new main shape of the file item (binding
    // the item on its first shape). Refuses, before anything is written, a
    // null handle, a null shape, an unknown item (unless temporary), a folder
    // or container and a file that stores a mesh; a failed tessellation
    // leaves the document, IDs and asset directory as they were. A memory
    // bound variable of the tessellation that holds a value it does not
    // take throws SettingError first (geomkit/IsolatedTessellation.h).
    GeometryInstance AddGeometry(int itemId, const opencascade::handle<GEOM_Object>& object,
                                 bool temporary, bool refined,
                                 std::unordered_map<std::string, bool> shapeProperties);
    // Deletes a deletable shape (a main shape with its file, or a standalone
    // sub-shape from its main shape's file); the IDs deleted and released.
    // A sub-shape's deletion writes the main shape's file anew without it;
    // when that file cannot be written (a full disk, a name the system
    // refuses, a record it cannot be written from), nothing is deleted and
    // std::runtime_error says why (RuntimeError in Python).
    std::vector<int> DeleteGeometricShape(int shapeId);
    // One kit object holding a compound of each valid instance's shapes.
    opencascade::handle<GEOM_Object> GetGeometryInstancesCompound(const std::vector<int>& instanceIds);

    // Mesh component and mesh set instances
    // The item's component instance; an invalid instance carrying the reason
    // (a WARN is logged) for an unknown item or one without a component.
    MeshComponentInstance GetMeshComponentInstance(int id);
    // Places the mesh into the master mesh as (part of) the component of the
    // file item itemId and binds the item to it; solverTypes maps element
    // shape numbers in decimal ("2") to solver element type numbers (missing:
    // 0). A first-order shape's key also gives the second-order shapes of its
    // family their type (a 6-node triangle takes S3 from "2"); a key of a
    // second-order shape ("9") wins over its family's. With preview set, the
    // transaction it would produce is returned and neither the model nor the
    // master mesh changes. Placing takes the mesh's gmsh model: a mesh placed
    // once (by this or any copy of it) is refused afterwards, naming the item
    // it went into, until it is meshed or loaded again; an empty mesh, which
    // brought nothing, may be placed again. Everything is checked first: the
    // map (a key that names no element shape throws std::invalid_argument, a
    // value that is no solver type LumarcException), the item (it exists, is
    // a file, and stores nothing or a component) and the mesh (an invalid one,
    // such as a failed meshing's, or a used-up one); a refused call leaves no
    // component, set or ID behind.
    MeshTransaction AddMesh(int itemId, Mesh& mesh, std::unordered_map<std::string, int>& solverTypes,
                            bool preview);
    MeshSetInstance GetMeshSetInstance(int id);
    // Makes the element set (elementIds not empty) or else the node set of
    // the file item itemId in the master mesh and binds the item to it. The
    // item (a file storing nothing or a set) and the IDs are checked first; a
    // refused call changes nothing. Both ID sets empty, or an item that
    // cannot hold a set, throw LumarcException; element and node IDs given
    // together, or an ID that names no element (node) of the master mesh (one
    // an edit deleted included), throw std::invalid_argument naming the first
    // of them.
    MeshSetInstance AddMeshSet(int itemId, const std::unordered_set<int>& elementIds,
                               const std::unordered_set<int>& nodeIds);
    // The mesh set item whose set is the master mesh's set setId ("item 30
    // 'Picked' of model 'M' (path)"); "" when no item of this model holds it.
    std::string DescribeMeshSetItem(int setId) const;

    // Saving, loading, clearing and closing.
    // Throws when the model does not hold the master mesh (see above);
    // otherwise writes the master mesh file into a new master mesh directory
    // and the sealed document under a temporary name; renaming the document
    // into place commits the save (ModelFiles.h). A geometry file that no
    // longer matches its record is written again first (one WARN); one that
    // cannot be fails the save. On any failure (logged
    // with the part that failed) it returns false and the earlier files and
    // GetLastSaveLocation stay as they were. The save holds the directory's
    // lock (DirectoryLock) exclusively from its first write to its end; a
    // lock not had within its wait limit fails the save, an interrupted wait
    // throws Interrupted. A lock wait variable that holds a value it does
    // not take (DirectoryLock::WaitLimitSeconds) throws SettingError before
    // anything is written. Once committed, the save sweeps the directories
    // (SweepModelDirectory). When the model directory cannot be flushed
    // after the commit, the save stands and returns true with one WARN (the
    // commit may not survive a power cut; the sweep is left out then, so the
    // previous save's files stay too).
    bool SaveModel();
    // A new model (owned by the caller, freed by CloseModel) with a fresh
    // master mesh filled from the document and its mesh file; nullptr, with
    // one ERROR line naming the file and the reason, when the file cannot be
    // loaded: missing, not a document, changed after its save (its seal or
    // the mesh file's checksum does not match), refused by a reader, with an
    // asset directory that is missing and cannot be created (with its
    // parents), or with a geometry file that does not match its record and cannot be written
    // again (one that can is, with one WARN naming it). Then
    // the half-opened document is closed, and the master mesh is left as it
    // was when the load failed before the mesh file was known good (a model
    // that holds it keeps it, with the mesh export directory), else empty. A
    // document without a seal is read in a child process first. Works before
    // any model was constructed. The document and its master mesh file are
    // read under the directory's lock held shared, so that a save committing
    // meanwhile cannot leave the load with half of each; the wait for it is
    // bounded as for a save (a bad wait setting throws SettingError before
    // anything is read). After the load the directory is swept when its
    // lock is free at once; a load never waits for it to sweep.
    // replacing: the model that the loaded one replaces (it hands over the
    // master mesh without a WARN).
    static Model* LoadModel(const std::string& path, const Model* replacing = nullptr);
    // Back to a new model under the same configuration: empty tree, all IDs
    // free, a fresh master mesh. Nothing on the disk is removed (the next
    // save sweeps what no document names). Throws when the
    // model does not hold the master mesh.
    bool ClearModel();
    // Closes the document and deletes the model; the master mesh is deleted
    // too when the model holds it (another model's mesh stays as it is).
    static bool CloseModel(Model* model);

private:
    // Around an opened document; the model directory is that of its file.
    Model(opencascade::handle<TDocStd_Document> document, const std::string& documentPath);

    void _fetchLabels();
    // Makes the model the owner of its document's labels (OwnerOf) until it
    // is destroyed.
    void _registerOwner();
    // Makes this model the holder of the master mesh, emptying the mesh when
    // another model (alive or destroyed) held it.
    void _takeMasterMesh();
    // Deletes the master mesh that this model holds; no model holds it then.
    void _releaseMasterMesh();
    // Checks both asset paths (ResolveAssetDirectory) and creates the two
    // directories with their parents; throws LumarcException naming the
    // directory and the reason when one cannot be created.
    void _makeAssetDirectories(const std::string& geometryPath, const std::string& meshPath) const;
    // _makeAssetDirectories, then the paths go into the model, the document
    // and the mesh library.
    void _setExportPaths(const std::string& geometryPath, const std::string& meshPath);

    // Item tree.
    TDF_Label _findItemLabel(const TDF_Label& root, int id) const;
    // The ID of a new item: the next free ID of the table that no item holds
    // (SetItemId may have given an item an ID the table still counts free;
    // such an ID is marked taken and skipped).
    int _newItemId();
    bool _nestUnderItem(ModelItemInstance& parent, ModelItemInstance& child);
    // The items whose nested-ID arrays may list the item on the label: its
    // label's father, where it was added, and its parent by ID (another one
    // once SetParentId moved it); each once.
    std::vector<TDF_Label> _listingParents(const TDF_Label& label) const;
    // Every item a deletion of the item takes with it (ItemsBelow); empty
    // for an ID no item holds.
    std::vector<int> _itemsDeletedWith(int id);
    // What lies under the ID outside the item tree (a geometry instance label
    // or a mesh asset label with attributes); "" for nothing.
    std::string _storeLabelsUnder(int id) const;
    ModelItemInstance _addNestedItem(const std::string& name, int parentId, ItemType type);

    // Deleting.
    bool _removeNestedItemUnderParent(const TDF_Label& parent, int childId);
    bool _removeFromModelByLabel(TDF_Label& label);
    // Deletes what the item stores (geometry, component mesh, mesh set) and
    // returns the IDs of stores it released (shape IDs); throws when a store
    // could not be deleted.
    std::vector<int> _deleteItemStore(const ModelItemInstance& item);
    std::vector<int> _deleteGeometryStore(int id);
    void _deleteMeshComponentStore(int id);
    void _deleteMeshSetStore(int id);

    // Geometry instances.
    GeometryInstance _getGeometryInstanceByShapeId(int shapeId);
    // Rewrites an item that AddGeometry bound as it was before (a failed
    // first shape leaves no geometry item behind).
    void _restoreUnboundItem(const ModelItemInstance& item);
    // DeleteGeometricShape of a standalone sub-shape of the main shape
    // mainId: all of it, its new T2G file included, or nothing (throws).
    std::vector<int> _deleteSubShape(GeometricShape& shape, int mainId, const std::string& directory);

    // Mesh component and mesh set instances.
    // The item checked for holding a new or further mesh store of the kind;
    // throws LumarcException with the reason otherwise.
    ModelItemInstance _meshStoreItem(int itemId, StoredEntityType kind, const char* function);

    // Persistence.
    void _loadModelDocumentInfos();
    void _loadDiscreteMeshModel();
    // Component meshes and mesh sets: the updated ones written on save (an
    // item whose store the master mesh lacks throws, naming the item), all
    // handed to the master mesh on load.
    void _saveMeshInstances();
    void _loadMeshInstances();
    // The identity the model's assets are written under (ModelFiles.h): a
    // new one once the document's path is no longer the one the identity
    // belongs to (a new name, a document found elsewhere than it was saved),
    // so that no two documents write or sweep under one identity.
    const std::string& _assetOwner();
    // The identity under which an edit not yet saved writes its new T2G
    // files: that of the document on disk the model was loaded from or last
    // saved (its committed identity, also when that document is a copy
    // away from its home), else _assetOwner(). A file of an edit left
    // unsaved then carries the identity of a document, whose next load or
    // save sweeps it once no process holds it.
    const std::string& _editOwner();
    // The T2G files this model wrote since its document on disk was
    // committed (added shapes, deletions' new files, files written again at
    // load), each held (WriterLock) while the model lives, so that no other
    // process's sweep takes a file it may still save. A save releases them
    // at its commit and removes those its new document does not name (the
    // model made them, and no document ever named them); a load that
    // replaces the model releases them before its sweep.
    void _holdNewGeometryFile(const std::string& name);
    void _releaseHeldGeometryFiles() const;
    // The identity of a document just loaded from path (sealed: its seal):
    // its own when the document is where it was saved, else a new one,
    // under which nothing is swept until the next save commits it.
    void _takeOwnership(const std::string& path, const DocumentSeal* seal);
    // The identity of the document a save replaces at documentPath, when its
    // assets are that save's to sweep: the document is its identity's home
    // (IsHomeOf); "" otherwise, with an INFO line when it has an identity.
    std::string _replacedIdentity(const std::string& documentPath) const;
    // Sweeps the model directory (SweepModelDirectory) under its lock, which
    // the caller holds exclusively: the assets of the model's identity (and
    // of the identity of the document its save replaced) go only when the
    // document on disk is the one this model last committed under it.
    void _sweep(const std::string& documentDirectory, const std::string& replaced);

    std::vector<int> m_addedItemIds;
    std::string m_name;
    std::string m_version;
    TDF_Label m_main;
    TDF_Label m_info;
    TDF_Label m_itemRoot;
    TDF_Label m_geometryRoot;
    TDF_Label m_geometryInstances;
    TDF_Label m_meshRoot;
    std::string m_lastSaveLocation;
    // While loading: the model this one replaces (LoadModel).
    const Model* m_replacing = nullptr;
    std::string m_modelDirectory;
    std::string m_geometryExportPath;
    std::string m_meshExportPath;
    Core::IDContainer m_ids;
    opencascade::handle<TDocStd_Document> m_document;
    // The document's data as registered for OwnerOf (kept: a closed document
    // may no longer answer it).
    const TDF_Data* m_ownerKey = nullptr;
    // Whose assets: the identity, the document path it belongs to (absolute),
    // and the document on disk as this model last saved or loaded it (its
    // identity, seal checksum and master mesh directory).
    struct Ownership {
        std::string identity;
        std::string home;
        std::string committedIdentity;
        std::uint64_t committedChecksum = 0;
        std::string committedMeshDirectory;
    } m_ownership;
    // _holdNewGeometryFile: file name -> its hold.
    mutable std::map<std::string, WriterLock> m_heldGeometryFiles;
};

}  // namespace Vorn
