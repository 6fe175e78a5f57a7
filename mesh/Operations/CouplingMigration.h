#pragma once
// Which couplings follow a selection of elements that is copied or moved into
// another component mesh: a coupling goes along only when every one of its
// representation beams is among the selected line elements; which
// couplings a cut would split from their component mesh. And how the
// couplings follow an edit that re-creates their beams under new IDs or
// replaces their nodes.
#include <cstddef>
#include <string>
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
// out (without the WARN when reportPartial is false). Kinematic records come
// before distributing ones.
std::vector<FullySelectedCoupling> FindFullySelectedCouplings(
    const std::vector<Element>& selectedElements, const std::vector<ElementCoupling>& kinematicCouplings,
    const std::vector<ElementCoupling>& distributingCouplings, bool reportPartial = true);

// The couplings that a cut of the selection into the target component would
// split: a coupling of another component some of whose beams are cut
// without going along with the coupling (`moving`, as
// FindFullySelectedCouplings found it) would name beams of two components,
// which no coupling may. One description per coupling ("kinematic coupling
// with master node ID 12 of component mesh 2 (1 of its 2 beams selected)");
// empty when the cut splits none.
std::vector<std::string> CouplingsSplitByCut(const std::vector<Element>& selectedElements,
                                             const std::vector<FullySelectedCoupling>& moving,
                                             const std::vector<ElementCoupling>& kinematicCouplings,
                                             const std::vector<ElementCoupling>& distributingCouplings,
                                             int targetComponentId);

// What an edit did to the elements and nodes it touched: the one rename map
// that couplings, element sets and node sets follow. Elements re-created
// under new IDs, elements deleted without a rebuild (collapsed by a merge),
// and nodes replaced by others (merged onto their survivor, or moved to a
// new node).
struct EditRenames {
    std::unordered_map<int, int> elements;
    std::unordered_set<int> droppedElements;
    // Nodes of dropped beams that were deleted with them (not collapsed):
    // each such beam's nodes other than the master leave its coupling's
    // slaves, since no beam ties them to the master any more.
    std::unordered_map<int, std::vector<int>> deletedBeamNodes;
    std::unordered_map<int, int> nodes;
    bool Empty() const { return elements.empty() && droppedElements.empty() && nodes.empty(); }
};

// Applies the renames to the couplings of one list: beam and node IDs are
// renamed, a dropped beam leaves its coupling, a slave that became the master
// node leaves the slaves, and a coupling that this edit left without beams is
// removed with a WARN. Returns the number of couplings changed or removed.
std::size_t ApplyCouplingRenames(const EditRenames& renames, std::vector<ElementCoupling>& couplings,
                                 bool kinematic, const char* function);

}  // namespace Vorn
