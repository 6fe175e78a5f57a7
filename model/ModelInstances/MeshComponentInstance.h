#pragma once
// A file item bound to a component mesh of the master mesh, and the loader
// that rebuilds such items from the document.
//
// Mesh asset label Main:3:<item ID> of a component item:
//   the label itself   TDataStd_Name          the component's file name
//   child d (0..3)     TDataStd_Integer       ID of the component's element
//                                             set of dimension d
//                      TDataStd_IntegerArray  its element IDs (0..n-1), absent
//                                             when the set is empty
#include <array>
#include <string>
#include <unordered_set>

#include <TDF_Label.hxx>

#include "mesh/Entities/MasterMeshStructure/ComponentMesh.h"
#include "model/ModelInstances/ModelItemInstance.h"

namespace Vorn {

struct DeserializedMeshComponentInstanceProperties {
    DeserializedModelItemProperties ItemProperties;
    std::string ComponentFileName;
    // Per dimension 0D..3D: the stored element-set ID and its element IDs.
    std::array<int, 4> SetIds{{-1, -1, -1, -1}};
    std::array<std::unordered_set<int>, 4> ElementIds;
};

class MeshComponentInstance : public ModelItemInstance {
public:
    // Binds the file item on itemLabel to the component: the item is
    // rewritten as a mesh component file (keeping its visibility and opacity,
    // in the given colour) and the
    // asset label with its four children is created. Writes no mesh data.
    MeshComponentInstance(const ComponentMesh& component, const TDF_Label& itemLabel, const TDF_Label& meshRoot,
                          int id, Color color, std::string name);
    // Over stored labels; writes nothing.
    MeshComponentInstance(const TDF_Label& itemLabel, const TDF_Label& meshRoot,
                          const DeserializedMeshComponentInstanceProperties& properties);
    // An invalid instance carrying the reason.
    explicit MeshComponentInstance(std::string errorMessage);

    // Writes the component's element sets and file name to the asset label
    // and keeps the component as the instance's copy. Throws ("Failed to save
    // component mesh <id>, error: ...") std::invalid_argument, logged, for a
    // component whose element sets or element IDs differ from those of the
    // master mesh's component with its ID (a copy taken before an edit),
    // writing nothing, and LumarcException on any other failure, also for an
    // invalid instance.
    bool SaveUpdatedComponentMesh(ComponentMesh component);
    MeshTransaction GetLastMeshTransaction() const { return m_component.GetLastMeshTransaction(); }
    ComponentMesh GetComponentMesh() const { return m_component; }
    // The held component takes the master mesh's component with the item's
    // ID as the edits since the last add or save left it: the elements they
    // rebuilt under new IDs in place of the old ones. False, and the held
    // component unchanged, when the master mesh holds no such component (or
    // there is no master mesh).
    bool RefreshFromMasterMesh();
    TDF_Label GetMeshAssetLabel() const { return m_assetLabel; }
    void LogComponentReport();

private:
    void saveElementsOfDimension(ComponentMesh& component, int dimension);

    TDF_Label m_assetLabel;
    std::array<TDF_Label, 4> m_dimensionLabels;
    ComponentMesh m_component;
};

class MeshComponentInstanceLoader {
public:
    MeshComponentInstanceLoader() = delete;

    static MeshComponentInstance GetMeshComponentInstance(const TDF_Label& itemLabel, const TDF_Label& meshRoot);
    // Throws LumarcException for a missing item attribute, asset label, file
    // name or set ID; a missing element-ID array is an empty set.
    static DeserializedMeshComponentInstanceProperties GetMeshComponentProperties(const TDF_Label& itemLabel,
                                                                                  const TDF_Label& meshRoot);
    // Binds a file item to the component and, unless skipSave, writes it.
    static MeshComponentInstance AssociateMeshWithFile(ModelItemInstance& item, const ComponentMesh& component,
                                                       const TDF_Label& meshRoot, bool skipSave);
};

}  // namespace Vorn
