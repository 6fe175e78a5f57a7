#pragma once
// A mesh: a handle on one gmsh model of the session with a cache of the
// model's elements and the record of where the mesh came from. Base of the
// mesh references and sets, the component meshes and the master mesh.
//
// A standalone mesh owns the gmsh model it creates (constructed with true),
// clears into or loads into: the model is removed from the session when the
// last copy of the mesh naming it is destroyed or reassigned, so copies and
// moves share one model and exactly one of them removes it. The master
// mesh's model is never removed this way, and meshes constructed without a
// model (the master mesh, references, sets and component meshes) own none.
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <Standard_Handle.hxx>

#include "geometry/Common/XYZ.h"
#include "mesh/Entities/MeshElement.h"

class GEOM_Object;

namespace Vorn {

class Mesh {
public:
    explicit Mesh(bool createModel = false);
    explicit Mesh(const std::string& errorMessage);
    explicit Mesh(const char* errorMessage) : Mesh(std::string(errorMessage ? errorMessage : "")) {}
    Mesh(const Mesh&) = default;
    Mesh& operator=(const Mesh&) = default;
    Mesh(Mesh&&) = default;
    Mesh& operator=(Mesh&&) = default;
    virtual ~Mesh() = default;

    // Removes the mesh's gmsh model and gives it a fresh, empty one.
    void ClearMesh();

    bool LoadMesh(std::string directory, MeshFileFormat format);
    std::string WriteMesh(const std::string& directory, MeshFileFormat format) const;
    // The mesh as a saved model keeps it: the MSH file of WriteMesh, written
    // as binary MSH 4.1 so that every node coordinate loads back bit for bit
    // (LoadMesh reads it, and the text MSH files of earlier saves). The path
    // written; "" without a directory.
    std::string WriteExactMesh(const std::string& directory) const;
    // Whether the file at path is one WriteExactMesh wrote of this mesh as
    // it is now, whole: read back to its end, it must hold the mesh's
    // entities, every node's tag and coordinates bit for bit and every
    // element's tag, type and nodes, in gmsh's binary MSH 4.1 layout, and
    // nothing else. False with the first difference in difference ("it ends
    // inside the node coordinates", "the coordinates of node 17 of entity
    // (2, 1) differ from the mesh's"), also when the file cannot be read.
    bool ConfirmExactMeshFile(const std::string& path, std::string& difference) const;
    // Whether the MSH 4.1 file at path, binary or ASCII, that gmsh wrote of
    // this mesh holds it whole, as ConfirmExactMeshFile asks; an ASCII file
    // holds every coordinate as gmsh's %.16g gives it back. The file leaves
    // out the nodes of leftOut that no element uses (and node blocks left
    // empty by that), and must hold all others.
    bool ConfirmWrittenMeshFile(const std::string& path, const std::unordered_set<std::size_t>& leftOut,
                                std::string& difference) const;

    void SetFileName(std::string name);
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetModelName() const { return m_modelName; }

    // Placing a mesh into the master mesh takes its gmsh model: the master
    // mesh reads the model and removes it. The mesh and its copies (which
    // share the model) keep the record of the last placement: the ID of the
    // component mesh it went into and whether it brought elements. A mesh
    // without a model of its own keeps no record.
    void RecordPlacement(int componentId, bool broughtElements) const;
    // The component mesh the last placement of the mesh (or of a copy) went
    // into; 0 when none did.
    int GetPlacedComponentId() const;
    // Whether an earlier placement took the mesh's elements and its model
    // holds none now (it is gone, or was made again empty by a later use):
    // placing it again would make an empty component. A mesh meshed or
    // loaded again since holds elements and is not used up.
    bool IsUsedUp() const;

    bool IsValid() const { return m_valid; }
    const std::string& GetErrorMessage() const { return m_errorMessage; }
    void SetErrorMessage(const std::string& message) {
        m_errorMessage = message;
        if (!message.empty()) m_valid = false;
    }
    const std::string& GetSourceMeshPath() const { return m_sourceMeshPath; }
    MeshFileFormat GetSourceMeshFormat() const { return m_sourceMeshFormat; }
    ElementFilter GetMeshAdditionElementFilter() const { return m_elementFilter; }
    void SetMeshAdditionElementFilter(ElementFilter filter) { m_elementFilter = filter; }
    // A fill of master surface elements made by the 3D mesher: its model
    // holds the boundary nodes under the IDs of the master nodes they were
    // copied from, and the mark is the set of those IDs (the nodes of the
    // fill's skin). Placing the fill shares each of them with that master
    // node while it is still active at exactly the same coordinates, or,
    // for a midside node of its 10-node tetrahedra, at one place both bear
    // (MasterMesh::ExtendComponentMesh); every other node of the fill is new,
    // whatever its tag. Only the 3D mesher sets the mark (and a preview's
    // copy of such a mesh); copies share it with their model, clearing or
    // loading the mesh takes it away (the tags of a file need not name
    // master nodes), and no file keeps it.
    bool IsSurfaceFill() const { return m_fillSkinNodes != nullptr; }
    // The master node IDs of the fill's skin; null when the mesh is no fill.
    const std::shared_ptr<const std::unordered_set<int>>& GetFillSkinNodes() const { return m_fillSkinNodes; }
    // Marks the mesh as a fill of the skin with these master node IDs, or
    // (null) takes the mark away.
    void SetFillSkinNodes(std::shared_ptr<const std::unordered_set<int>> skinNodes)
    {
        m_fillSkinNodes = std::move(skinNodes);
        if (!m_fillSkinNodes) m_fillMovedSkinNodes.reset();
    }
    // The skin's midside nodes a mend of the fill's curved elements moved
    // (CurvedElements.h): master node ID -> the coordinates the node had in
    // the skin (the fill's model holds it at its new place). Placing the fill
    // shares such a node with that master node, and, while the master still
    // holds it at exactly those coordinates, tries the fill's place for it
    // first, so that the master's skin elements follow the mend
    // (MasterMesh::ExtendComponentMesh).
    // Null when the mend moved none; set, copied and taken away with the mark.
    using MovedSkinNodes = std::unordered_map<int, std::array<double, 3>>;
    const std::shared_ptr<const MovedSkinNodes>& GetFillMovedSkinNodes() const { return m_fillMovedSkinNodes; }
    void SetFillMovedSkinNodes(std::shared_ptr<const MovedSkinNodes> moved)
    {
        m_fillMovedSkinNodes = std::move(moved);
    }

    ElementStorage& GetElementStorage() { return m_elementStorage; }
    const ElementStorage& GetElementStorage() const { return m_elementStorage; }

    virtual std::vector<Element> GetAllElements();
    virtual Element GetElementDefinition(int elementId);
    virtual std::vector<std::pair<int, int>> GetElementSelectionBorder(const std::vector<int>& elementIds);

    Node GetNodeDefinition(int nodeId);
    std::vector<Element> GetElementsNearPosition(XYZ position);
    std::vector<Element> GetElementsAssociatedWithNode(int nodeId);
    std::vector<int> GetBoundaryNodeIDs(const std::vector<int>& elementIds);
    std::vector<opencascade::handle<GEOM_Object>> GenerateBoundingWiresForElements(
        const std::vector<int>& elementIds);

    // The closed and open node chains that GenerateBoundingWiresForElements
    // turns into wires, in the order in which they were started.
    std::vector<std::vector<int>> ChainBorderEdges(const std::vector<std::pair<int, int>>& border) const;

protected:
    XYZ getNodePosition(int nodeId);
    void setModelName(const std::string& name) { m_modelName = name; }
    void setFileNameSilently(const std::string& name) { m_fileName = name; }

    ElementStorage m_elementStorage;
    std::string m_modelName;
    std::string m_fileName;
    std::string m_sourceMeshPath;
    MeshFileFormat m_sourceMeshFormat = static_cast<MeshFileFormat>(0);
    bool m_valid = true;
    std::string m_errorMessage;
    ElementFilter m_elementFilter = -1;
    std::shared_ptr<const std::unordered_set<int>> m_fillSkinNodes;
    std::shared_ptr<const MovedSkinNodes> m_fillMovedSkinNodes;

private:
    // Removes the named gmsh model when the last mesh sharing it lets go.
    class ModelOwnership;
    // Makes this mesh (and the copies made from now on) the owner of the
    // model it names, unless that is the master mesh's model.
    void takeOwnershipOfModel();

    std::shared_ptr<ModelOwnership> m_ownedModel;
};

}  // namespace Vorn
