#pragma once
// One mesh component of the model: the part of the master mesh that one model
// item owns, named through four element sets (one per dimension), with the
// last edit made to it.
#include <memory>
#include <string>
#include <vector>

#include "mesh/Entities/MasterMeshStructure/MeshReference.h"

namespace Vorn {

class ComponentMesh : public Mesh {
public:
    ComponentMesh();
    ComponentMesh(int componentId, int set0D, int set1D, int set2D, int set3D);
    ComponentMesh(const ComponentMesh& other);
    ComponentMesh& operator=(const ComponentMesh& other);

    int GetComponentMeshId() const { return m_componentId; }
    MeshTransaction GetLastMeshTransaction() const {
        return m_lastTransaction ? *m_lastTransaction : MeshTransaction();
    }
    void SetLastMeshTransaction(const MeshTransaction& transaction) {
        m_lastTransaction = std::make_shared<const MeshTransaction>(transaction);
    }
    void SetLastMeshTransaction(MeshTransaction&& transaction) {
        m_lastTransaction = std::make_shared<const MeshTransaction>(std::move(transaction));
    }

    ElementSet* GetElementsByDimension(ElementDimension dimension);
    ElementSet* GetElementsByReferenceId(int referenceId);
    bool IsComponentMeshEmpty() const;

    std::vector<Element> GetAllElements() override;
    // Writes "<file name>.mshp" into the mesh export directory on a worker
    // thread and waits for it; false when the writer failed.
    bool WriteMeshAssetFile();

private:
    void _writeOutElementsOfDimension(int dimension, std::ostream& out);

    int m_componentId;
    ElementSet m_set3D;
    ElementSet m_set2D;
    ElementSet m_set1D;
    ElementSet m_set0D;
    // Shared by the copies of the component (the caller's and the master's):
    // a placement's transaction lists every element and node it added.
    std::shared_ptr<const MeshTransaction> m_lastTransaction;
};

}  // namespace Vorn
