#pragma once
// Small static helpers of the mesh editing operations: what an element becomes
// when some of its nodes were merged, a geometry line between two nodes, and
// the distance of two nodes.
#include <vector>

#include <Standard_Handle.hxx>

#include "mesh/Entities/MeshElement.h"

class GEOM_Object;

namespace Vorn {

class MeshHelper {
public:
    static ElementShape ComputeDegradedElement(std::vector<int>& nodeIds, ElementShape shape,
                                               std::vector<int>& outNodeIds);
    // The straight line from the first node's position to the second's, built
    // by the kit; null when the kit fails.
    static opencascade::handle<GEOM_Object> ConstructEdgeFromNodes(const Node& first,
                                                                   const Node& second);
    // One wire of the given edges (kit MakeWire); null when the kit fails.
    static opencascade::handle<GEOM_Object> MakeWireFromEdges(
        const std::vector<opencascade::handle<GEOM_Object>>& edges, double tolerance);
    static double Distance(const Node& first, const Node& second);
};

}  // namespace Vorn
