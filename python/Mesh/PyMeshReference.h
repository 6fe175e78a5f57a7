/*
 * Wraps copies of the master mesh's sets and component meshes for Python. PyMeshReference holds
 * its own MeshReference and forwards reads and edits to it; PyElementSet and PyNodeSet derive from
 * it and replace the member calls that do not fit their kind with a logged refusal.
 * PyComponentMesh holds a ComponentMesh copy and hands it out by value or by reference.
 */
#pragma once
// Python-side copies of the master mesh's sets and component meshes. Each
// wrapper holds a copy: changing it never changes the master mesh.
#include <unordered_set>
#include <vector>

#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/ComponentMesh.h"
#include "mesh/Entities/MasterMeshStructure/MeshReference.h"

namespace Vorn {

class PyMeshReference {
public:
    explicit PyMeshReference(MeshReference reference) : m_reference(std::move(reference)) {}
    virtual ~PyMeshReference() = default;

    // The qualified MeshReference:: calls switch off virtual dispatch and always run the
    // base-class versions on the held copy.
    virtual void add_node_id(int id) { m_reference.MeshReference::AddNodeID(id); }
    virtual void add_element_id(int id) { m_reference.MeshReference::AddElementID(id); }
    virtual bool has_node_id(int id) { return m_reference.MeshReference::HasNodeID(id); }
    virtual bool has_element_id(int id) { return m_reference.MeshReference::HasElementID(id); }
    virtual void remove_node_id(int id) { m_reference.MeshReference::RemoveNodeID(id); }
    virtual void remove_element_id(int id) { m_reference.MeshReference::RemoveElementID(id); }
    virtual void remove_node_ids(std::vector<int> ids) { m_reference.MeshReference::RemoveNodeIDs(std::move(ids)); }
    virtual void remove_element_ids(std::vector<int> ids) {
        m_reference.MeshReference::RemoveElementIDs(std::move(ids));
    }

    int get_component_id() const { return m_reference.GetComponentId(); }
    MeshReferenceType get_mesh_reference_type() const { return m_reference.GetMeshReferenceType(); }
    std::unordered_set<int> get_node_ids() const { return m_reference.GetNodeIds(); }
    std::unordered_set<int> get_element_ids() const { return m_reference.GetElementIds(); }
    void set_node_ids(std::unordered_set<int> ids) { m_reference.SetNodeIds(std::move(ids)); }
    void set_element_ids(std::unordered_set<int> ids) { m_reference.SetElementIds(std::move(ids)); }
    bool modify_constituent_ids(std::unordered_set<int> elementIdsToAdd, std::unordered_set<int> elementIdsToRemove,
                                std::unordered_set<int> nodeIdsToAdd, std::unordered_set<int> nodeIdsToRemove) {
        return m_reference.ModifyConstituentIDs(elementIdsToAdd, elementIdsToRemove, nodeIdsToAdd, nodeIdsToRemove);
    }
    std::vector<Element> get_all_elements() { return m_reference.GetAllElements(); }
    const MeshReference& GetReference() const { return m_reference; }

protected:
    MeshReference m_reference;
};

class PyElementSet : public PyMeshReference {
public:
    // The ElementSet is copied into the base MeshReference member, so only what a MeshReference
    // holds is kept.
    explicit PyElementSet(const ElementSet& set) : PyMeshReference(set) {}
    // Refuse only logs an error: nothing changes, no exception reaches Python, and has_node_id
    // answers false.
    void add_node_id(int) override { Refuse("Vorn::PyElementSet::add_node_id"); }
    bool has_node_id(int) override {
        Refuse("Vorn::PyElementSet::has_node_id");
        return false;
    }
    void remove_node_id(int) override { Refuse("Vorn::PyElementSet::remove_node_id"); }

private:
    static void Refuse(const char* function) {
        VORN_LOG_ERROR("Invalid operation for ElementSet!", function);
    }
};

class PyNodeSet : public PyMeshReference {
public:
    explicit PyNodeSet(const NodeSet& set) : PyMeshReference(set) {}
    void add_element_id(int) override { Refuse("Vorn::PyNodeSet::add_element_id"); }
    bool has_element_id(int) override {
        Refuse("Vorn::PyNodeSet::has_element_id");
        return false;
    }
    void remove_element_id(int) override { Refuse("Vorn::PyNodeSet::remove_element_id"); }

private:
    static void Refuse(const char* function) {
        VORN_LOG_ERROR("Invalid operation for NodeSet!", function);
    }
};

class PyComponentMesh {
public:
    explicit PyComponentMesh(ComponentMesh component) : m_component(component) {}
    ComponentMesh GetComponentMesh() const { return m_component; }
    // Gives write access to the held copy, unlike GetComponentMesh, which returns another copy.
    ComponentMesh& Held() { return m_component; }

private:
    ComponentMesh m_component;
};

}  // namespace Vorn
