#pragma once
// Which couplings follow a selection of elements that is copied or moved into
// another component mesh: a coupling goes along only when every one of its
// representation beams is among the selected line elements. And how the
// couplings follow an edit that re-creates their beams under new IDs or
// replaces their nodes.
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mesh/Entities/MeshElement.h"

namespace Vorn {

struct FullySelectedCoupling {
    ElementCoupling coupling;          // copy of the coupling as found in its list
    bool isKinematic = false;          // true: from the kinematic list
    std::vector<int> selectedBeamIds;  // its beams in selection order, each once
};

// Picks the couplings whose beams are all selected line elements. A beam that
// belongs to a kinematic and a distributing coupling counts for the kinematic
// one. Couplings that are only partly selected are logged at WARN and left
// out. Kinematic records come before distributing ones.
std::vector<FullySelectedCoupling> FindFullySelectedCouplings(
    const std::vector<Element>& selectedElements, const std::vector<ElementCoupling>& kinematicCouplings,
    const std::vector<ElementCoupling>& distributingCouplings);

// What an edit did to the elements and nodes that couplings name: beams
// re-created under new IDs, beams deleted without a rebuild (collapsed by a
// merge), and nodes replaced by others (merged onto their survivor, or moved
// to a new node).
struct CouplingRenames {
    std::unordered_map<int, int> beams;
    std::unordered_set<int> droppedBeams;
    // Nodes of dropped beams that were deleted with them (not collapsed):
    // each such beam's nodes other than the master leave its coupling's
    // slaves, since no beam ties them to the master any more.
    std::unordered_map<int, std::vector<int>> deletedBeamNodes;
    std::unordered_map<int, int> nodes;
    bool Empty() const { return beams.empty() && droppedBeams.empty() && nodes.empty(); }
};

// Applies the renames to the couplings of one list: beam and node IDs are
// renamed, a dropped beam leaves its coupling, a slave that became the master
// node leaves the slaves, and a coupling that this edit left without beams is
// removed with a WARN. Returns the number of couplings changed or removed.
std::size_t ApplyCouplingRenames(const CouplingRenames& renames, std::vector<ElementCoupling>& couplings,
                                 bool kinematic, const char* function);

}  // namespace Vorn
