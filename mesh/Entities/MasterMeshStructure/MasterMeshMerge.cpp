// Merging nodes of the master mesh: listed nodes onto a target node, and the
// coincident nodes of a selection of elements onto one node per group. No
// node moves; every element over a merged node is rebuilt as a new element
// (a quadrangle that loses one edge as a triangle, anything else that
// collapses is dropped), the old elements are deleted and the merged nodes
// that no element uses any more are retired.
#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "mesh/Entities/MasterMeshStructure/MasterMeshEditFrame.h"
#include "mesh/Operations/MeshHelper.h"
#include "mesh/Operations/SpatialClustering.h"

namespace Vorn {

namespace {

// Solver type of a rebuilt element: its own when the shape stays, else the
// caller's type for the new shape.
SolverElementType RebuiltModel(const Element& element, ElementShape shape,
                               const std::vector<SolverElementType>& defaults)
{
    if (shape == element.ElementShape) return element.ElementModel;
    const int slot = FirstOrderSlot(shape);
    return slot < 0 ? SolverElementType::NOT_SPECIFIED : defaults[slot];
}

// The last transaction of a merge: the old elements, under the component of
// the first of them.
void AppendRemoval(int componentId, const std::vector<int>& removed, std::vector<MeshTransaction>& result)
{
    if (removed.empty()) return;
    MeshTransaction removal;
    removal.meshComponentId = componentId;
    removal.removedElementIds = removed;
    result.push_back(std::move(removal));
}

}  // namespace

std::vector<MeshTransaction> MasterMesh::MergeNodes(std::unordered_set<int> nodeIds, int targetNodeId,
                                                    ShapeModelMap& models, bool preview)
{
    const char* fn = "Vorn::MasterMesh::MergeNodes";
    return RunMasterEdit(fn, "Error merging nodes!", std::vector<MeshTransaction>(), [&]() {
        const std::vector<SolverElementType> defaults = DefaultSolverTypes(models);
        // Ascending IDs: the walk, and with it the result, does not depend on
        // the order of the hash set.
        std::vector<int> listed(nodeIds.begin(), nodeIds.end());
        std::sort(listed.begin(), listed.end());
        if (!_nodeExists(targetNodeId)) {
            RefuseEdit("MergeNodes: target node ID " + std::to_string(targetNodeId) + " does not exist.", fn);
        }
        _requireNodes(listed, "MergeNodes", fn);

        std::vector<int> affected;
        SeenElements seen(m_maxElementTag, m_elementStorage.Size(), 6 * listed.size());
        for (int node : listed) {
            if (const NodeElementMap::Entry* entry = m_nodeToElements.Find(node)) {
                for (int element : *entry) {
                    if (seen.Insert(element) && m_elementStorage.HasElement(element)) affected.push_back(element);
                }
            }
        }

        std::vector<int> removed;
        std::vector<int> existing;
        std::unordered_map<int, std::vector<ElementData>> batch;
        std::vector<int> degraded;
        int removalComponent = -1;
        RebuiltElements rebuiltElements;
        // Every element is rebuilt or dropped by the degrade rule: one that
        // cannot be rebuilt refuses the call before anything changes.
        for (int id : affected) _requireEditableElement(id, "MergeNodes", fn);
        for (int id : affected) {
            const Element element = m_elementStorage.GetElement(id);
            if (removed.empty()) removalComponent = element.ElementReferences.ComponentMeshId;
            removed.push_back(id);
            std::vector<int> nodes = element.NodeIDs;
            for (int& node : nodes) {
                if (nodeIds.count(node)) node = targetNodeId;
            }
            degraded.clear();
            const ElementShape shape = MeshHelper::ComputeDegradedElement(nodes, element.ElementShape, degraded);
            if (static_cast<int>(shape) == 0) {
                VORN_LOG_WARN("Skipping the reconstruction of original element with ID=" + std::to_string(id) +
                                  " because it would result in an INVALID element!",
                              fn);
                rebuiltElements.Dropped(id);
                continue;
            }
            rebuiltElements.Rebuilt(shape, element.ElementReferences.ComponentMeshId, id);
            existing.insert(existing.end(), degraded.begin(), degraded.end());
            _addElementToShapeBatch(shape, RebuiltModel(element, shape, defaults),
                                    element.ElementReferences.ComponentMeshId, degraded, batch, "MergeNodes");
        }

        std::vector<MeshTransaction> result;
        _addBatch(batch, existing, {}, preview, result);
        AppendRemoval(removalComponent, removed, result);
        if (!preview && _hasRenameFollowers()) {
            // A listed node that an element used is merged: the target takes
            // its place. One that no element uses is left as it is.
            EditRenames renames;
            rebuiltElements.Collect(result, renames);
            for (int node : listed) {
                if (node != targetNodeId && m_nodeToElements.HasElements(node)) {
                    renames.nodes.emplace(node, targetNodeId);
                }
            }
            _followRenames(renames, fn);
        }
        if (!preview && !affected.empty()) {
            std::unordered_set<int> orphaned;
            if (!_deleteElements(std::unordered_set<int>(affected.begin(), affected.end()), orphaned, true, false)) {
                throw LumarcException("MergeNodes: the merged elements' originals could not be deleted.");
            }
        }
        return result;
    });
}

std::vector<MeshTransaction> MasterMesh::MergeByElements(const std::vector<int>& elementIds, double tolerance,
                                                         ShapeModelMap& models, bool preview)
{
    const char* fn = "Vorn::MasterMesh::MergeByElements";
    {
        std::ostringstream start;
        start.setf(std::ios::fixed);
        start.precision(6);
        start << "START input: " << elementIds.size() << " element(s), tolerance=" << tolerance
              << ", isPreview=" << (preview ? 1 : 0);
        VORN_LOG_INFO(start.str(), fn);
    }
    return RunMasterEdit(fn, "MergeByElements failed", std::vector<MeshTransaction>(), [&]() {
        RequireDistance(tolerance, "MergeByElements: the tolerance", fn);
        for (int id : elementIds) _requireEditableElement(id, "MergeByElements", fn);

        // Step 1: the nodes of the selected elements (each distinct node once:
        // repeated references of one node share its position and would only
        // repeat it in the grid) and every element that uses one of them.
        std::vector<int> distinct;
        std::unordered_set<int> distinctSeen;
        std::size_t references = 0;
        std::vector<int> affected;
        SeenElements seen(m_maxElementTag, m_elementStorage.Size(), 4 * elementIds.size());
        std::vector<int> elementNodes;
        ElementShape elementShape;
        for (int id : elementIds) {
            m_elementStorage.GetShapeAndNodes(id, elementShape, elementNodes);
            references += elementNodes.size();
            for (int node : elementNodes) {
                if (!distinctSeen.insert(node).second) continue;
                distinct.push_back(node);
                const NodeElementMap::Entry* entry = m_nodeToElements.Find(node);
                if (!entry) continue;
                for (int element : *entry) {
                    if (seen.Contains(element)) continue;
                    // IDs the map still names but the storage no longer holds.
                    if (!m_elementStorage.HasElement(element)) continue;
                    // A neighbour is rebuilt too: one that cannot be refuses
                    // the call before anything changes.
                    _requireEditableElement(element, "MergeByElements", fn);
                    seen.Insert(element);
                    affected.push_back(element);
                }
            }
        }
        VORN_LOG_DEBUG("Step 1: collected " + std::to_string(references) + " node reference(s) (with duplicates), " +
                           std::to_string(affected.size()) + " affected element(s) (selected + neighbours), " +
                           std::to_string(affected.size()) + " removable element(s)",
                       fn);

        // Step 2: clusters of the nodes' positions. A node the master model
        // does not hold stays out of every cluster.
        std::vector<int> present;
        present.reserve(distinct.size());
        for (int node : distinct) {
            if (_nodeExists(node)) present.push_back(node);
        }
        const std::vector<XYZ> positions = _nodePositions(present);
        std::vector<Node> points;
        points.reserve(present.size());
        for (std::size_t i = 0; i < present.size(); ++i) {
            points.emplace_back(true, static_cast<std::uint64_t>(present[i]), positions[i]);
        }
        SpatialClustering clustering(points, tolerance);
        const std::vector<std::unordered_set<int>> clusters = clustering.Cluster();
        VORN_LOG_DEBUG("Step 2: SpatialClustering produced " + std::to_string(clusters.size()) + " cluster(s), " +
                           std::to_string(clusters.size()) + " cluster(s) with >1 node (actual merge pair(s))",
                       fn);

        const std::vector<SolverElementType> defaults = DefaultSolverTypes(models);

        // Step 3: the smallest ID of each cluster is its master.
        std::unordered_map<int, int> masterOf;
        for (const auto& cluster : clusters) {
            const int master = *std::min_element(cluster.begin(), cluster.end());
            std::vector<int> slaves;
            for (int node : cluster) {
                if (node != master) slaves.push_back(node);
            }
            std::sort(slaves.begin(), slaves.end());
            std::string text = "Step 3: merging slave(s) [";
            for (int slave : slaves) {
                masterOf.emplace(slave, master);
                text += std::to_string(slave) + " ";
            }
            VORN_LOG_DEBUG(text + "] -> master " + std::to_string(master), fn);
        }
        VORN_LOG_DEBUG("Step 3: total slave nodes identified: " + std::to_string(masterOf.size()), fn);

        // Step 4: every affected element rebuilt over the masters (also one
        // whose nodes stay: it comes back with a new ID) or dropped.
        std::unordered_map<int, std::vector<ElementData>> batch;
        std::vector<int> previewNodes;
        std::unordered_set<int> previewSeen;
        std::vector<int> degraded;
        std::size_t rebuilt = 0;
        std::size_t dropped = 0;
        int removalComponent = -1;
        RebuiltElements rebuiltElements;
        for (int id : affected) {
            const Element element = m_elementStorage.GetElement(id);
            if (removalComponent == -1) removalComponent = element.ElementReferences.ComponentMeshId;
            std::vector<int> nodes = element.NodeIDs;
            for (int& node : nodes) {
                auto it = masterOf.find(node);
                if (it != masterOf.end()) node = it->second;
            }
            degraded.clear();
            const ElementShape shape = MeshHelper::ComputeDegradedElement(nodes, element.ElementShape, degraded);
            if (static_cast<int>(shape) == 0) {
                VORN_LOG_WARN("Step 4: skipping element ID=" + std::to_string(id) + " (componentMesh=" +
                                  std::to_string(element.ElementReferences.ComponentMeshId) +
                                  "): would degrade to INVALID shape after merge",
                              fn);
                ++dropped;
                rebuiltElements.Dropped(id);
                continue;
            }
            rebuiltElements.Rebuilt(shape, element.ElementReferences.ComponentMeshId, id);
            if (preview) {
                for (int node : degraded) {
                    if (previewSeen.insert(node).second) previewNodes.push_back(node);
                }
            }
            _addElementToShapeBatch(shape, RebuiltModel(element, shape, defaults),
                                    element.ElementReferences.ComponentMeshId, degraded, batch, "MergeByElements");
            ++rebuilt;
        }
        VORN_LOG_INFO("Step 4: " + std::to_string(rebuilt) + " element(s) reconstructed, " + std::to_string(dropped) +
                          " element(s) degraded to INVALID (dropped), " + std::to_string(batch.size()) +
                          " component mesh(es) affected",
                      fn);

        // Step 5: the additions, then the last transaction.
        std::vector<MeshTransaction> result;
        for (const auto& entry : batch) {
            std::size_t count = 0;
            for (std::size_t slot = 0; slot < 8; ++slot) {
                count += entry.second[slot].nodeIds.size() /
                         static_cast<std::size_t>(GetElementNodeCount(FirstOrderShapes()[slot]));
            }
            VORN_LOG_DEBUG("Step 5: componentMesh=" + std::to_string(entry.first) + ": adding " +
                               std::to_string(count) + " new element(s)",
                           fn);
        }
        _addBatch(batch, preview ? previewNodes : std::vector<int>(), {}, preview, result);
        AppendRemoval(removalComponent, affected, result);
        VORN_LOG_INFO("Step 5: " + std::to_string(result.size()) + " transaction(s) produced, " +
                          std::to_string(affected.size()) + " element(s) marked for removal from viewer",
                      fn);

        // Step 6: the old elements go; slaves that no element uses retire.
        if (!preview) {
            VORN_LOG_DEBUG("Step 6: deleting " + std::to_string(affected.size()) + " original element(s) from engine",
                           fn);
            if (_hasRenameFollowers()) {
                EditRenames renames;
                rebuiltElements.Collect(result, renames);
                renames.nodes = masterOf;
                _followRenames(renames, fn);
            }
            std::unordered_set<int> orphaned;
            if (!affected.empty() &&
                !_deleteElements(std::unordered_set<int>(affected.begin(), affected.end()), orphaned, true, false)) {
                throw LumarcException("MergeByElements: the merged elements' originals could not be deleted.");
            }
            VORN_LOG_INFO("DONE: merge complete", fn);
        } else {
            VORN_LOG_INFO("DONE: preview mode, no elements deleted", fn);
        }
        return result;
    });
}

}  // namespace Vorn
