// Translating nodes of the master mesh: a new node at each translated
// position, every element over a given node rebuilt over the new nodes, the
// old elements deleted. The given nodes stay.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "mesh/Entities/MasterMeshStructure/MasterMeshEditFrame.h"
#include "mesh/Operations/MeshHelper.h"

namespace Vorn {

std::vector<MeshTransaction> MasterMesh::TranslateNodes(std::vector<int> nodeIds, std::vector<float> translation,
                                                        ShapeModelMap& models, bool preview)
{
    const char* fn = "Vorn::MasterMesh::TranslateNodes";
    // Unlike the other edits, a failure returns what was gathered before it:
    // the caller learns what changed.
    std::vector<MeshTransaction> result;
    RunMasterEdit(fn, "Error translating nodes!", [&]() {
        const std::array<double, 3> t =
            RequireTriple(translation, "TranslateNodes: translation must contain exactly 3 values.",
                          "TranslateNodes: translation must hold finite values.", fn);
        const std::vector<SolverElementType> defaults = DefaultSolverTypes(models);
        _requireNodes(nodeIds, "TranslateNodes", fn);

        // New positions, and for each node the place of its first occurrence
        // (a repeated ID gets a node of its own that no element uses).
        std::vector<XYZ> positions = _nodePositions(nodeIds);
        std::unordered_map<int, std::size_t> firstPlace;
        firstPlace.reserve(nodeIds.size());
        std::vector<int> affected;
        SeenElements seen(m_maxElementTag, m_elementStorage.Size(), 6 * nodeIds.size());
        for (std::size_t i = 0; i < nodeIds.size(); ++i) {
            XYZ& p = positions[i];
            const double x = RoundToSingle(p.x + t[0]);
            const double y = RoundToSingle(p.y + t[1]);
            const double z = RoundToSingle(p.z + t[2]);
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
                RefuseEditNumber("TranslateNodes: the translated position of node ID " + std::to_string(nodeIds[i]) +
                                     " lies outside the single-precision range.",
                                 fn);
            }
            p = XYZ(x, y, z);
            if (!firstPlace.emplace(nodeIds[i], i).second) continue;
            if (const NodeElementMap::Entry* entry = m_nodeToElements.Find(nodeIds[i])) {
                for (int element : *entry) {
                    // IDs the map still names but the storage no longer
                    // holds are gone already.
                    if (seen.Insert(element) && m_elementStorage.HasElement(element)) affected.push_back(element);
                }
            }
        }

        // The whole rebuild is planned before the first change, over the IDs
        // the new nodes will get, so that a refused element (a shape outside
        // the first order) leaves the mesh untouched.
        const std::size_t firstNew = m_maxNodeTag + 1;
        std::vector<int> removed;
        std::vector<int> existing;
        std::vector<std::pair<int, std::size_t>> replaced;  // (element's rebuild, place) in order
        std::unordered_map<int, std::vector<ElementData>> batch;
        std::vector<int> degraded;
        int removalComponent = -1;
        RebuiltElements rebuilt;
        // Every element is rebuilt or dropped by the degrade rule: one that
        // cannot be rebuilt refuses the call before anything changes.
        for (int id : affected) _requireEditableElement(id, "TranslateNodes", fn);
        for (int id : affected) {
            const Element element = m_elementStorage.GetElement(id);
            if (removed.empty()) removalComponent = element.ElementReferences.ComponentMeshId;
            removed.push_back(id);
            existing.insert(existing.end(), element.NodeIDs.begin(), element.NodeIDs.end());
            std::vector<int> nodes = element.NodeIDs;
            const std::size_t replacedBefore = replaced.size();
            for (int& node : nodes) {
                auto it = firstPlace.find(node);
                if (it == firstPlace.end()) continue;
                node = static_cast<int>(firstNew + it->second);
                replaced.emplace_back(id, it->second);
            }
            // The added nodes of one element in the order of the given list.
            std::sort(replaced.begin() + replacedBefore, replaced.end());
            degraded.clear();
            const ElementShape shape = MeshHelper::ComputeDegradedElement(nodes, element.ElementShape, degraded);
            if (static_cast<int>(shape) == 0) {
                replaced.resize(replacedBefore);
                VORN_LOG_WARN("Skipping the reconstruction of original element with ID=" + std::to_string(id) +
                                  " because it would result in an INVALID element!",
                              fn);
                rebuilt.Dropped(id);
                continue;
            }
            rebuilt.Rebuilt(shape, element.ElementReferences.ComponentMeshId, id);
            const int slot = FirstOrderSlot(shape);
            const SolverElementType model =
                shape == element.ElementShape ? element.ElementModel : (slot < 0 ? SolverElementType::NOT_SPECIFIED : defaults[slot]);
            _addElementToShapeBatch(shape, model, element.ElementReferences.ComponentMeshId, degraded, batch,
                                    "TranslateNodes");
        }

        const std::vector<Node> created = _createNodes(positions, preview);
        std::vector<double> added;
        added.reserve(4 * replaced.size());
        const auto report = [&added](const Node& node) {
            added.insert(added.end(),
                         {static_cast<double>(node.NodeId), node.Position.x, node.Position.y, node.Position.z});
        };
        std::vector<char> used(created.size(), 0);
        for (const auto& entry : replaced) {
            report(created[entry.second]);
            used[entry.second] = 1;
        }
        // Every new node is reported: those no rebuilt element uses (a node
        // no element uses, a repeated ID) follow, once each, in the order of
        // the given list.
        const std::size_t usedEntries = added.size();
        for (std::size_t i = 0; i < created.size(); ++i) {
            if (!used[i]) report(created[i]);
        }
        _addBatch(batch, existing, added, preview, result);
        if (result.empty() && added.size() > usedEntries) {
            MeshTransaction nodesOnly;
            nodesOnly.meshComponentId = -1;
            nodesOnly.addedNodes = added;
            result.push_back(std::move(nodesOnly));
        }
        if (!removed.empty()) {
            MeshTransaction removal;
            removal.meshComponentId = removalComponent;
            removal.removedElementIds = removed;
            result.push_back(std::move(removal));
        }
        if (!preview && _hasRenameFollowers()) {
            // Couplings and sets follow: rebuilt elements under their new
            // IDs, moved nodes by their new nodes.
            EditRenames renames;
            rebuilt.Collect(result, renames);
            for (const auto& place : firstPlace) {
                renames.nodes.emplace(place.first, static_cast<int>(created[place.second].NodeId));
            }
            _followRenames(renames, fn);
        }
        if (!preview && !affected.empty()) {
            std::unordered_set<int> orphaned;
            // The given nodes are not retired: they stay, used by no rebuilt
            // element.
            if (!_deleteElements(std::unordered_set<int>(affected.begin(), affected.end()), orphaned, false, false)) {
                throw LumarcException("TranslateNodes: the rebuilt elements' originals could not be deleted.");
            }
        }
    });
    return result;
}

}  // namespace Vorn
