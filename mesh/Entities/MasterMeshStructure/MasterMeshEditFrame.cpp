// The helpers the edits of the master mesh share: checking and reading the
// nodes they are given, and adding their element batch.
#include "mesh/Entities/MasterMeshStructure/MasterMeshEditFrame.h"

#include <algorithm>

#include "mesh/GmshApi.h"

namespace Vorn {

[[gnu::noinline]] double RoundToSingle(double value) { return static_cast<double>(static_cast<float>(value)); }

void MasterMesh::_requireNodes(const std::vector<int>& nodeIds, const char* operation, const char* function)
{
    for (int id : nodeIds) {
        if (!_nodeExists(id)) {
            RefuseEdit(std::string(operation) + ": node ID " + std::to_string(id) + " does not exist.", function);
        }
    }
}

void MasterMesh::_requireEditableElement(int elementId, const char* operation, const char* function)
{
    int componentId = -1;
    int setId = -1;
    const int dimension = m_elementStorage.GetDimension(elementId);
    if (!m_elementStorage.GetComponentAndSet(elementId, componentId, setId) || dimension < 0) {
        RefuseEdit(std::string(operation) + ": element ID " + std::to_string(elementId) + " does not exist.",
                   function);
    }
    // Its component must be registered and hold it in the element set of
    // its dimension.
    auto component = m_componentMeshes.find(componentId);
    ElementSet* set = component == m_componentMeshes.end() || setId < 1
                          ? nullptr
                          : component->second.GetElementsByDimension(static_cast<ElementDimension>(dimension));
    if (!set || !set->HasElementID(elementId)) {
        RefuseEdit(std::string(operation) + ": element " + std::to_string(elementId) +
                       " is in no component mesh of the master mesh.",
                   function);
    }
}

bool MasterMesh::_hasRenameFollowers() const
{
    return !m_kinematicCouplings.empty() || !m_distributingCouplings.empty() || !m_elementSets.empty() ||
           !m_nodeSets.empty();
}

void MasterMesh::_followRenames(const EditRenames& renames, const char* function)
{
    if (renames.Empty()) return;
    ApplyCouplingRenames(renames, m_kinematicCouplings, true, function);
    ApplyCouplingRenames(renames, m_distributingCouplings, false, function);
    // Element sets: the old element still lists the sets that hold it (the
    // registry the deletion reads); each of them takes the rebuilt element,
    // which lists the set in turn so that a later edit or a save finds it.
    if (!m_elementSets.empty()) {
        for (const auto& rename : renames.elements) {
            for (int setId : m_elementStorage.GetAdditionalElementSetIds(rename.first)) {
                auto set = m_elementSets.find(setId);
                if (set == m_elementSets.end() || !set->second.HasElementID(rename.first)) continue;
                set->second.AddElementID(rename.second);
                m_elementStorage.AppendAdditionalElementSetId(rename.second, setId);
            }
        }
    }
    // Node sets: the replacement takes the replaced node's place.
    if (!renames.nodes.empty()) {
        std::vector<std::pair<int, int>> hits;
        for (auto& entry : m_nodeSets) {
            NodeSet& set = entry.second;
            hits.clear();
            if (set.NodeIds().size() < renames.nodes.size()) {
                for (int id : set.NodeIds()) {
                    auto it = renames.nodes.find(id);
                    if (it != renames.nodes.end()) hits.emplace_back(it->first, it->second);
                }
            } else {
                for (const auto& rename : renames.nodes) {
                    if (set.NodeIds().count(rename.first)) hits.push_back(rename);
                }
            }
            for (const auto& hit : hits) set.RemoveNodeID(hit.first);
            for (const auto& hit : hits) set.AddNodeID(hit.second);
        }
    }
}

std::vector<XYZ> MasterMesh::_nodePositions(const std::vector<int>& nodeIds)
{
    std::vector<XYZ> positions;
    positions.reserve(nodeIds.size());
    // A long list that names a fair share of the nodes is read with one call
    // for the whole node entity (gmsh 4.8 has no bulk read by tags); anything
    // else node by node, so that the cost follows the list.
    if (nodeIds.size() > 4096 && 8 * nodeIds.size() > m_maxNodeTag && m_nodesEntity != -1) {
        std::vector<std::size_t> tags;
        std::vector<double> coord;
        std::vector<double> parametric;
        Gmsh::model::mesh::getNodes(tags, coord, parametric, 0, m_nodesEntity, false, false);
        std::vector<std::int64_t> index(m_maxNodeTag + 1, -1);
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (tags[i] < index.size()) index[tags[i]] = static_cast<std::int64_t>(i);
        }
        bool complete = true;
        for (int id : nodeIds) {
            const std::int64_t at = id > 0 && static_cast<std::size_t>(id) < index.size() ? index[id] : -1;
            if (at < 0) {
                complete = false;
                break;
            }
            positions.emplace_back(coord[3 * at], coord[3 * at + 1], coord[3 * at + 2]);
        }
        if (complete) return positions;
        positions.clear();  // nodes outside the node entity: read one by one
    }
    std::vector<double> coord;
    std::vector<double> parametric;
    for (int id : nodeIds) {
        if (id <= 0) throw LumarcException("node ID " + std::to_string(id) + " does not exist.");
        Gmsh::model::mesh::getNode(static_cast<std::size_t>(id), coord, parametric);
        if (coord.size() < 3) throw LumarcException("node ID " + std::to_string(id) + " has no coordinates.");
        positions.emplace_back(coord[0], coord[1], coord[2]);
    }
    return positions;
}

void MasterMesh::_addBatch(const std::unordered_map<int, std::vector<ElementData>>& batch,
                           const std::vector<int>& existingNodes, const std::vector<double>& addedNodes,
                           bool preview, std::vector<MeshTransaction>& result)
{
    std::vector<int> components;
    components.reserve(batch.size());
    for (const auto& entry : batch) components.push_back(entry.first);
    std::sort(components.begin(), components.end());
    const std::vector<ElementShape> shapes(FirstOrderShapes().begin(), FirstOrderShapes().end());
    // One running ID across the components: previews of several components
    // never share an element ID.
    std::size_t next = m_maxElementTag + 1;
    for (int component : components) {
        result.push_back(_addElements(component, shapes, existingNodes, addedNodes, batch.at(component),
                                      EditedElementAttributes(), preview, next, false));
    }
}

}  // namespace Vorn
