#pragma once
// A file item bound to a node or element set of the master mesh (the set's
// ID is the item's ID), and the loader that rebuilds such items.
//
// Mesh asset label Main:3:<item ID> of a set item:
//   TDataStd_Integer       MeshReferenceType (1 element set, 2 node set)
//   TDataStd_IntegerArray  the element or node IDs (0..n-1), absent when the
//                          set is empty
#include <string>
#include <unordered_set>

#include <TDF_Label.hxx>

#include "mesh/Entities/MasterMeshStructure/MeshReference.h"
#include "model/ModelInstances/ModelItemInstance.h"

namespace Vorn {

struct DeserializedMeshSetInstanceProperties {
    DeserializedModelItemProperties ItemProperties;
    MeshReferenceType Type = MeshReferenceType::UNDETERMINED;
    std::unordered_set<int> Ids;
};

class MeshSetInstance : public ModelItemInstance {
public:
    // Binds the file item on itemLabel to the master mesh's set with the ID
    // id, which the reference is, and writes its IDs (StoreMeshReference,
    // whose failure propagates). The item label is rewritten as a set item's,
    // keeping its visibility, colour and opacity.
    MeshSetInstance(const MeshReference& reference, const TDF_Label& itemLabel, const TDF_Label& meshRoot, int id,
                    std::string name);
    // Binds a file item that holds a set already to the set `reference`
    // (the master mesh's set with the item's ID) and writes its IDs as the
    // constructor above does; the item label is not rewritten, so the item
    // keeps its name, colour, opacity and visibility.
    MeshSetInstance(const ModelItemInstance& item, const MeshReference& reference, const TDF_Label& meshRoot);
    // Over stored labels; writes nothing. Throws LumarcException for a type
    // other than element or node set.
    MeshSetInstance(const TDF_Label& itemLabel, const TDF_Label& meshRoot,
                    const DeserializedMeshSetInstanceProperties& properties);
    // An invalid instance carrying the reason.
    explicit MeshSetInstance(std::string errorMessage);

    MeshReference GetMeshReference() const { return m_reference; }
    // The held reference takes the type and IDs of the master mesh's set
    // with the item's ID, as the edits since the last add or save left it.
    // False, and the held reference unchanged, when the master mesh holds
    // no such set (or there is no master mesh).
    bool RefreshFromMasterMesh();
    TDF_Label GetMeshAssetLabel() const { return m_assetLabel; }
    // A set edited by hand: the master mesh's set takes the reference's IDs
    // of its kind (MasterMesh::ReplaceMeshSetMembers: the added members
    // follow the edits as every other member does; an added ID that names
    // nothing is refused), then the held reference and the asset label take
    // them. Throws ("Failed to save mesh set<id>, error: ...")
    // std::invalid_argument for a refused ID and LumarcException for any
    // other failure (an invalid instance, a set the master mesh does not hold
    // or one of the other kind); a refused call changes nothing.
    bool SaveUpdatedMeshReference(const MeshReference& reference);
    // Writes the set, the master mesh's own (the binding and the model's
    // save), to the held reference and the asset label as it is; the
    // master mesh is not touched. Throws as SaveUpdatedMeshReference does.
    bool StoreMeshReference(const MeshReference& set);
    void LogMeshSetReport();

private:
    void _requireBound() const;
    void _write(const MeshReference& reference);

    TDF_Label m_assetLabel;
    MeshReference m_reference;
};

class MeshSetInstanceLoader {
public:
    MeshSetInstanceLoader() = delete;

    static MeshSetInstance GetMeshSetInstance(const TDF_Label& itemLabel, const TDF_Label& meshRoot);
    // Throws LumarcException for a missing item attribute, asset label or
    // type; a missing ID array is an empty set.
    static DeserializedMeshSetInstanceProperties GetMeshSetProperties(const TDF_Label& itemLabel,
                                                                      const TDF_Label& meshRoot);
    // Throws LumarcException for an item that is not a file. An item that
    // holds a set already is bound again as it is; another is rewritten as a
    // set item. Either keeps its colour, opacity and visibility.
    static MeshSetInstance AssociateMeshSetWithFile(ModelItemInstance& item, const MeshReference& reference,
                                                    const TDF_Label& meshRoot);
};

}  // namespace Vorn
