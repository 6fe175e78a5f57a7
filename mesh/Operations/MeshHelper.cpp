/*
 * Static helpers for mesh editing. ComputeDegradedElement decides what an element becomes once
 * merging has repeated some of its node IDs, with shape 0 meaning that it is not kept.
 * ConstructEdgeFromNodes and MakeWireFromEdges build kit geometry through the shared engine that
 * GEOMImpl_Gen returns. Distance is the Euclidean distance between two node positions.
 */
#include "mesh/Operations/MeshHelper.h"

#include <cmath>
#include <list>
#include <unordered_map>
#include <unordered_set>

#include "core/Log/Log.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

ElementShape MeshHelper::ComputeDegradedElement(std::vector<int>& nodeIds, ElementShape shape,
                                                std::vector<int>& outNodeIds)
{
    std::unordered_set<int> distinct(nodeIds.begin(), nodeIds.end());
    // With no repeated ID, the element is copied unchanged. Otherwise outNodeIds is rewritten only
    // when a quadrangle becomes a triangle; for an element that is not kept, it keeps what it held
    // before.
    if (distinct.size() == nodeIds.size()) {
        outNodeIds = nodeIds;
        return shape;
    }
    switch (shape) {
        // For these shapes, any repeated node removes the element.
        case ElementShape::LINE_2NODE:
        case ElementShape::TRIANGLE_3NODE:
        case ElementShape::TETRAHEDRON_4NODE:
        case ElementShape::HEXAHEDRON_8NODE:
        case ElementShape::PRISM_6NODE:
        case ElementShape::PYRAMID_5NODE:
        case ElementShape::POINT_1NODE:
            return static_cast<ElementShape>(0);
        case ElementShape::QUADRANGLE_4NODE: {
            // The most frequent ID (first reached on a tie) and its positions.
            std::unordered_map<int, std::vector<int>> positions;
            // Ties keep the ID reached first, because only a strictly larger count replaces best.
            int best = nodeIds.empty() ? 0 : nodeIds[0];
            std::size_t bestCount = 0;
            for (std::size_t i = 0; i < nodeIds.size(); ++i) {
                auto& list = positions[nodeIds[i]];
                list.push_back(static_cast<int>(i));
                if (list.size() > bestCount) {
                    bestCount = list.size();
                    best = nodeIds[i];
                }
            }
            const auto& where = positions[best];
            // Only one pair of neighbouring corners may coincide: with two
            // pairs two distinct nodes are left, and a triangle over them
            // would be degenerate, so the element goes.
            if (where.size() == 2 && ((where[1] - where[0]) % 2 != 0) && distinct.size() == 3) {
                outNodeIds.clear();
                bool kept = false;
                // The first occurrence of the repeated ID is kept, and the order of the others is
                // preserved.
                for (int id : nodeIds) {
                    if (id == best) {
                        if (kept) continue;
                        kept = true;
                    }
                    outNodeIds.push_back(id);
                }
                return ElementShape::TRIANGLE_3NODE;
            }
            return static_cast<ElementShape>(0);
        }
        default:
            // Any other shape is logged and dropped.
            VORN_LOG_WARN("We are not handling element type " + std::to_string(static_cast<int>(shape)) +
                              " after node merging!" + " This means we are simply deleting the resulting element!",
                          "Vorn::MeshHelper::ComputeDegradedElement");
            return static_cast<ElementShape>(0);
    }
}

opencascade::handle<GEOM_Object> MeshHelper::ConstructEdgeFromNodes(const Node& first,
                                                                    const Node& second)
{
    GEOMImpl_IBasicOperations* basic = GEOMImpl_Gen::GetGeometryEngine()->GetIBasicOperations();
    Handle(GEOM_Object) p1 = basic->MakePointXYZ(first.Position.x, first.Position.y, first.Position.z);
    Handle(GEOM_Object) p2 = basic->MakePointXYZ(second.Position.x, second.Position.y, second.Position.z);
    if (p1.IsNull() || p2.IsNull()) return Handle(GEOM_Object)();
    return basic->MakeLineTwoPnt(p1, p2);
}

opencascade::handle<GEOM_Object> MeshHelper::MakeWireFromEdges(
    const std::vector<opencascade::handle<GEOM_Object>>& edges, double tolerance)
{
    GEOMImpl_IShapesOperations* shapes = GEOMImpl_Gen::GetGeometryEngine()->GetIShapesOperations();
    // The kit's MakeWire takes a std::list, so the edges are copied into one.
    std::list<Handle(GEOM_Object)> list(edges.begin(), edges.end());
    return shapes->MakeWire(list, tolerance);
}

double MeshHelper::Distance(const Node& first, const Node& second)
{
    const double dx = first.Position.x - second.Position.x;
    const double dy = first.Position.y - second.Position.y;
    const double dz = first.Position.z - second.Position.z;
    return std::sqrt((dy * dy + dx * dx) + dz * dz);
}

}  // namespace Vorn
