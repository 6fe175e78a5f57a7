/*
 * Implements the out-of-line parts of the mesh reference sets: the text that names IDs in
 * messages, the joint range of node and element IDs, and batched membership edits. Edits are
 * checked against the current sets first and go through SharedIdSet::Edit only when something
 * changes. NodeSet and ElementSet override the members for the kind of ID they do not hold, so
 * those calls log an error and change nothing.
 */
#include "mesh/Entities/MasterMeshStructure/MeshReference.h"

#include <algorithm>

#include "core/Log/Log.h"

namespace Vorn {

// The IDs arrive by value, so the partial sort never reorders the caller's list. For example, ids
// {42, 3, 17, 8} with shown 2 give " 3 8 ...". An empty list gives an empty string.
std::string IdListText(std::vector<int> ids, std::size_t shown)
{
    const std::size_t count = std::min(shown, ids.size());
    std::partial_sort(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count), ids.end());
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += " " + std::to_string(ids[i]);
    if (ids.size() > count) text += " ...";
    return text;
}

// Node and element IDs share one range: `first` lets the first ID seen set both bounds. For
// example, nodes {5} and elements {2, 9} give min 2 and max 9. With no IDs at all, the range stays
// as its default constructor left it.
ValueRange<int> MeshReference::GetIDsValueRange()
{
    ValueRange<int> range;
    bool first = true;
    auto take = [&](const std::unordered_set<int>& ids) {
        for (int v : ids) {
            if (first || v < range.min) range.min = v;
            if (first || v > range.max) range.max = v;
            first = false;
        }
    };
    take(m_nodeIds.Get());
    take(m_elementIds.Get());
    return range;
}

// Each requested ID is tested against the sets as they stand before any change. IDs already
// present on add, or absent on remove, are logged and skipped. The result is always true.
bool MeshReference::ModifyConstituentIDs(std::unordered_set<int>& elementIdsToAdd,
                                         std::unordered_set<int>& elementIdsToRemove,
                                         std::unordered_set<int>& nodeIdsToAdd,
                                         std::unordered_set<int>& nodeIdsToRemove)
{
    const char* fn = "Vorn::MeshReference::ModifyConstituentIDs";
    std::vector<int> addElements, removeElements, addNodes, removeNodes;
    for (int id : elementIdsToAdd) {
        if (m_elementIds.Get().count(id)) {
            VORN_LOG_WARN("Warning: Element ID " + std::to_string(id) + " already exists in the component mesh.",
                          fn);
        } else {
            addElements.push_back(id);
        }
    }
    for (int id : elementIdsToRemove) {
        if (!m_elementIds.Get().count(id)) {
            VORN_LOG_WARN("Warning: Element ID " + std::to_string(id) + " does not exist in the component mesh.",
                          fn);
        } else {
            removeElements.push_back(id);
        }
    }
    for (int id : nodeIdsToAdd) {
        if (m_nodeIds.Get().count(id)) {
            VORN_LOG_WARN("Warning: Node ID " + std::to_string(id) + " already exists in the component mesh.",
                          fn);
        } else {
            addNodes.push_back(id);
        }
    }
    for (int id : nodeIdsToRemove) {
        if (!m_nodeIds.Get().count(id)) {
            VORN_LOG_WARN("Warning: Node ID " + std::to_string(id) + " does not exist in the component mesh.",
                          fn);
        } else {
            removeNodes.push_back(id);
        }
    }
    // Edit is reached only when something changes, so a set shared with other copies is not
    // duplicated for a no-op.
    if (!addElements.empty() || !removeElements.empty()) {
        std::unordered_set<int>& elements = m_elementIds.Edit();
        for (int id : addElements) elements.insert(id);
        for (int id : removeElements) elements.erase(id);
    }
    if (!addNodes.empty() || !removeNodes.empty()) {
        std::unordered_set<int>& nodes = m_nodeIds.Edit();
        for (int id : addNodes) nodes.insert(id);
        for (int id : removeNodes) nodes.erase(id);
    }
    return true;
}

// A NodeSet keeps no element IDs: these overrides only log an error, and HasElementID answers
// false.
void NodeSet::AddElementID(int)
{
    VORN_LOG_ERROR("Invalid operation for NodeSet!", "Vorn::NodeSet::AddElementID");
}
bool NodeSet::HasElementID(int)
{
    VORN_LOG_ERROR("Invalid operation for NodeSet!", "Vorn::NodeSet::HasElementID");
    return false;
}
void NodeSet::RemoveElementID(int)
{
    VORN_LOG_ERROR("Invalid operation for NodeSet!", "Vorn::NodeSet::RemoveElementID");
}

// An ElementSet keeps no node IDs: these overrides only log an error, and HasNodeID answers false.
void ElementSet::AddNodeID(int)
{
    VORN_LOG_ERROR("Invalid operation for ElementSet!", "Vorn::ElementSet::AddNodeID");
}
bool ElementSet::HasNodeID(int)
{
    VORN_LOG_ERROR("Invalid operation for ElementSet!", "Vorn::ElementSet::HasNodeID");
    return false;
}
void ElementSet::RemoveNodeID(int)
{
    VORN_LOG_ERROR("Invalid operation for ElementSet!", "Vorn::ElementSet::RemoveNodeID");
}

}  // namespace Vorn
