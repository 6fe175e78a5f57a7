#pragma once
// One mesh component of the model: the part of the master mesh that one model
// item owns, named through four element sets (one per dimension), with the
// last edit made to it.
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
    MeshTransaction GetLastMeshTransaction() const { return m_lastTransaction; }
    void SetLastMeshTransaction(const MeshTransaction& transaction) { m_lastTransaction = transaction; }
    void SetLastMeshTransaction(MeshTransaction&& transaction) { m_lastTransaction = std::move(transaction); }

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
    MeshTransaction m_lastTransaction;
};

}  // namespace Vorn
