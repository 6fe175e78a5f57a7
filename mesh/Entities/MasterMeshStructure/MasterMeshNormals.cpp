// Reversing the normals of surface elements and measuring 2D element quality.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/Entities/MasterMeshStructure/MasterMeshEditFrame.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/ElementQuality.h"

namespace Vorn {

std::vector<MeshTransaction> MasterMesh::ReverseNormals(const std::vector<int>& elementIds,
                                                        std::vector<int>& reversedIds, ShapeModelMap& models)
{
    const char* fn = "Vorn::MasterMesh::ReverseNormals";
    if (elementIds.empty()) throw std::invalid_argument("No element IDs provided for reversing normals.");
    // Reversal catches nothing: a refusal or a gmsh failure reaches the
    // caller. Every ID is checked before the first element is added.
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    reversedIds.clear();
    const SolverElementType triangleType = models[ElementShape::TRIANGLE_3NODE];
    const SolverElementType quadType = models[ElementShape::QUADRANGLE_4NODE];

    // Per component, in the order the components are first met: the
    // triangle and the quadrangle entry of its batch.
    std::vector<int> componentOrder;
    std::unordered_map<int, std::vector<ElementData>> batch;
    std::unordered_set<int> seen;
    RebuiltElements rebuilt;
    for (int id : elementIds) {
        if (!seen.insert(id).second) continue;  // an ID listed twice is reversed once
        if (!m_elementStorage.HasElement(id)) {
            RefuseEdit("ReverseNormals: element ID " + std::to_string(id) + " does not exist.", fn);
        }
        const Element element = m_elementStorage.GetElement(id);
        if (element.ElementShape != ElementShape::TRIANGLE_3NODE &&
            element.ElementShape != ElementShape::QUADRANGLE_4NODE) {
            throw LumarcException("ReverseNormals: Invalid element shape.");
        }
        // The reversed element is re-created in the element's component.
        _requireEditableElement(id, "ReverseNormals", fn);
        const int componentId = element.ElementReferences.ComponentMeshId;
        std::vector<ElementData>& entries = batch[componentId];
        if (entries.empty()) {
            entries.resize(2);
            componentOrder.push_back(componentId);
        }
        ElementData& entry = entries[element.ElementShape == ElementShape::TRIANGLE_3NODE ? 0 : 1];
        entry.nodeIds.insert(entry.nodeIds.end(), element.NodeIDs.rbegin(), element.NodeIDs.rend());
        entry.elementModels.push_back(element.ElementModel);
        reversedIds.push_back(id);
        rebuilt.Rebuilt(element.ElementShape, componentId, id);
    }

    std::vector<MeshTransaction> result;
    std::vector<int> created;
    for (int componentId : componentOrder) {
        result.push_back(AddElements(componentId, {ElementShape::TRIANGLE_3NODE, ElementShape::QUADRANGLE_4NODE}, {},
                                     {}, batch[componentId], {triangleType, quadType}, EditedElementAttributes(),
                                     false));
        for (std::size_t i = 0; i < result.back().elements.size(); i += 5) created.push_back(result.back().elements[i]);
    }
    if (!result.empty()) result.back().removedElementIds = reversedIds;
    if (_hasRenameFollowers()) {
        // Element sets (and couplings, which name no surface element) follow
        // the reversed elements.
        EditRenames renames;
        rebuilt.Collect(result, renames);
        _followRenames(renames, fn);
    }

    std::unordered_set<int> orphaned;
    if (!_deleteElements(std::unordered_set<int>(reversedIds.begin(), reversedIds.end()), orphaned, false, false)) {
        // The originals are still there beside their reversed copies: take
        // the copies out again and report the failure.
        VORN_LOG_ERROR("Failed to delete elements with flipped normals!", fn);
        std::unordered_set<int> ignored;
        _deleteElements(std::unordered_set<int>(created.begin(), created.end()), ignored, false, false);
        reversedIds.clear();
        throw LumarcException(std::string("ReverseNormals: Failed to delete elements with flipped normals."));
    }
    return result;
}

std::map<int, float> MasterMesh::CheckQuality2D(QualityMeasure measure, ComparisonCondition condition,
                                                double threshold, const std::vector<std::uint64_t>& elementIds)
{
    const int measureValue = static_cast<int>(measure);
    if (measureValue < 1 || measureValue > 6) {
        throw std::invalid_argument("CheckQuality2D: unknown quality measure " + std::to_string(measureValue) +
                                    "; use 1 to 6.");
    }
    // The IDs are master-mesh elements: measure them in the master model
    // whatever model was current before.
    MeshEngineWrapper::getInstance().ActivateMasterMesh();

    // (element ID, corner node IDs) of the elements to measure.
    std::vector<std::pair<int, std::vector<int>>> elements;
    if (!elementIds.empty()) {
        std::vector<int> nodes;
        for (std::uint64_t id : elementIds) {
            if (id > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) continue;
            ElementShape shape = static_cast<ElementShape>(0);
            if (!m_elementStorage.GetShapeAndNodes(static_cast<int>(id), shape, nodes)) continue;
            if (shape != ElementShape::TRIANGLE_3NODE && shape != ElementShape::QUADRANGLE_4NODE) continue;
            elements.emplace_back(static_cast<int>(id), nodes);
        }
    } else {
        // Every 2D element of the model; second-order ones by their corner
        // nodes, which gmsh lists first.
        std::vector<int> types;
        std::vector<std::vector<std::size_t>> tags;
        std::vector<std::vector<std::size_t>> nodeTags;
        Gmsh::model::mesh::getElements(types, tags, nodeTags, 2, -1);
        for (std::size_t t = 0; t < types.size(); ++t) {
            if (tags[t].empty()) continue;
            const std::size_t perElement = nodeTags[t].size() / tags[t].size();
            const int type = types[t];
            if (type != 2 && type != 3 && type != 9 && type != 10 && type != 16) continue;
            const std::size_t corners = (type == 2 || type == 9) ? 3 : 4;
            if (perElement < corners) continue;
            for (std::size_t k = 0; k < tags[t].size(); ++k) {
                std::vector<int> cornerNodes;
                for (std::size_t j = 0; j < corners; ++j) {
                    cornerNodes.push_back(static_cast<int>(nodeTags[t][k * perElement + j]));
                }
                elements.emplace_back(static_cast<int>(tags[t][k]), std::move(cornerNodes));
            }
        }
    }

    // The positions of the corner nodes, read once each (in bulk for many).
    std::unordered_map<int, XYZ> positions;
    std::vector<int> distinct;
    for (const auto& element : elements) {
        for (int node : element.second) {
            if (positions.emplace(node, XYZ::ConstructInvalid()).second) distinct.push_back(node);
        }
    }
    try {
        const std::vector<XYZ> read = _nodePositions(distinct);
        for (std::size_t i = 0; i < distinct.size(); ++i) positions[distinct[i]] = read[i];
    } catch (const std::exception&) {
        // A node the model does not hold: read one by one, the unknown ones
        // stay invalid and their elements unmeasured.
        for (int node : distinct) positions[node] = getNodePosition(node);
    }
    std::map<int, float> result;
    std::vector<XYZ> corners;
    for (const auto& element : elements) {
        corners.clear();
        bool known = true;
        for (int node : element.second) {
            const XYZ& position = positions[node];
            if (!position.IsValid()) known = false;
            corners.push_back(position);
        }
        const double quality = known ? ElementQuality(corners, measure) : std::nan("");
        // NaN fails both comparisons and is never kept.
        const bool keep = condition == ComparisonCondition::LESS_THAN      ? quality < threshold
                          : condition == ComparisonCondition::GREATER_THAN ? quality > threshold
                                                                           : false;
        // A value beyond float's range (the most negative double that marks
        // a flipped triangle) rounds to the infinity of its sign.
        if (keep) {
            constexpr float kInfinity = std::numeric_limits<float>::infinity();
            const bool fits = std::fabs(quality) <= std::numeric_limits<float>::max();
            result[element.first] = fits ? static_cast<float>(quality) : quality > 0 ? kInfinity : -kInfinity;
        }
    }
    VORN_LOG_DEBUG("Calculate 2D element quality ...", "Vorn::MasterMesh::CheckQuality2D");
    return result;
}

}  // namespace Vorn
