#include "mesh/Entities/MasterMeshStructure/MeshReference.h"

#include <algorithm>

#include "core/Log/Log.h"

namespace Vorn {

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

bool MeshReference::ModifyConstituentIDs(std::unordered_set<int>& elementIdsToAdd,
                                         std::unordered_set<int>& elementIdsToRemove,
                                         std::unordered_set<int>& nodeIdsToAdd,
                                         std::unordered_set<int>& nodeIdsToRemove)
{
    const char* fn = "Vorn::MeshReference::ModifyConstituentIDs";
    std::vector<int> addElements, removeElements, addNodes, removeNodes;
    for (int id : elementIdsToAdd) {
        if (m_elementIds.Get().count(id)) {
            Log::Warn("Warning: Element ID " + std::to_string(id) + " already exists in the component mesh.",
                      fn, __FILE__, __LINE__);
        } else {
            addElements.push_back(id);
        }
    }
    for (int id : elementIdsToRemove) {
        if (!m_elementIds.Get().count(id)) {
            Log::Warn("Warning: Element ID " + std::to_string(id) + " does not exist in the component mesh.",
                      fn, __FILE__, __LINE__);
        } else {
            removeElements.push_back(id);
        }
    }
    for (int id : nodeIdsToAdd) {
        if (m_nodeIds.Get().count(id)) {
            Log::Warn("Warning: Node ID " + std::to_string(id) + " already exists in the component mesh.",
                      fn, __FILE__, __LINE__);
        } else {
            addNodes.push_back(id);
        }
    }
    for (int id : nodeIdsToRemove) {
        if (!m_nodeIds.Get().count(id)) {
            Log::Warn("Warning: Node ID " + std::to_string(id) + " does not exist in the component mesh.",
                      fn, __FILE__, __LINE__);
        } else {
            removeNodes.push_back(id);
        }
    }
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

void NodeSet::AddElementID(int)
{
    Log::Error("Invalid operation for NodeSet!", "Vorn::NodeSet::AddElementID", __FILE__, __LINE__);
}
bool NodeSet::HasElementID(int)
{
    Log::Error("Invalid operation for NodeSet!", "Vorn::NodeSet::HasElementID", __FILE__, __LINE__);
    return false;
}
void NodeSet::RemoveElementID(int)
{
    Log::Error("Invalid operation for NodeSet!", "Vorn::NodeSet::RemoveElementID", __FILE__, __LINE__);
}

void ElementSet::AddNodeID(int)
{
    Log::Error("Invalid operation for ElementSet!", "Vorn::ElementSet::AddNodeID", __FILE__, __LINE__);
}
bool ElementSet::HasNodeID(int)
{
    Log::Error("Invalid operation for ElementSet!", "Vorn::ElementSet::HasNodeID", __FILE__, __LINE__);
    return false;
}
void ElementSet::RemoveNodeID(int)
{
    Log::Error("Invalid operation for ElementSet!", "Vorn::ElementSet::RemoveNodeID", __FILE__, __LINE__);
}

}  // namespace Vorn
