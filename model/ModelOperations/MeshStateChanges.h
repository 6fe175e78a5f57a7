#pragma once
// Persistence of the master mesh's own bookkeeping in the model document:
// the node repository, the element storage, the deck settings and the
// couplings, each written below the document's mesh label (Main:3) and read
// back from it. The node coordinates and gmsh elements themselves travel in
// the master mesh file beside the document, not here.
//
// Labels below the mesh label (tags, attribute types and array bounds are
// the file format):
//   0:0                 IntegerArray 1..n   active node IDs
//   0:1                 IntegerArray 1..n   removed node IDs
//   500000000           Integer             solver profile
//   500000000:<id>:0    Integer, IntegerArray 0..n-1   element shape, node IDs
//   500000000:<id>:1    Integer, IntegerArray 0..m     solver type, element set IDs
//   500000000:<id>:2    Integer             component mesh ID
//   500000000:<id>:3    Integer, RealArray 0..k-1      generic type, DoF weights
//   600000000:<t>       kinematic couplings (exactly six weights)
//   700000000:<t>       distributing couplings (any other weight count)
//   <root>:<t>          Integer component ID, IntegerArray 1..1+s master then
//                       slave node IDs, RealArray 1..w weights (absent for none)
//   <root>:<t>:0        IntegerArray 1..b   beam element IDs (absent for none)
//
// Open CASCADE arrays cannot have empty bounds, so an empty list is stored as
// a missing array; a save therefore removes what the state no longer holds
// (an emptied node list, deleted elements, couplings) rather than leaving the
// previous save's arrays behind. Binary OCAF documents do not keep labels
// without attributes, so emptied labels are gone after a reload.
#include <memory>
#include <vector>

#include <TDF_Label.hxx>

#include "mesh/Entities/MasterMeshStructure/NodeRepository.h"
#include "mesh/Entities/MeshElement.h"

namespace Vorn {

// Fixed tags below the mesh label.
constexpr int kNodeRepositoryTag = 0;
constexpr int kElementModelTag = 500000000;
constexpr int kKinematicCouplingsTag = 600000000;
constexpr int kDistributingCouplingsTag = 700000000;

class NodeRepositoryChanges {
public:
    // Writes the active and removed node IDs; false (logged) on failure.
    static bool SaveNodeRepository(NodeRepository& repository, const TDF_Label& meshLabel);
    // A new repository on the mesh export directory holding the stored IDs.
    // (The repository owns its asset file and cannot be copied, so it is
    // handed out by pointer.)
    static std::unique_ptr<NodeRepository> LoadNodeRepository(const TDF_Label& meshLabel);
    // Replaces the content of an existing repository (the master mesh's own)
    // with the stored IDs.
    static void LoadNodeRepository(const TDF_Label& meshLabel, NodeRepository& repository);
};

class ElementModelChanges {
public:
    // Writes every element of the storage and forgets the labels of elements
    // that have left it. Every element is checked before anything is written,
    // so a refused save leaves the document as it was; false (logged) then.
    static bool SaveElementData(ElementStorage& storage, const TDF_Label& meshLabel);
    // The stored elements; a failure is logged and raised again.
    static ElementStorage LoadElementData(const TDF_Label& meshLabel);
};

class AnalysisModelChanges {
public:
    static bool SaveAnalysisSettings(AnalysisDeckSettings& settings, const TDF_Label& meshLabel);
    // Never throws; CODE_ASTER when nothing is stored.
    static AnalysisDeckSettings LoadAnalysisSettings(const TDF_Label& meshLabel);
};

class ElementCouplingChanges {
public:
    // Replaces the stored couplings with the list (an empty list clears them).
    static bool SaveElementCouplings(const std::vector<ElementCoupling>& couplings, const TDF_Label& meshLabel);
    // Empties the list, then appends the kinematic and then the distributing
    // couplings; false (logged) on failure, the list then holding what was read.
    static bool LoadElementCouplings(std::vector<ElementCoupling>& couplings, const TDF_Label& meshLabel);

private:
    static void _readCouplingsBelow(const TDF_Label& root, std::vector<ElementCoupling>& couplings);
};

}  // namespace Vorn
