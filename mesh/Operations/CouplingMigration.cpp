/*
 * Decides which element couplings travel with a copied or moved selection, which couplings a cut
 * would split, and how couplings are rewritten after an edit renames or drops their beams and
 * nodes. FindFullySelectedCouplings maps each beam to its coupling's index, one map per list. It
 * then groups the distinct selected line elements by coupling in ordered maps, and TakeComplete
 * keeps only the groups that cover every beam. CouplingsSplitByCut takes that result as the moving
 * set and reports couplings of other components that are partly selected but not moving.
 * ApplyCouplingRenames works on one list at a time and replaces it with the kept and rebuilt
 * couplings.
 */
#include "mesh/Operations/CouplingMigration.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/Log/Log.h"

namespace Vorn {

namespace {

// Maps each beam ID to the index of its coupling in the list. A beam that two couplings of one
// list both name maps to the later one, because the assignment overwrites.
std::unordered_map<int, std::size_t> BeamToCoupling(const std::vector<ElementCoupling>& couplings)
{
    std::unordered_map<int, std::size_t> beams;
    for (std::size_t i = 0; i < couplings.size(); ++i) {
        for (int beam : couplings[i].GetRepresentationBeamIds()) beams[beam] = i;
    }
    return beams;
}

// Keeps the couplings whose beams were all collected; the others are
// reported. The collection map is ordered so that the records come in the
// order of the coupling list.
void TakeComplete(const std::map<std::size_t, std::vector<int>>& collected,
                  const std::vector<ElementCoupling>& couplings, bool kinematic, bool reportPartial,
                  std::vector<FullySelectedCoupling>& result)
{
    for (const auto& entry : collected) {
        const ElementCoupling& coupling = couplings[entry.first];
        // The ids are distinct (a repeated selection counts once), so an
        // id listed twice never stands in for a beam that is missing.
        if (entry.second.size() != coupling.GetRepresentationBeamIds().size()) {
            // Example: a coupling with beams {5, 6} where only 5 is selected collects {5}. The
            // sizes 1 and 2 differ, so it is skipped, with a WARN unless reportPartial is false.
            if (!reportPartial) continue;
            VORN_LOG_WARN(std::string(kinematic ? "Kinematic" : "Distributing") + " coupling with master node ID " +
                              std::to_string(coupling.GetMasterNodeId()) +
                              " is only partially selected for copy/cut-paste; its coupling definition will not migrate.",
                          "Vorn::FindFullySelectedCouplings");
            continue;
        }
        // The record holds a copy of the coupling and its beam IDs in the order the selection met
        // them.
        FullySelectedCoupling record{coupling, kinematic, entry.second};
        result.push_back(std::move(record));
    }
}

}  // namespace

std::vector<FullySelectedCoupling> FindFullySelectedCouplings(
    const std::vector<Element>& selectedElements, const std::vector<ElementCoupling>& kinematicCouplings,
    const std::vector<ElementCoupling>& distributingCouplings, bool reportPartial)
{
    const auto kinematicBeams = BeamToCoupling(kinematicCouplings);
    const auto distributingBeams = BeamToCoupling(distributingCouplings);
    std::map<std::size_t, std::vector<int>> kinematic;
    std::map<std::size_t, std::vector<int>> distributing;
    std::unordered_set<int> seen;
    for (const Element& element : selectedElements) {
        // Only 2-node line elements can be representation beams. The seen set drops repeated IDs
        // so that TakeComplete's size test counts each beam once.
        if (element.ElementShape != ElementShape::LINE_2NODE) continue;
        if (!seen.insert(element.ElementId).second) continue;
        auto k = kinematicBeams.find(element.ElementId);
        if (k != kinematicBeams.end()) {
            kinematic[k->second].push_back(element.ElementId);
            // This continue gives a beam named by both lists to the kinematic coupling only, so no
            // distributing group collects it.
            continue;
        }
        auto d = distributingBeams.find(element.ElementId);
        if (d != distributingBeams.end()) distributing[d->second].push_back(element.ElementId);
    }
    std::vector<FullySelectedCoupling> result;
    // Kinematic records are appended first. Within each kind, the ordered map puts the records in
    // the order of the coupling list.
    TakeComplete(kinematic, kinematicCouplings, true, reportPartial, result);
    TakeComplete(distributing, distributingCouplings, false, reportPartial, result);
    return result;
}

std::vector<std::string> CouplingsSplitByCut(const std::vector<Element>& selectedElements,
                                             const std::vector<FullySelectedCoupling>& moving,
                                             const std::vector<ElementCoupling>& kinematicCouplings,
                                             const std::vector<ElementCoupling>& distributingCouplings,
                                             int targetComponentId)
{
    std::unordered_set<int> lines;
    for (const Element& element : selectedElements) {
        if (element.ElementShape == ElementShape::LINE_2NODE) lines.insert(element.ElementId);
    }
    std::vector<std::string> split;
    // With no line elements selected, no coupling has a selected beam, so none is split.
    if (lines.empty()) return split;
    const auto check = [&](const std::vector<ElementCoupling>& couplings, bool kinematic) {
        for (const ElementCoupling& coupling : couplings) {
            // Cut within its own component, a beam keeps the coupling whole.
            if (coupling.GetMeshComponentId() == targetComponentId) continue;
            const std::set<int> beams = coupling.GetRepresentationBeamIds();
            std::size_t selected = 0;
            // The beams come from a set and lines.count is 0 or 1, so selected never exceeds
            // beams.size().
            for (int beam : beams) selected += lines.count(beam);
            if (selected == 0) continue;
            // A coupling goes along when a moving record of the same kind matches its master node,
            // its component and its whole beam set. Such a coupling moves whole, so the cut does
            // not split it.
            const bool goesAlong = std::any_of(moving.begin(), moving.end(), [&](const FullySelectedCoupling& m) {
                return m.isKinematic == kinematic && m.coupling.GetMasterNodeId() == coupling.GetMasterNodeId() &&
                       m.coupling.GetMeshComponentId() == coupling.GetMeshComponentId() &&
                       m.coupling.GetRepresentationBeamIds() == beams;
            });
            if (goesAlong) continue;
            split.push_back(std::string(kinematic ? "kinematic" : "distributing") + " coupling with master node ID " +
                            std::to_string(coupling.GetMasterNodeId()) + " of component mesh " +
                            std::to_string(coupling.GetMeshComponentId()) + " (" + std::to_string(selected) + " of its " +
                            std::to_string(beams.size()) + " beams selected)");
        }
    };
    check(kinematicCouplings, true);
    check(distributingCouplings, false);
    return split;
}

std::size_t ApplyCouplingRenames(const EditRenames& renames, std::vector<ElementCoupling>& couplings,
                                 bool kinematic, const char* function)
{
    if (renames.Empty()) return 0;
    const auto node = [&renames](int id) {
        auto it = renames.nodes.find(id);
        return it == renames.nodes.end() ? id : it->second;
    };
    std::size_t changed = 0;
    std::vector<ElementCoupling> kept;
    kept.reserve(couplings.size());
    for (const ElementCoupling& coupling : couplings) {
        bool touched = false;
        std::set<int> beams;
        std::set<int> released;
        for (int beam : coupling.GetRepresentationBeamIds()) {
            // A dropped beam leaves the coupling, and the nodes deleted with it are gathered so
            // that they leave the slaves below.
            if (renames.droppedElements.count(beam)) {
                touched = true;
                auto deleted = renames.deletedBeamNodes.find(beam);
                if (deleted != renames.deletedBeamNodes.end()) {
                    released.insert(deleted->second.begin(), deleted->second.end());
                }
                continue;
            }
            auto it = renames.elements.find(beam);
            if (it != renames.elements.end()) {
                // A rename onto the same ID does not count as a change.
                touched = touched || it->second != beam;
                beams.insert(it->second);
            } else {
                beams.insert(beam);
            }
        }
        const int master = node(coupling.GetMasterNodeId());
        touched = touched || master != coupling.GetMasterNodeId();
        std::set<int> slaves;
        for (int slave : coupling.GetNodeIDs()) {
            // Released nodes are matched by their old IDs, before the node rename.
            if (released.count(slave)) continue;
            const int renamed = node(slave);
            touched = touched || renamed != slave;
            // A slave renamed onto the master would tie the master to itself, so it leaves the
            // slaves. The set also merges slaves renamed onto one node.
            if (renamed != master) slaves.insert(renamed);
        }
        // An untouched coupling is kept as it was, not rebuilt.
        if (!touched) {
            kept.push_back(coupling);
            continue;
        }
        ++changed;
        // Only a coupling that had beams and lost all of them is removed; a coupling that never
        // had beams is rebuilt. A removal still counts in changed.
        if (beams.empty() && !coupling.GetRepresentationBeamIds().empty()) {
            VORN_LOG_WARN(std::string(kinematic ? "Kinematic" : "Distributing") + " coupling with master node ID " +
                              std::to_string(coupling.GetMasterNodeId()) +
                              " lost all its representation beams in the edit; the coupling is removed.",
                          function);
            continue;
        }
        // The rebuilt coupling takes its component, renamed master, beams and slaves from above,
        // with the weights copied unchanged.
        ElementCoupling renamed(coupling.GetMeshComponentId(), master);
        renamed.SetRepresentationBeamIds(beams);
        renamed.SetSlaveNodes(slaves);
        renamed.SetWeights(coupling.GetWeights());
        kept.push_back(std::move(renamed));
    }
    // After the swap the caller's list holds the kept couplings in their original order.
    couplings.swap(kept);
    return changed;
}

}  // namespace Vorn
