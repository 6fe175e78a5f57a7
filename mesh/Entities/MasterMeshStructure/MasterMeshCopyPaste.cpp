// Copy- and cut-paste of elements and nodes into another component mesh, with
// the couplings whose beams all go along.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/Entities/MasterMeshStructure/MasterMeshEditFrame.h"
#include "mesh/Operations/CouplingMigration.h"

namespace Vorn {

namespace {

// Source name for refusals and logs. _moveElementsTo also passes it to _followRenames, so rename
// follow-ups are reported under the public entry point rather than the helper.
constexpr const char* kCopyPasteFunction = "Vorn::MasterMesh::CopyPaste_CutPaste_ElementsAndNodes";

// The IDs of a set in ascending order: the walk order of the selection, so
// that the element list, the batch and the beam places agree and a paste is
// reproducible.
std::vector<int> Sorted(const std::unordered_set<int>& ids)
{
    // Example: the set {7, 3, 5} becomes 3, 5, 7 whatever the hash order was.
    std::vector<int> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The node IDs of the elements without repeats, in order of first use.
std::vector<int> DistinctNodes(const std::vector<Element>& elements)
{
    // The order matters to _copyElementsTo: the i-th ID here pairs with the i-th node AddNodes
    // returns. Example: elements (1,2) and (2,3) give 1, 2, 3.
    std::vector<int> nodes;
    std::unordered_set<int> seen;
    for (const Element& element : elements) {
        for (int node : element.NodeIDs) {
            if (seen.insert(node).second) nodes.push_back(node);
        }
    }
    return nodes;
}

// Place of each selected line element among the selection's lines.
std::unordered_map<int, int> LineIndex(const std::vector<Element>& elements)
{
    std::unordered_map<int, int> index;
    int k = 0;
    for (const Element& element : elements) {
        if (element.ElementShape == ElementShape::LINE_2NODE) index.emplace(element.ElementId, k++);
    }
    return index;
}

}  // namespace

// Validates everything before changing anything: the target component, the listed nodes and every
// selected element's shape. Then it duplicates the listed nodes, and copies or moves the selected
// elements with their fully selected couplings. On a cut it then deletes the originals. Any throw
// or refusal goes through RunMasterEdit.
MeshTransaction MasterMesh::CopyPaste_CutPaste_ElementsAndNodes(const std::unordered_set<int>& nodeIds,
                                                                const std::unordered_set<int>& elementIds,
                                                                int targetComponentId, ShapeModelMap& models,
                                                                bool cutPaste)
{
    const char* fn = kCopyPasteFunction;
    MeshTransaction failure;
    failure.meshComponentId = -1;
    return RunMasterEdit(fn, "CopyPaste_CutPaste Mesh Entities error", failure, [&]() {
        // The whole selection is checked before the first node is created.
        if (!m_componentMeshes.count(targetComponentId)) {
            // Refused before any node exists, so a bad target leaves the mesh untouched.
            RefuseEdit("CopyPaste_CutPaste: target component mesh " + std::to_string(targetComponentId) +
                           " does not exist.",
                       fn);
        }
        // Sorting the IDs makes the duplicates get ascending new IDs in the order of the
        // originals.
        const std::vector<int> listedNodes = Sorted(nodeIds);
        _requireNodes(listedNodes, "CopyPaste_CutPaste", fn);
        const std::vector<int> ids = Sorted(elementIds);
        std::vector<Element> elements;
        elements.reserve(ids.size());
        for (int id : ids) {
            elements.push_back(m_elementStorage.GetElement(id));  // shape 0 when the ID names no element
            // An ID naming no element yields shape 0, which has no first-order slot, so unknown
            // IDs are refused here. The message names the helper the mode would call.
            if (FirstOrderSlot(elements.back().ElementShape) < 0) {
                throw LumarcException(cutPaste ? "_moveElementsTo: Invalid element shape."
                                               : "_copyElementsTo: Invalid element shape.");
            }
        }

        if (cutPaste) {
            // A cut must not leave a coupling naming beams of two components.
            const std::vector<std::string> split = CouplingsSplitByCut(
                elements,
                FindFullySelectedCouplings(elements, m_kinematicCouplings, m_distributingCouplings, false),
                m_kinematicCouplings, m_distributingCouplings, targetComponentId);
            if (!split.empty()) {
                std::string text = "CopyPaste_CutPaste: cutting into component mesh " +
                                   std::to_string(targetComponentId) + " would split the ";
                // Example: split {"A", "B"} gives "...would split the A, the B from its component
                // mesh".
                for (std::size_t i = 0; i < split.size(); ++i) text += (i ? ", the " : "") + split[i];
                RefuseEdit(text + " from its component mesh; cut all the beams of a coupling or none of them.", fn);
            }
        }

        // Every listed node is duplicated at its position.
        std::vector<double> listedCopies;
        // Copies of listed nodes are flat quads (ID, x, y, z), the layout of addedNodes. An empty
        // list skips AddNodes.
        if (!listedNodes.empty()) {
            std::vector<XYZ> positions = _nodePositions(listedNodes);
            const std::vector<Node> copies = AddNodes(positions, false);
            // A short result means AddNodes produced no nodes, so nothing downstream can be paired
            // with them.
            if (copies.size() != positions.size()) {
                throw std::runtime_error("CopyPaste_CutPaste: the listed nodes could not be duplicated.");
            }
            for (const Node& copy : copies) {
                listedCopies.insert(listedCopies.end(), {static_cast<double>(copy.NodeId), copy.Position.x,
                                                         copy.Position.y, copy.Position.z});
            }
        }

        // Elements are created in the target before anything is deleted, so a failed copy or move
        // leaves the originals in place.
        MeshTransaction transaction = cutPaste ? _moveElementsTo(targetComponentId, elements, models)
                                               : _copyElementsTo(targetComponentId, elements, models);
        // The duplicates of the listed nodes come first: they were created first.
        transaction.addedNodes.insert(transaction.addedNodes.begin(), listedCopies.begin(), listedCopies.end());
        if (cutPaste) {
            std::unordered_set<int> orphaned;
            // The cut elements' nodes are reused by the moved elements, so orphans are not
            // removed. Coupling follow-ups are off because _applyCouplingMigrations has already
            // re-homed the fully selected couplings. The empty check avoids a call with no IDs.
            if (!ids.empty() && !_deleteElements(elementIds, orphaned, false, false)) {
                throw std::runtime_error("CopyPaste_CutPaste: the cut elements could not be deleted.");
            }
            // Reported in ascending ID order, the same set that was deleted.
            transaction.removedElementIds = ids;
        }
        return transaction;
    });
}

// Copy: each distinct node gets a fresh node at its position. The elements are rebuilt over the
// fresh IDs and added as new elements of the target. Couplings whose beams are all selected are
// duplicated with remapped nodes.
MeshTransaction MasterMesh::_copyElementsTo(int targetComponentId, const std::vector<Element>& elements,
                                            ShapeModelMap& models)
{
    const auto couplings = FindFullySelectedCouplings(elements, m_kinematicCouplings, m_distributingCouplings);
    const std::vector<SolverElementType> types = DefaultSolverTypes(models);

    // One new node per distinct node, at its position.
    const std::vector<int> distinct = DistinctNodes(elements);
    std::vector<XYZ> positions = _nodePositions(distinct);  // nodes of stored elements: all known
    std::vector<Node> copies;
    // An empty selection adds no nodes; AddElements then receives empty slots.
    if (!positions.empty()) {
        copies = AddNodes(positions, false);
        if (copies.size() != positions.size()) {
            throw std::runtime_error("_copyElementsTo: the nodes of the elements could not be copied.");
        }
    }
    std::unordered_map<int, int> nodeIdMap;
    nodeIdMap.reserve(distinct.size());
    std::vector<double> added;
    added.reserve(4 * copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // AddNodes returns nodes in position order, so distinct[i] maps to copies[i]. Example:
        // distinct 4, 9 with new IDs 101, 102 gives 4→101, 9→102.
        nodeIdMap.emplace(distinct[i], static_cast<int>(copies[i].NodeId));
        added.insert(added.end(), {static_cast<double>(copies[i].NodeId), copies[i].Position.x, copies[i].Position.y,
                                   copies[i].Position.z});
    }

    // One slot per first-order shape, indexed by FirstOrderSlot. The shapes list from
    // FirstOrderShapes goes beside it, so slot k's data belongs to the k-th shape. Elements keep
    // selection order within a slot.
    std::vector<ElementData> batch(8);
    for (const Element& element : elements) {
        const int slot = FirstOrderSlot(element.ElementShape);
        if (slot < 0) throw LumarcException("_copyElementsTo: Invalid element shape.");
        // at() cannot miss here: DistinctNodes listed every node of these elements.
        for (int node : element.NodeIDs) batch[slot].nodeIds.push_back(nodeIdMap.at(node));
        batch[slot].elementModels.push_back(element.ElementModel);
    }
    const auto& shapes = FirstOrderShapes();
    MeshTransaction transaction =
        AddElements(targetComponentId, std::vector<ElementShape>(shapes.begin(), shapes.end()), {}, added, batch,
                    types, EditedElementAttributes(), false);
    if (!couplings.empty()) {
        // The offset counts the node IDs in slot 0 ahead of the line records in the transaction.
        _applyCouplingMigrations(couplings, transaction, static_cast<int>(batch[0].nodeIds.size()),
                                 LineIndex(elements), targetComponentId, false, nodeIdMap);
    }
    return transaction;
}

// Move: the same nodes are reported as existing and reused, and the elements are re-created in the
// target with new IDs. The caller deletes the originals afterwards.
MeshTransaction MasterMesh::_moveElementsTo(int targetComponentId, const std::vector<Element>& elements,
                                            ShapeModelMap& models)
{
    const auto couplings = FindFullySelectedCouplings(elements, m_kinematicCouplings, m_distributingCouplings);
    const std::vector<SolverElementType> types = DefaultSolverTypes(models);
    std::vector<ElementData> batch(8);
    for (const Element& element : elements) {
        const int slot = FirstOrderSlot(element.ElementShape);
        if (slot < 0) throw LumarcException("_moveElementsTo: Invalid element shape.");
        batch[slot].nodeIds.insert(batch[slot].nodeIds.end(), element.NodeIDs.begin(), element.NodeIDs.end());
        batch[slot].elementModels.push_back(element.ElementModel);
    }
    const auto& shapes = FirstOrderShapes();
    MeshTransaction transaction =
        AddElements(targetComponentId, std::vector<ElementShape>(shapes.begin(), shapes.end()),
                    DistinctNodes(elements), {}, batch, types, EditedElementAttributes(), false);
    // Computed outside the branch; only the coupling step reads it.
    const std::unordered_map<int, int> lineIndex = LineIndex(elements);
    if (!couplings.empty()) {
        _applyCouplingMigrations(couplings, transaction, static_cast<int>(batch[0].nodeIds.size()), lineIndex,
                                 targetComponentId, true, {});
    }
    if (_hasRenameFollowers()) {
        // Element sets follow the re-created elements; a coupling only partly
        // cut (within its own component) names the re-created beams instead
        // of the cut ones.
        RebuiltElements rebuilt;
        // Each original ID is recorded under its shape and the target, so Collect can pair it with
        // its re-created element in the transaction.
        for (const Element& element : elements) rebuilt.Rebuilt(element.ElementShape, targetComponentId, element.ElementId);
        EditRenames renames;
        rebuilt.Collect({transaction}, renames);
        _followRenames(renames, kCopyPasteFunction);
    }
    return transaction;
}

void MasterMesh::_applyCouplingMigrations(const std::vector<FullySelectedCoupling>& couplings,
                                          const MeshTransaction& transaction, int lineOffset,
                                          const std::unordered_map<int, int>& lineIndex, int targetComponentId,
                                          bool cutPaste, const std::unordered_map<int, int>& nodeIdMap)
{
    const char* fn = "Vorn::MasterMesh::_applyCouplingMigrations";
    // The transaction holds five values per added element, the first being the new element ID.
    // records is how many elements were added.
    const std::size_t records = transaction.elements.size() / 5;
    for (const FullySelectedCoupling& found : couplings) {
        const ElementCoupling& old = found.coupling;
        std::set<int> beams;
        for (int beam : found.selectedBeamIds) {
            // Example: offset 3 with the beam being the second selected line (index 1) gives
            // record 4, whose new ID is elements[20].
            const std::size_t record = static_cast<std::size_t>(lineOffset) + static_cast<std::size_t>(lineIndex.at(beam));
            if (record >= records) throw std::out_of_range("invalid vector subscript");
            beams.insert(transaction.elements[5 * record]);
        }
        int masterNode = old.GetMasterNodeId();
        std::set<int> slaves = old.GetNodeIDs();
        // A cut keeps the node IDs because the moved elements reuse them. A copy maps every node
        // to its duplicate.
        if (!cutPaste) {
            auto master = nodeIdMap.find(masterNode);
            // A master outside the selection has no copy; that coupling is skipped rather than
            // duplicated with a wrong master.
            if (master == nodeIdMap.end()) {
                VORN_LOG_WARN("Could not remap master node ID " + std::to_string(masterNode) +
                                  " while copy-pasting its coupling; skipping coupling duplication.",
                              fn);
                continue;
            }
            masterNode = master->second;
            slaves.clear();
            for (int slave : old.GetNodeIDs()) {
                auto copy = nodeIdMap.find(slave);
                // Slaves outside the selection have no copy and are dropped from the duplicate.
                if (copy != nodeIdMap.end()) slaves.insert(copy->second);
            }
        }
        // The new record names the re-created beams and keeps the old weights.
        ElementCoupling migrated(targetComponentId, masterNode);
        migrated.SetRepresentationBeamIds(beams);
        migrated.SetSlaveNodes(slaves);
        migrated.SetWeights(old.GetWeights());
        std::vector<ElementCoupling>& list = found.isKinematic ? m_kinematicCouplings : m_distributingCouplings;
        if (cutPaste) {
            // The old record is found by its exact beam-ID set, so every record with that same set
            // is removed before the migrated one is appended.
            const std::set<int> oldBeams = old.GetRepresentationBeamIds();
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const ElementCoupling& c) { return c.GetRepresentationBeamIds() == oldBeams; }),
                       list.end());
        }
        list.push_back(migrated);
        // Logs the master node ID the record now uses: the copy's ID on copy-paste, the unchanged
        // ID on cut-paste.
        VORN_LOG_INFO(std::string(cutPaste ? "Migrated " : "Duplicated ") + (found.isKinematic ? "kinematic" : "distributing") +
                          " coupling (master node " + std::to_string(masterNode) + ") " + (cutPaste ? "to" : "into") +
                          " mesh component " + std::to_string(targetComponentId) +
                          (cutPaste ? " after cut-paste." : " after copy-paste."),
                      fn);
    }
}

}  // namespace Vorn
