/*
 * Persists a mesh's element couplings under two root children of the mesh label, one for kinematic
 * and one for distributing couplings, with each coupling on its own numbered child. Saving clears
 * both roots and then writes every coupling as a mesh-component integer, an integer array holding
 * the master node followed by the slave nodes, a real array of weights and, if present, its beam
 * IDs on the coupling's child 0. Loading empties the output and reads the kinematic root first,
 * then the distributing one. It skips labels that lack the component ID or nodes. Failures are
 * logged and return false.
 */
#include <string>
#include <vector>

#include <TDF_ChildIterator.hxx>
#include <TDF_TagSource.hxx>
#include <TDataStd_Integer.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "geometry/Common/LabelHandler.h"
#include "model/ModelOperations/MeshStateChanges.h"
#include "model/ModelOperations/OcafArrays.h"

namespace Vorn {

bool ElementCouplingChanges::SaveElementCouplings(const std::vector<ElementCoupling>& couplings,
                                                  const TDF_Label& meshLabel)
{
    const char* fn = "Vorn::ElementCouplingChanges::SaveElementCouplings";
    try {
        if (meshLabel.IsNull()) throw LumarcException(std::string("The mesh label is null."));
        // A root that was never created comes back as a null label. Roots are created only further
        // down, so saving an empty list onto a mesh without roots creates none.
        TDF_Label distributing = Ocaf::ExistingChild(meshLabel, kDistributingCouplingsTag);
        TDF_Label kinematic = Ocaf::ExistingChild(meshLabel, kKinematicCouplingsTag);
        // The stored couplings are replaced as a whole: clearing also covers
        // an empty list, whose couplings were all removed since the last save.
        Core::LabelHandler::ClearLabelAndChildren(nullptr, distributing);
        Core::LabelHandler::ClearLabelAndChildren(nullptr, kinematic);
        VORN_LOG_DEBUG("Element couplings storage labels cleared.", fn);
        if (couplings.empty()) {
            VORN_LOG_INFO("No element couplings to save; the stored couplings are cleared.", fn);
            return true;
        }
        if (distributing.IsNull()) {
            VORN_LOG_DEBUG("Creating new label for distributing couplings under mesh label.", fn);
            distributing = meshLabel.FindChild(kDistributingCouplingsTag, true);
        }
        if (kinematic.IsNull()) {
            VORN_LOG_DEBUG("Creating new label for kinematic couplings under mesh label.", fn);
            kinematic = meshLabel.FindChild(kKinematicCouplingsTag, true);
        }
        // Each coupling goes under the root that matches its kind. Loading returns all kinematic
        // couplings before the distributing ones, so the loaded order can differ from the order
        // saved here.
        for (const ElementCoupling& coupling : couplings) {
            const bool isKinematic = coupling.IsKinematicCoupling();
            // The roots' tag sources went with the clearing, so the children
            // are numbered 1, 2, ... again under each root.
            const TDF_Label label = TDF_TagSource::NewChild(isKinematic ? kinematic : distributing);
            VORN_LOG_DEBUG(std::string(isKinematic ? "Saving KINEMATIC" : "Saving DISTRIBUTING") +
                               " coupling with master node ID: " + std::to_string(coupling.GetMasterNodeId()) +
                               " to label tag: " + std::to_string(label.Tag()),
                           fn);
            TDataStd_Integer::Set(label, coupling.GetMeshComponentId());
            std::vector<int> nodes;
            nodes.reserve(1 + coupling.GetNodeIDs().size());
            // The master node comes first because loading takes the array's front as the master.
            // For example, master 7 with nodes 3 and 5 is stored as [7, 3, 5].
            nodes.push_back(coupling.GetMasterNodeId());
            nodes.insert(nodes.end(), coupling.GetNodeIDs().begin(), coupling.GetNodeIDs().end());
            Ocaf::WriteIntegerArray(label, 1, nodes);
            Ocaf::WriteRealArray(label, 1, coupling.GetWeights());
            // The beam IDs come from a set, so they are stored sorted and without duplicates.
            // Child 0 is written only when there is at least one beam ID.
            const std::set<int> beams = coupling.GetRepresentationBeamIds();
            if (!beams.empty()) {
                Ocaf::WriteIntegerArray(label.FindChild(0, true), 1, std::vector<int>(beams.begin(), beams.end()));
            }
        }
        VORN_LOG_INFO("Successfully saved element couplings!", fn);
        return true;
    } catch (const Standard_Failure& failure) {
        // The OCAF failure is caught first, because it is not a std::exception. Either way the
        // label contents may be partly written when false is returned.
        VORN_LOG_ERROR("Failed to save element couplings (OCAF)!" + std::string(failure.GetMessageString()), fn);
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to save element couplings!", e, fn);
    }
    return false;
}

bool ElementCouplingChanges::LoadElementCouplings(std::vector<ElementCoupling>& couplings, const TDF_Label& meshLabel)
{
    const char* fn = "Vorn::ElementCouplingChanges::LoadElementCouplings";
    try {
        // The output is cleared before reading, so a failure part-way leaves only the couplings
        // read so far.
        couplings.clear();
        const TDF_Label kinematic = Ocaf::ExistingChild(meshLabel, kKinematicCouplingsTag);
        const TDF_Label distributing = Ocaf::ExistingChild(meshLabel, kDistributingCouplingsTag);
        _readCouplingsBelow(kinematic, couplings);
        _readCouplingsBelow(distributing, couplings);
        VORN_LOG_INFO("Successfully loaded element couplings!", fn);
        return true;
    } catch (const Standard_Failure& failure) {
        VORN_LOG_ERROR("Failed to load element couplings (OCAF)! " + std::string(failure.GetMessageString()), fn);
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to load element couplings!", e, fn);
    }
    return false;
}

void ElementCouplingChanges::_readCouplingsBelow(const TDF_Label& root, std::vector<ElementCoupling>& couplings)
{
    const char* fn = "Vorn::ElementCouplingChanges::_readCouplingsBelow";
    // A root that is absent contributes nothing. A mesh that has no stored couplings therefore
    // loads as an empty list, and the load returns true.
    if (root.IsNull()) return;
    // One coupling per child of the root; a coupling's own child 0 (its
    // beam IDs) is read with it below, never as a coupling of its own.
    for (TDF_ChildIterator it(root, Standard_False); it.More(); it.Next()) {
        const TDF_Label label = it.Value();
        int componentId = 0;
        std::vector<int> nodes;
        // A coupling label needs both its component integer and a non-empty node array. Labels
        // missing either are skipped with a warning instead of failing the whole load.
        if (!Core::LabelHandler::GetInteger(label, componentId)) {
            VORN_LOG_WARN("Coupling label without mesh-component ID \u2013 skipped", fn);
            continue;
        }
        if (!Ocaf::ReadIntegerArray(label, nodes)) {
            VORN_LOG_WARN("Coupling label without node array \u2013 skipped", fn);
            continue;
        }
        if (nodes.empty()) {
            VORN_LOG_WARN("Node array empty \u2013 skipped", fn);
            continue;
        }
        ElementCoupling coupling(componentId, nodes.front());
        // The rest of the node array becomes the slave set: [7, 5, 3, 5] gives master 7 and slaves
        // {3, 5}, sorted and deduplicated.
        coupling.SetSlaveNodes(std::set<int>(nodes.begin() + 1, nodes.end()));
        std::vector<double> weights;
        // A coupling stored without weights loads with a single weight of 1.0.
        if (!Ocaf::ReadRealArray(label, weights)) weights.assign(1, 1.0);
        coupling.SetWeights(weights);
        std::vector<int> beams;
        // The result of this read is not checked, because beam IDs are optional and child 0 exists
        // only when the save had at least one.
        Ocaf::ReadIntegerArray(Ocaf::ExistingChild(label, 0), beams);
        coupling.SetRepresentationBeamIds(std::set<int>(beams.begin(), beams.end()));
        couplings.push_back(std::move(coupling));
    }
}

}  // namespace Vorn
