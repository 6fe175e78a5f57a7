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
    // id and writes the reference's IDs (SaveUpdatedMeshReference, whose
    // failure propagates). The item keeps the colour its rewrite gives it.
    MeshSetInstance(const MeshReference& reference, const TDF_Label& itemLabel, const TDF_Label& meshRoot, int id,
                    std::string name);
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
    // Replaces the IDs of the master mesh's set and of the held reference
    // with the reference's and writes them to the asset label. Throws
    // LumarcException ("Failed to save mesh set<id>, error: ...") on failure,
    // also for an invalid instance.
    bool SaveUpdatedMeshReference(const MeshReference& reference);
    void LogMeshSetReport();

private:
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
    // Throws LumarcException for an item that is not a file.
    static MeshSetInstance AssociateMeshSetWithFile(ModelItemInstance& item, const MeshReference& reference,
                                                    const TDF_Label& meshRoot);
};

}  // namespace Vorn
