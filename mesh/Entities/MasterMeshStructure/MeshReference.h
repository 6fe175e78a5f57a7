#pragma once
// Named selections of the master mesh: a set of element IDs and a set of node
// IDs with an ID and a type. ElementSet, NodeSet and MixedSet derive from it.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "mesh/Entities/Mesh.h"

namespace Vorn {

enum class MeshReferenceType : int { UNDETERMINED = 0, ELEMENT_SET = 1, NODE_SET = 2 };

class MeshReference : public Mesh {
public:
    MeshReference() : MeshReference(-1, MeshReferenceType::UNDETERMINED) {}
    MeshReference(int id, MeshReferenceType type) : Mesh(false), m_id(id), m_type(type) {}
    MeshReference(const MeshReference&) = default;
    MeshReference& operator=(const MeshReference&) = default;

    int GetComponentId() const { return m_id; }
    MeshReferenceType GetMeshReferenceType() const { return m_type; }
    std::unordered_set<int> GetNodeIds() const { return m_nodeIds; }
    std::unordered_set<int> GetElementIds() const { return m_elementIds; }
    const std::unordered_set<int>& NodeIds() const { return m_nodeIds; }
    const std::unordered_set<int>& ElementIds() const { return m_elementIds; }
    void SetNodeIds(std::unordered_set<int> ids) { m_nodeIds = std::move(ids); }
    void SetElementIds(std::unordered_set<int> ids) { m_elementIds = std::move(ids); }
    void ReserveElementIds(std::size_t count) { m_elementIds.reserve(count); }
    void ReserveNodeIds(std::size_t count) { m_nodeIds.reserve(count); }
    std::uint64_t GetElementCount() const { return m_elementIds.size(); }
    std::uint64_t GetNodeCount() const { return m_nodeIds.size(); }
    void ClearReferences() {
        m_nodeIds.clear();
        m_elementIds.clear();
    }
    bool IsReferenceEmpty() const { return m_nodeIds.empty() && m_elementIds.empty(); }
    bool ModifyConstituentIDs(std::unordered_set<int>& elementIdsToAdd,
                              std::unordered_set<int>& elementIdsToRemove,
                              std::unordered_set<int>& nodeIdsToAdd,
                              std::unordered_set<int>& nodeIdsToRemove);

    virtual ValueRange<int> GetIDsValueRange();
    virtual void AddNodeID(int id) { m_nodeIds.insert(id); }
    virtual void AddElementID(int id) { m_elementIds.insert(id); }
    virtual bool HasNodeID(int id) { return m_nodeIds.count(id) != 0; }
    virtual bool HasElementID(int id) { return m_elementIds.count(id) != 0; }
    virtual void RemoveNodeID(int id) { m_nodeIds.erase(id); }
    virtual void RemoveElementID(int id) { m_elementIds.erase(id); }
    virtual void RemoveNodeIDs(std::vector<int> ids) {
        for (int id : ids) m_nodeIds.erase(id);
    }
    virtual void RemoveElementIDs(std::vector<int> ids) {
        for (int id : ids) m_elementIds.erase(id);
    }

protected:
    int m_id;
    MeshReferenceType m_type;
    std::unordered_set<int> m_elementIds;
    std::unordered_set<int> m_nodeIds;
};

class NodeSet : public MeshReference {
public:
    NodeSet() : MeshReference(-1, MeshReferenceType::UNDETERMINED) {}
    explicit NodeSet(int id) : MeshReference(id, MeshReferenceType::NODE_SET) {}

    ValueRange<int> GetIDsValueRange() override { return ValueRange<int>(m_nodeIds); }
    void AddElementID(int id) override;
    bool HasElementID(int id) override;
    void RemoveElementID(int id) override;
};

class ElementSet : public MeshReference {
public:
    ElementSet() : MeshReference(-1, MeshReferenceType::UNDETERMINED) {}
    explicit ElementSet(int id) : MeshReference(id, MeshReferenceType::ELEMENT_SET) {}

    ValueRange<int> GetIDsValueRange() override { return ValueRange<int>(m_elementIds); }
    void AddNodeID(int id) override;
    bool HasNodeID(int id) override;
    void RemoveNodeID(int id) override;
};

class MixedSet : public MeshReference {
public:
    MixedSet() : MeshReference(-1, static_cast<MeshReferenceType>(0)) {}
    explicit MixedSet(int id) : MeshReference(id, static_cast<MeshReferenceType>(3)) {}
};

}  // namespace Vorn
