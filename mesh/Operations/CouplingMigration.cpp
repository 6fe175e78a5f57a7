#include "mesh/Operations/CouplingMigration.h"

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/Log/Log.h"

namespace Vorn {

namespace {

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
                  const std::vector<ElementCoupling>& couplings, bool kinematic,
                  std::vector<FullySelectedCoupling>& result)
{
    for (const auto& entry : collected) {
        const ElementCoupling& coupling = couplings[entry.first];
        // The ids are distinct (a repeated selection counts once), so an
        // id listed twice never stands in for a beam that is missing.
        if (entry.second.size() != coupling.GetRepresentationBeamIds().size()) {
            VORN_LOG_WARN(std::string(kinematic ? "Kinematic" : "Distributing") + " coupling with master node ID " +
                              std::to_string(coupling.GetMasterNodeId()) +
                              " is only partially selected for copy/cut-paste; its coupling definition will not migrate.",
                          "Vorn::FindFullySelectedCouplings");
            continue;
        }
        FullySelectedCoupling record{coupling, kinematic, entry.second};
        result.push_back(std::move(record));
    }
}

}  // namespace

std::vector<FullySelectedCoupling> FindFullySelectedCouplings(
    const std::vector<Element>& selectedElements, const std::vector<ElementCoupling>& kinematicCouplings,
    const std::vector<ElementCoupling>& distributingCouplings)
{
    const auto kinematicBeams = BeamToCoupling(kinematicCouplings);
    const auto distributingBeams = BeamToCoupling(distributingCouplings);
    std::map<std::size_t, std::vector<int>> kinematic;
    std::map<std::size_t, std::vector<int>> distributing;
    std::unordered_set<int> seen;
    for (const Element& element : selectedElements) {
        if (element.ElementShape != ElementShape::LINE_2NODE) continue;
        if (!seen.insert(element.ElementId).second) continue;
        auto k = kinematicBeams.find(element.ElementId);
        if (k != kinematicBeams.end()) {
            kinematic[k->second].push_back(element.ElementId);
            continue;
        }
        auto d = distributingBeams.find(element.ElementId);
        if (d != distributingBeams.end()) distributing[d->second].push_back(element.ElementId);
    }
    std::vector<FullySelectedCoupling> result;
    TakeComplete(kinematic, kinematicCouplings, true, result);
    TakeComplete(distributing, distributingCouplings, false, result);
    return result;
}

}  // namespace Vorn
