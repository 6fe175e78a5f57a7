#pragma once
// Named selections of the master mesh: a set of element IDs and a set of node
// IDs with an ID and a type. ElementSet, NodeSet and MixedSet derive from it.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mesh/Entities/Mesh.h"

namespace Vorn {

enum class MeshReferenceType : int { UNDETERMINED = 0, ELEMENT_SET = 1, NODE_SET = 2 };

// The first `shown` IDs in ascending order, each after a space (" 3 17 42"),
// and " ..." when there are more: how messages name the IDs they are about.
std::string IdListText(std::vector<int> ids, std::size_t shown);

// An ID set that copies share until one of them changes it: a component mesh
// is kept both by its caller and in the master mesh's table, and each copy
// of its sets would hold the same millions of IDs. Changing a shared set
// gives the changing copy a set of its own first.
class SharedIdSet {
public:
    const std::unordered_set<int>& Get() const { return m_ids ? *m_ids : Empty(); }
    std::unordered_set<int>& Edit() {
        if (!m_ids) {
            m_ids = std::make_shared<std::unordered_set<int>>();
        } else if (m_ids.use_count() > 1) {
            m_ids = std::make_shared<std::unordered_set<int>>(*m_ids);
        }
        return *m_ids;
    }

private:
    static const std::unordered_set<int>& Empty() {
        static const std::unordered_set<int> empty;
        return empty;
    }
    std::shared_ptr<std::unordered_set<int>> m_ids;
};

class MeshReference : public Mesh {
public:
    MeshReference() : MeshReference(-1, MeshReferenceType::UNDETERMINED) {}
    MeshReference(int id, MeshReferenceType type) : Mesh(false), m_id(id), m_type(type) {}
    MeshReference(const MeshReference&) = default;
    MeshReference& operator=(const MeshReference&) = default;

    int GetComponentId() const { return m_id; }
    MeshReferenceType GetMeshReferenceType() const { return m_type; }
    std::unordered_set<int> GetNodeIds() const { return m_nodeIds.Get(); }
    std::unordered_set<int> GetElementIds() const { return m_elementIds.Get(); }
    const std::unordered_set<int>& NodeIds() const { return m_nodeIds.Get(); }
    const std::unordered_set<int>& ElementIds() const { return m_elementIds.Get(); }
    void SetNodeIds(std::unordered_set<int> ids) { m_nodeIds.Edit() = std::move(ids); }
    void SetElementIds(std::unordered_set<int> ids) { m_elementIds.Edit() = std::move(ids); }
    void ReserveElementIds(std::size_t count) { m_elementIds.Edit().reserve(count); }
    void ReserveNodeIds(std::size_t count) { m_nodeIds.Edit().reserve(count); }
    std::uint64_t GetElementCount() const { return m_elementIds.Get().size(); }
    std::uint64_t GetNodeCount() const { return m_nodeIds.Get().size(); }
    void ClearReferences() {
        m_nodeIds = SharedIdSet();
        m_elementIds = SharedIdSet();
    }
    bool IsReferenceEmpty() const { return m_nodeIds.Get().empty() && m_elementIds.Get().empty(); }
    bool ModifyConstituentIDs(std::unordered_set<int>& elementIdsToAdd,
                              std::unordered_set<int>& elementIdsToRemove,
                              std::unordered_set<int>& nodeIdsToAdd,
                              std::unordered_set<int>& nodeIdsToRemove);

    virtual ValueRange<int> GetIDsValueRange();
    virtual void AddNodeID(int id) { m_nodeIds.Edit().insert(id); }
    virtual void AddElementID(int id) { m_elementIds.Edit().insert(id); }
    virtual bool HasNodeID(int id) { return m_nodeIds.Get().count(id) != 0; }
    virtual bool HasElementID(int id) { return m_elementIds.Get().count(id) != 0; }
    virtual void RemoveNodeID(int id) {
        if (m_nodeIds.Get().count(id)) m_nodeIds.Edit().erase(id);
    }
    virtual void RemoveElementID(int id) {
        if (m_elementIds.Get().count(id)) m_elementIds.Edit().erase(id);
    }
    virtual void RemoveNodeIDs(std::vector<int> ids) {
        for (int id : ids) RemoveSharedId(m_nodeIds, id);
    }
    virtual void RemoveElementIDs(std::vector<int> ids) {
        for (int id : ids) RemoveSharedId(m_elementIds, id);
    }

protected:
    int m_id;
    MeshReferenceType m_type;
    static void RemoveSharedId(SharedIdSet& ids, int id) {
        if (ids.Get().count(id)) ids.Edit().erase(id);
    }

    SharedIdSet m_elementIds;
    SharedIdSet m_nodeIds;
};

class NodeSet : public MeshReference {
public:
    NodeSet() : MeshReference(-1, MeshReferenceType::UNDETERMINED) {}
    explicit NodeSet(int id) : MeshReference(id, MeshReferenceType::NODE_SET) {}

    ValueRange<int> GetIDsValueRange() override { return ValueRange<int>(m_nodeIds.Get()); }
    void AddElementID(int id) override;
    bool HasElementID(int id) override;
    void RemoveElementID(int id) override;
};

class ElementSet : public MeshReference {
public:
    ElementSet() : MeshReference(-1, MeshReferenceType::UNDETERMINED) {}
    explicit ElementSet(int id) : MeshReference(id, MeshReferenceType::ELEMENT_SET) {}

    ValueRange<int> GetIDsValueRange() override { return ValueRange<int>(m_elementIds.Get()); }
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
