// Mirroring nodes and elements of the master mesh across a plane. Both only
// add: new nodes at the mirror images, and for elements new copies over them.
#include <cmath>
#include <unordered_map>

#include "mesh/Entities/MasterMeshStructure/MasterMeshEditFrame.h"

namespace Vorn {

namespace {

// The plane: a point and the unit normal, from three finite floats each.
class MirrorPlane {
public:
    MirrorPlane(const std::vector<float>& point, const std::vector<float>& normal, const char* function)
    {
        // The count texts name MirrorNodes for both edits.
        m_point = RequireTriple(point, "MirrorNodes: planePoint must contain exactly 3 values.",
                                "MirrorNodes: planePoint must hold finite values.", function);
        const std::array<double, 3> n =
            RequireTriple(normal, "MirrorNodes: planeNormal must contain exactly 3 values.",
                          "MirrorNodes: planeNormal must hold finite values.", function);
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length <= 1e-12) RefuseEditNumber("MirrorNodes: plane normal must be non-zero.", function);
        m_unit = {n[0] / length, n[1] / length, n[2] / length};
    }

    // The mirror image, each coordinate rounded to single precision.
    XYZ Reflect(const XYZ& p, int nodeId, const char* function) const
    {
        const double d = (p.y - m_point[1]) * m_unit[1] + (p.x - m_point[0]) * m_unit[0] +
                         (p.z - m_point[2]) * m_unit[2];
        const double s = d + d;
        const double x = RoundToSingle(p.x - s * m_unit[0]);
        const double y = RoundToSingle(p.y - s * m_unit[1]);
        const double z = RoundToSingle(p.z - s * m_unit[2]);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            RefuseEditNumber("MirrorNodes: the mirror image of node ID " + std::to_string(nodeId) +
                                 " lies outside the single-precision range.",
                             function);
        }
        return XYZ(x, y, z);
    }

private:
    std::array<double, 3> m_point{};
    std::array<double, 3> m_unit{};
};

// Positions in the source's node list of the copy's nodes: reversed for
// points, lines and surfaces (the copy's normal is the mirror image of the
// source's), per shape for solids (the copy keeps the sign of the volume);
// nullptr for the reversed order.
const int* SolidOrder(ElementShape shape, int dimension)
{
    static const int tetrahedron[] = {0, 2, 1, 3};
    static const int pyramid[] = {0, 3, 2, 1, 4};
    static const int prism[] = {0, 2, 1, 3, 5, 4};
    static const int hexahedron[] = {0, 3, 2, 1, 4, 7, 6, 5};
    static const int unchanged[] = {0, 1, 2, 3, 4, 5, 6, 7};
    if (dimension != 3) return nullptr;
    switch (shape) {
        case ElementShape::TETRAHEDRON_4NODE: return tetrahedron;
        case ElementShape::PYRAMID_5NODE: return pyramid;
        case ElementShape::PRISM_6NODE: return prism;
        case ElementShape::HEXAHEDRON_8NODE: return hexahedron;
        default: return unchanged;  // only first-order shapes get this far
    }
}

}  // namespace

std::vector<Node> MasterMesh::MirrorNodes(std::vector<int> nodeIds, std::vector<float> planePoint,
                                          std::vector<float> planeNormal, ShapeModelMap&, bool preview)
{
    const char* fn = "Vorn::MasterMesh::MirrorNodes";
    return RunMasterEdit(fn, "Error mirroring nodes!", std::vector<Node>(), [&]() {
        const MirrorPlane plane(planePoint, planeNormal, fn);
        _requireNodes(nodeIds, "MirrorNodes", fn);
        // A repeated ID is mirrored again each time it occurs.
        std::vector<XYZ> positions = _nodePositions(nodeIds);
        for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = plane.Reflect(positions[i], nodeIds[i], fn);
        return _createNodes(positions, preview);
    });
}

std::vector<MeshTransaction> MasterMesh::MirrorElements(int componentId, std::vector<int> elementIds,
                                                        std::vector<float> planePoint,
                                                        std::vector<float> planeNormal, ShapeModelMap& models,
                                                        bool preview)
{
    const char* fn = "Vorn::MasterMesh::MirrorElements";
    return RunMasterEdit(fn, "Error mirroring nodes!", std::vector<MeshTransaction>(), [&]() {
        const MirrorPlane plane(planePoint, planeNormal, fn);
        DefaultSolverTypes(models);  // the caller's map receives the missing shapes
        if (!m_componentMeshes.count(componentId)) {
            RefuseEdit("MirrorElements: component mesh ID " + std::to_string(componentId) + " does not exist.", fn);
        }
        // Every element exists and has a first-order shape before a node is
        // made; the nodes to mirror are the distinct nodes in order of first
        // use (a hash map, so the pass is linear in the selection).
        struct Source {
            ElementShape shape;
            SolverElementType model;
            int dimension;
            std::size_t first;  // into `nodeLists`
        };
        std::vector<Source> elements;
        elements.reserve(elementIds.size());
        std::vector<int> nodeLists;
        std::vector<int> sources;
        std::unordered_map<int, int> place;
        place.reserve(elementIds.size());
        for (int id : elementIds) {
            // The copies go into the given component, so an element of any
            // component (or of none) can be mirrored.
            if (!m_elementStorage.HasElement(id)) {
                RefuseEdit("MirrorElements: element ID " + std::to_string(id) + " does not exist.", fn);
            }
            const Element element = m_elementStorage.GetElement(id);
            if (FirstOrderSlot(element.ElementShape) < 0) {
                RefuseEdit("MirrorElements: Invalid element shape.", fn);
            }
            elements.push_back({element.ElementShape, element.ElementModel, element.attributes.dimension,
                                nodeLists.size()});
            for (int node : element.NodeIDs) {
                nodeLists.push_back(node);
                if (place.emplace(node, static_cast<int>(sources.size())).second) sources.push_back(node);
            }
        }
        std::vector<MeshTransaction> result;
        if (elements.empty()) return result;
        _requireNodes(sources, "MirrorElements", fn);

        std::vector<XYZ> positions = _nodePositions(sources);
        for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = plane.Reflect(positions[i], sources[i], fn);
        const std::vector<Node> created = _createNodes(positions, preview);
        std::vector<double> addedNodes;
        addedNodes.reserve(4 * created.size());
        for (const Node& node : created) {
            // The transaction lists the coordinates once more in single
            // precision; the nodes keep their six decimals.
            addedNodes.insert(addedNodes.end(),
                              {static_cast<double>(node.NodeId), RoundToSingle(node.Position.x),
                               RoundToSingle(node.Position.y), RoundToSingle(node.Position.z)});
        }

        // Node lists of the copies, in the positions of the source's list
        // that its shape and dimension give.
        std::unordered_map<int, std::vector<ElementData>> batch;
        std::vector<int> nodes;
        for (std::size_t e = 0; e < elements.size(); ++e) {
            const Source& source = elements[e];
            const std::size_t n = (e + 1 < elements.size() ? elements[e + 1].first : nodeLists.size()) - source.first;
            const int* order = SolidOrder(source.shape, source.dimension);
            nodes.resize(n);
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t from = order ? static_cast<std::size_t>(order[k]) : n - 1 - k;
                nodes[k] = static_cast<int>(created[place.at(nodeLists[source.first + from])].NodeId);
            }
            _addElementToShapeBatch(source.shape, source.model, componentId, nodes, batch, "MirrorElements");
        }
        _addBatch(batch, {}, addedNodes, preview, result);
        return result;
    });
}

}  // namespace Vorn
