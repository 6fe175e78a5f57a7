#pragma once
// Which couplings follow a selection of elements that is copied or moved into
// another component mesh: a coupling goes along only when every one of its
// representation beams is among the selected line elements.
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

}  // namespace Vorn
