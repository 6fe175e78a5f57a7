// Placing standalone meshes, adding, deleting and querying nodes and elements
// of the master mesh, and the upkeep of its gmsh model.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"

namespace Vorn {

namespace {

// Rounds to six decimals. From 2^52 on every double is a whole number, so
// rounding cannot change it, and scaling it by 10^6 could overflow to
// infinity (from about 1.8e302): such values keep their value.
double Round6(double value)
{
    if (!(std::fabs(value) < 4503599627370496.0)) return value;
    return std::round(value * 1e6) / 1e6;
}

// Throws a composed LumarcException after logging it at ERROR.
[[noreturn]] void Refuse(const std::string& message, const char* function)
{
    Log::Error(message, function, __FILE__, __LINE__);
    throw LumarcException(message);
}

// Position of each node tag in a gmsh node list: a vector when the tags are
// dense, a hash map otherwise.
class TagIndex {
public:
    explicit TagIndex(const std::vector<std::size_t>& tags) {
        std::size_t maxTag = 0;
        for (std::size_t t : tags) maxTag = std::max(maxTag, t);
        m_dense = maxTag <= 4 * tags.size() + 1024;
        if (m_dense) {
            m_vector.assign(maxTag + 1, kNone);
            for (std::size_t i = 0; i < tags.size(); ++i) m_vector[tags[i]] = i;
        } else {
            m_map.reserve(tags.size());
            for (std::size_t i = 0; i < tags.size(); ++i) m_map.emplace(tags[i], i);
        }
    }
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t Find(std::size_t tag) const {
        if (m_dense) return tag < m_vector.size() ? m_vector[tag] : kNone;
        auto it = m_map.find(tag);
        return it == m_map.end() ? kNone : it->second;
    }

private:
    bool m_dense = true;
    std::vector<std::size_t> m_vector;
    std::unordered_map<std::size_t, std::size_t> m_map;
};

void RecordElement(MeshTransaction& transaction, int id, int componentId, int setId, ElementShape shape,
                   SolverElementType model, const std::vector<int>& nodes)
{
    transaction.elements.push_back(id);
    transaction.elements.push_back(componentId);
    transaction.elements.push_back(setId);
    transaction.elements.push_back(static_cast<int>(shape));
    transaction.elements.push_back(static_cast<int>(model));
    transaction.connectivity.push_back(nodes);
}

}  // namespace

// ---------------------------------------------------------------------------
// Placing a standalone mesh.

ComponentMesh* MasterMesh::ExtendComponentMesh(ComponentMesh& target, const Mesh& source, ShapeModelMap models,
                                               bool preview)
{
    const char* fn = "Vorn::MasterMesh::ExtendComponentMesh";
    MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
    const int componentId = target.GetComponentMeshId();
    MeshTransaction transaction;
    transaction.meshComponentId = componentId;

    wrapper.ActivateMesh(source);
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> nodeTags;
    Gmsh::model::mesh::getElements(types, elementTags, nodeTags, -1, -1);

    const ElementFilter filter = source.GetMeshAdditionElementFilter();
    if (filter != -1) {
        int dropped = 0;
        for (int t = static_cast<int>(types.size()) - 1; t >= 0; --t) {
            if (GetElementDimension(static_cast<ElementShape>(types[t])) != filter) {
                types.erase(types.begin() + t);
                elementTags.erase(elementTags.begin() + t);
                nodeTags.erase(nodeTags.begin() + t);
                ++dropped;
            }
        }
        Log::Info("ElementFilter: kept dimension-" + std::to_string(filter) + " elements, discarded " +
                      std::to_string(dropped) + " other element type(s).",
                  fn, __FILE__, __LINE__);
    }
    // Every type must be a known shape before anything changes.
    for (int type : types) GetElementDimension(static_cast<ElementShape>(type));

    std::size_t elementCount = 0;
    std::size_t nodeReferences = 0;
    for (std::size_t t = 0; t < types.size(); ++t) {
        elementCount += elementTags[t].size();
        nodeReferences += nodeTags[t].size();
    }
    Log::Debug("Attempt to load " + std::to_string(elementCount) + " element(s) and " +
                   std::to_string(nodeReferences) + " nodes(s)",
               fn, __FILE__, __LINE__);

    if (types.empty()) {
        if (wrapper.RemoveMesh(source)) Log::Info("Discarded empty temporary mesh!", fn, __FILE__, __LINE__);
    } else {
        wrapper.ActivateMasterMesh();
        const std::size_t maxNode = m_maxNodeTag;
        const bool direct = maxNode == 0 && static_cast<int>(source.GetSourceMeshFormat()) != 0 && !preview;
        if (direct) {
            Log::Info("Placing component mesh from path: " + source.GetSourceMeshPath(), fn, __FILE__, __LINE__);
        }

        // Coordinates of the source's nodes, read once.
        wrapper.ActivateMesh(source);
        auto sourceTags = std::make_unique<std::vector<std::size_t>>();
        auto sourceCoord = std::make_unique<std::vector<double>>();
        std::vector<double> unusedParametric;
        Gmsh::model::mesh::getNodes(*sourceTags, *sourceCoord, unusedParametric, -1, -1, true, false);
        auto index = std::make_unique<TagIndex>(*sourceTags);

        // Node pass: master IDs for the source's node tags in order of
        // appearance (the file's own tags for a direct load).
        std::vector<int> denseMap;
        std::unordered_map<std::size_t, int> sparseMap;
        std::size_t maxSourceTag = 0;
        for (std::size_t t : *sourceTags) maxSourceTag = std::max(maxSourceTag, t);
        const bool denseMapping = maxSourceTag <= 4 * sourceTags->size() + 1024;
        if (denseMapping) denseMap.assign(maxSourceTag + 1, 0);
        auto mapped = [&](std::size_t tag) -> int {
            if (denseMapping) return tag < denseMap.size() ? denseMap[tag] : 0;
            auto it = sparseMap.find(tag);
            return it == sparseMap.end() ? 0 : it->second;
        };
        std::vector<Node> newNodes;
        newNodes.reserve(sourceTags->size());
        transaction.addedNodes.reserve(4 * sourceTags->size());
        std::size_t next = maxNode;
        for (std::size_t t = 0; t < types.size(); ++t) {
            for (std::size_t tag : nodeTags[t]) {
                if (mapped(tag) != 0) continue;
                const std::size_t position = index->Find(tag);
                if (position == TagIndex::kNone) {
                    Refuse("ExtendComponentMesh: node " + std::to_string(tag) +
                               " of the placed mesh has no coordinates.",
                           fn);
                }
                const std::size_t id = direct ? tag : ++next;
                if (id > static_cast<std::size_t>(INT_MAX)) {
                    Refuse("ExtendComponentMesh: node ID " + std::to_string(id) + " exceeds the supported range.",
                           fn);
                }
                if (denseMapping) {
                    denseMap[tag] = static_cast<int>(id);
                } else {
                    sparseMap.emplace(tag, static_cast<int>(id));
                }
                const double* xyz = sourceCoord->data() + 3 * position;
                newNodes.emplace_back(true, id, XYZ(xyz[0], xyz[1], xyz[2]));
                transaction.addedNodes.push_back(static_cast<double>(id));
                transaction.addedNodes.push_back(Round6(xyz[0]));
                transaction.addedNodes.push_back(Round6(xyz[1]));
                transaction.addedNodes.push_back(Round6(xyz[2]));
            }
        }
        if (!direct) {
            const std::size_t lastElement = m_maxElementTag + elementCount;
            if (!preview && lastElement > static_cast<std::size_t>(INT_MAX)) {
                Refuse("ExtendComponentMesh: element IDs would exceed the supported range.", fn);
            }
        } else {
            for (std::size_t t = 0; t < types.size(); ++t) {
                for (std::size_t tag : elementTags[t]) {
                    if (tag > static_cast<std::size_t>(INT_MAX)) {
                        Refuse("ExtendComponentMesh: element ID " + std::to_string(tag) +
                                   " exceeds the supported range.",
                               fn);
                    }
                }
            }
        }

        // Everything needed of the source is read: its model goes now, which
        // keeps the peak memory of a large placement down.
        index.reset();
        sourceTags.reset();
        sourceCoord.reset();
        if (wrapper.RemoveMesh(source)) {
            Log::Info(direct ? "Discarded temporary mesh as its content will be directly loaded into the master mesh!"
                             : "Discarded temporary mesh after successful placement into master mesh!",
                      fn, __FILE__, __LINE__);
        }

        wrapper.ActivateMasterMesh();
        if (!preview) {
            try {
                _addNodesToModel(newNodes, true);
            } catch (const std::exception& e) {
                // Elements over missing nodes would corrupt the master: stop.
                Log::Error("Failed to add Nodes", e, fn, __FILE__, __LINE__);
                throw;
            }
            std::vector<Node>().swap(newNodes);
            m_elementStorage.Reserve(m_elementStorage.Size() + elementCount);
            m_nodeToElements.ReserveNodes(direct ? maxSourceTag : next);
        }
        transaction.elements.reserve(5 * elementCount);
        transaction.connectivity.reserve(elementCount);

        for (std::size_t t = 0; t < types.size(); ++t) {
            const ElementShape shape = static_cast<ElementShape>(types[t]);
            const int n = GetElementNodeCount(shape);
            const int dimension = GetElementDimension(shape);
            auto model = models.find(shape);
            const SolverElementType solverType =
                model == models.end() ? SolverElementType::NOT_SPECIFIED : model->second;
            ElementSet* set = _getComponentElementSet(target, shape);
            const int setId = set ? set->GetComponentId() : -1;
            const std::vector<std::size_t>& tags = elementTags[t];
            const std::vector<std::size_t>& nodes = nodeTags[t];
            std::vector<int> nodeIds(n);
            if (set && !preview) set->ReserveElementIds(set->ElementIds().size() + tags.size());

            if (preview) {
                for (std::size_t k = 0; k < tags.size(); ++k) {
                    for (int j = 0; j < n; ++j) nodeIds[j] = mapped(nodes[k * n + j]);
                    RecordElement(transaction, static_cast<int>(tags[k]), componentId, setId, shape, solverType,
                                  nodeIds);
                }
                continue;
            }

            const std::vector<double> defaultDofs(6, 1.0);
            const std::size_t first = m_maxElementTag + 1;
            std::vector<std::size_t> newIds(tags.size());
            std::vector<std::size_t> gmshNodes(nodes.size());
            for (std::size_t k = 0; k < tags.size(); ++k) {
                newIds[k] = direct ? tags[k] : first + k;
                for (int j = 0; j < n; ++j) gmshNodes[k * n + j] = static_cast<std::uint64_t>(mapped(nodes[k * n + j]));
            }
            _addElementsInChunks(dimension, static_cast<int>(shape), newIds, gmshNodes);

            for (std::size_t k = 0; k < tags.size(); ++k) {
                const int id = static_cast<int>(newIds[k]);
                for (int j = 0; j < n; ++j) nodeIds[j] = static_cast<int>(gmshNodes[k * n + j]);
                if (set) set->AddElementID(id);
                for (int node : nodeIds) m_nodeToElements.Add(node, id);
                m_elementStorage.AddElement(id, nodeIds.data(), nodeIds.size(), shape, solverType, componentId, setId,
                                            defaultDofs, 0.0, GenericElementType::NOT_SPECIFIED, dimension);
                RecordElement(transaction, id, componentId, setId, shape, solverType, nodeIds);
            }
            std::vector<std::size_t>().swap(elementTags[t]);
            std::vector<std::size_t>().swap(nodeTags[t]);
        }
    }

    // The transaction is copied once: into the stored component, then moved
    // into the target.
    if (!preview) {
        auto it = m_componentMeshes.find(componentId);
        if (it == m_componentMeshes.end()) {
            it = m_componentMeshes.emplace(componentId, ComponentMesh(target)).first;
        } else if (&it->second != &target) {
            it->second = target;
        }
        if (&it->second != &target) it->second.SetLastMeshTransaction(transaction);
    }
    target.SetLastMeshTransaction(std::move(transaction));
    return &target;
}

// ---------------------------------------------------------------------------
// Adding nodes and elements.

std::vector<Node> MasterMesh::AddNodes(std::vector<XYZ>& positions, bool preview)
{
    const char* fn = "Vorn::MasterMesh::AddNodes";
    try {
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        for (const XYZ& p : positions) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                Refuse("AddNodes: node positions must be finite numbers.", fn);
            }
        }
        if (m_maxNodeTag + positions.size() > static_cast<std::size_t>(INT_MAX)) {
            Refuse("AddNodes: node IDs would exceed the supported range.", fn);
        }
        const std::size_t first = m_maxNodeTag + 1;
        std::vector<Node> nodes;
        nodes.reserve(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            XYZ& p = positions[i];
            p.x = Round6(p.x);
            p.y = Round6(p.y);
            p.z = Round6(p.z);
            nodes.emplace_back(true, static_cast<std::uint64_t>(first + i), p);
        }
        if (!preview) _addNodesToModel(nodes, true);
        return nodes;
    } catch (const std::exception& e) {
        Log::Error("AddNode: Failed to add nodes.", e, fn, __FILE__, __LINE__);
        return {};
    }
}

Node MasterMesh::AddNode(XYZ position, bool preview)
{
    std::vector<XYZ> positions{position};
    std::vector<Node> nodes = AddNodes(positions, preview);
    if (nodes.size() == 1) return nodes.front();
    return Node(false, 0, XYZ(0, 0, 0));
}

bool MasterMesh::_nodeExists(int nodeId)
{
    if (nodeId <= 0) return false;
    NodeSet* active = m_nodeRepository->GetActiveNodes();
    if (active->NodeIds().count(nodeId)) return true;
    if (m_nodeRepository->GetRemovedNodes()->NodeIds().count(nodeId)) return false;
    if (static_cast<std::size_t>(nodeId) > m_maxNodeTag) return false;
    try {
        std::vector<double> coord;
        std::vector<double> parametric;
        Gmsh::model::mesh::getNode(static_cast<std::size_t>(nodeId), coord, parametric);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

MeshTransaction MasterMesh::AddElements(int componentId, std::vector<ElementShape> shapes,
                                        std::vector<int> existingNodes, std::vector<double> addedNodes,
                                        std::vector<ElementData> data, std::vector<SolverElementType>,
                                        ElementAttributes attributes, bool preview)
{
    const char* fn = "Vorn::MasterMesh::AddElements";
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    MeshTransaction transaction;
    transaction.meshComponentId = componentId;

    const bool coupling = attributes.genericElementType == GenericElementType::KINCOUP ||
                          attributes.genericElementType == GenericElementType::DISTCOUP;
    if (coupling) {
        if (shapes.size() != 1 || shapes.front() != ElementShape::LINE_2NODE) {
            Log::Error("Kinematic/Distributing coupling type of element addition is only supported for LINE_2NODE elements!",
                       fn, __FILE__, __LINE__);
            return transaction;
        }
        Log::Info("Adding elements with kinematic/distributing coupling type of element addition.", fn, __FILE__,
                  __LINE__);
    }

    // Validate everything before the first change.
    // An unknown component ID gets a default component mesh (created only
    // once the whole request has been validated, and never for a preview).
    auto componentIt = m_componentMeshes.find(componentId);
    const bool newComponent = componentIt == m_componentMeshes.end();
    if (data.size() < shapes.size()) {
        Refuse("AddElements: " + std::to_string(shapes.size()) + " shapes were given but only " +
                   std::to_string(data.size()) + " element data entries.",
               fn);
    }
    std::size_t elementCount = 0;
    std::size_t nodeReferences = 0;
    std::unordered_set<int> checkedNodes;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const int value = static_cast<int>(shapes[i]);
        if (value == 0) Refuse("AddElements: the element shape 0 is not a shape.", fn);
        const int n = GetElementNodeCount(shapes[i]);  // throws for unknown shapes
        const ElementData& entry = data[i];
        const std::size_t count = entry.nodeIds.size() / n;
        if (entry.elementModels.size() < count) {
            Refuse("AddElements: " + std::to_string(count) + " elements of shape " + std::to_string(value) +
                       " need as many solver element types, " + std::to_string(entry.elementModels.size()) +
                       " were given.",
                   fn);
        }
        for (std::size_t k = 0; k < count * n; ++k) {
            const int node = entry.nodeIds[k];
            if (!checkedNodes.insert(node).second) continue;
            if (!_nodeExists(node)) Refuse("AddElements: node ID " + std::to_string(node) + " does not exist.", fn);
        }
        elementCount += count;
        nodeReferences += entry.nodeIds.size();
    }
    if (m_maxElementTag + elementCount > static_cast<std::size_t>(INT_MAX)) {
        Refuse("AddElements: element IDs would exceed the supported range.", fn);
    }

    if (!preview) m_elementStorage.Reserve(m_elementStorage.Size() + elementCount);
    transaction.elements.reserve(5 * elementCount);
    transaction.connectivity.reserve(elementCount);
    transaction.existingNodes = existingNodes;
    transaction.addedNodes = addedNodes;

    std::size_t next = m_maxElementTag + 1;
    ComponentMesh previewComponent;
    ComponentMesh* componentPtr = nullptr;
    if (!newComponent) {
        componentPtr = &componentIt->second;
    } else if (preview) {
        componentPtr = &previewComponent;
    } else {
        componentPtr = &m_componentMeshes[componentId];
    }
    ComponentMesh& component = *componentPtr;
    int masterNode = 0;
    std::vector<double> weights;
    if (coupling) {
        masterNode = data.front().nodeIds.empty() ? 0 : data.front().nodeIds.front();
        weights = attributes.genericElementType == GenericElementType::KINCOUP
                      ? attributes.degreesOfFreedom
                      : std::vector<double>{attributes.weight};
    }
    std::set<int> slaves;
    std::set<int> beams;

    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const ElementShape shape = shapes[i];
        const ElementData& entry = data[i];
        if (entry.nodeIds.empty()) continue;
        const int n = GetElementNodeCount(shape);
        const int dimension = GetElementDimension(shape);
        const std::size_t count = entry.nodeIds.size() / n;
        if (count == 0) continue;
        ElementSet* set = component.GetElementsByDimension(static_cast<ElementDimension>(dimension));
        const int setId = set->GetComponentId();

        std::vector<std::size_t> ids(count);
        std::vector<std::size_t> gmshNodes(count * n);
        for (std::size_t k = 0; k < count; ++k) {
            ids[k] = next + k;
            for (int j = 0; j < n; ++j) gmshNodes[k * n + j] = static_cast<std::uint64_t>(entry.nodeIds[k * n + j]);
        }
        if (!preview) _addElementsInChunks(dimension, static_cast<int>(shape), ids, gmshNodes);

        if (!preview) set->ReserveElementIds(set->ElementIds().size() + count);
        for (std::size_t k = 0; k < count; ++k) {
            const int id = static_cast<int>(ids[k]);
            const SolverElementType model = entry.elementModels[k];
            std::vector<int> nodes(entry.nodeIds.begin() + k * n, entry.nodeIds.begin() + (k + 1) * n);
            if (coupling && n > 1) slaves.insert(nodes[1]);
            if (!preview) {
                for (int node : nodes) m_nodeToElements.Add(node, id);
                if (attributes.degreesOfFreedom.empty()) {
                    Log::Warn("Setting all degrees of freedom to zero for element ID: " + std::to_string(id) +
                                  ". No degrees of freedom were provided.",
                              fn, __FILE__, __LINE__);
                    attributes.degreesOfFreedom.assign(6, 0.0);
                }
                m_elementStorage.AddElement(id, nodes.data(), nodes.size(), shape, model, componentId, setId,
                                            attributes.degreesOfFreedom, attributes.weight,
                                            attributes.genericElementType, dimension);
                set->AddElementID(id);
                beams.insert(id);
            }
            RecordElement(transaction, id, componentId, setId, shape, model, nodes);
        }
        next += count;
    }

    if (coupling && !preview) {
        ElementCoupling record(componentId, masterNode);
        record.SetRepresentationBeamIds(beams);
        record.SetSlaveNodes(slaves);
        record.SetWeights(weights);
        if (attributes.genericElementType == GenericElementType::KINCOUP) {
            m_kinematicCouplings.push_back(record);
        } else {
            m_distributingCouplings.push_back(record);
        }
    }
    return transaction;
}

MeshTransaction MasterMesh::AddElement(int componentId, ElementShape shape, ElementData data)
{
    std::vector<int> existing = data.nodeIds;
    return AddElements(componentId, {shape}, existing, {}, {data}, {},
                       ElementAttributes(std::vector<double>(6, 1.0), 0.0, GenericElementType::NOT_SPECIFIED, 0),
                       false);
}

// ---------------------------------------------------------------------------
// Deleting.

bool MasterMesh::DeleteElements(std::unordered_set<int> elementIds, std::unordered_set<int>& orphanedNodeIds,
                                bool removeOrphans)
{
    const char* fn = "Vorn::MasterMesh::DeleteElements";
    try {
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        std::vector<int> unknown;
        for (int id : elementIds) {
            if (!m_elementStorage.HasElement(id)) unknown.push_back(id);
        }
        if (!unknown.empty()) {
            std::sort(unknown.begin(), unknown.end());
            std::ostringstream text;
            text << "DeleteElements: unknown element ID(s):";
            for (std::size_t i = 0; i < unknown.size() && i < 20; ++i) text << " " << unknown[i];
            if (unknown.size() > 20) text << " ...";
            text << "; nothing was deleted.";
            throw LumarcException(text.str());
        }
        std::vector<Element> elements;
        elements.reserve(elementIds.size());
        std::unordered_set<int> touched;
        for (int id : elementIds) {
            elements.push_back(m_elementStorage.GetElement(id));
            touched.insert(elements.back().NodeIDs.begin(), elements.back().NodeIDs.end());
        }
        if (!elements.empty()) _removeElementsFromModel(elements);
        _removeAllElementReferences(elements);
        if (removeOrphans) {
            for (int node : touched) {
                if (!m_nodeToElements.HasElements(node)) orphanedNodeIds.insert(node);
            }
            _dropNodeIds(orphanedNodeIds);
        }
        return true;
    } catch (const std::exception& e) {
        Log::Error("Error deleting elements", e, fn, __FILE__, __LINE__);
        return false;
    }
}

bool MasterMesh::DeleteNodes(std::unordered_set<int> nodeIds, std::vector<Element>& affectedElements,
                             std::unordered_set<int>& orphanedNodeIds, bool removeOrphans)
{
    const char* fn = "Vorn::MasterMesh::DeleteNodes";
    try {
        MeshEngineWrapper::getInstance().ActivateMasterMesh();
        affectedElements.clear();
        for (int node : nodeIds) {
            if (!_nodeExists(node) && !m_nodeToElements.HasElements(node)) {
                throw LumarcException("DeleteNodes: node ID " + std::to_string(node) +
                                      " does not exist; nothing was deleted.");
            }
        }
        std::unordered_set<int> seen;
        for (int node : nodeIds) {
            const NodeElementMap::Entry* entry = m_nodeToElements.Find(node);
            if (!entry) continue;
            for (int elementId : *entry) {
                if (!seen.insert(elementId).second) continue;
                if (m_elementStorage.HasElement(elementId)) affectedElements.push_back(m_elementStorage.GetElement(elementId));
            }
        }
        _dropNodeIds(nodeIds);
        if (!affectedElements.empty()) {
            std::unordered_set<int> ids;
            for (const Element& element : affectedElements) ids.insert(element.ElementId);
            DeleteElements(ids, orphanedNodeIds, removeOrphans);
        }
        return true;
    } catch (const std::exception& e) {
        Log::Error("Error deleting nodes.", e, fn, __FILE__, __LINE__);
        return false;
    }
}

void MasterMesh::_removeElementsFromModel(const std::vector<Element>& removed)
{
    std::unordered_set<int> removedIds;
    removedIds.reserve(removed.size());
    for (const Element& element : removed) removedIds.insert(element.ElementId);
    if (!m_modelNormalized) {
        _normalizeModel(removedIds);
        return;
    }
    // The blocks that hold removed elements.
    std::set<std::pair<int, int>> blocks;
    for (const Element& element : removed) {
        const int dimension = GetElementDimensionOrInvalid(element.ElementShape);
        if (dimension < 0) continue;
        blocks.emplace(dimension, static_cast<int>(static_cast<std::size_t>(element.ElementId) / kElementChunk));
    }
    for (const auto& block : blocks) {
        auto entity = m_chunkEntities.find(block);
        if (entity == m_chunkEntities.end()) continue;
        // Survivors of the block, by element type, in ID order.
        std::map<int, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> survivors;
        const std::size_t first = static_cast<std::size_t>(block.second) * kElementChunk;
        const std::size_t last = std::min(first + kElementChunk, m_maxElementTag + 1);
        ElementShape shape;
        std::vector<int> elementNodes;
        for (std::size_t id = first; id < last; ++id) {
            if (id > static_cast<std::size_t>(INT_MAX)) break;
            const int elementId = static_cast<int>(id);
            if (removedIds.count(elementId)) continue;
            if (!m_elementStorage.GetShapeAndNodes(elementId, shape, elementNodes) &&
                !m_modelOnlyElements.GetShapeAndNodes(elementId, shape, elementNodes)) {
                continue;
            }
            if (GetElementDimensionOrInvalid(shape) != block.first) continue;
            auto& bucket = survivors[static_cast<int>(shape)];
            bucket.first.push_back(id);
            for (int node : elementNodes) bucket.second.push_back(static_cast<std::size_t>(node));
        }
        Gmsh::model::mesh::clear({{block.first, entity->second}});
        for (auto& bucket : survivors) {
            Gmsh::model::mesh::addElementsByType(entity->second, bucket.first, bucket.second.first,
                                                 bucket.second.second);
        }
    }
}

void MasterMesh::_normalizeModel(const std::unordered_set<int>& removedIds)
{
    // Moves every node into the node entity and every element into the block
    // entity of its dimension and ID, dropping the removed elements and
    // keeping every tag.
    std::vector<std::size_t> nodeTags;
    std::vector<double> coord;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(nodeTags, coord, parametric, -1, -1, true, false);
    std::map<int, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> byType;
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> elementNodes;
    Gmsh::model::mesh::getElements(types, elementTags, elementNodes, -1, -1);
    for (std::size_t t = 0; t < types.size(); ++t) {
        if (GetElementDimensionOrInvalid(static_cast<ElementShape>(types[t])) < 0) {
            Log::Warn("Elements of the unknown gmsh type " + std::to_string(types[t]) +
                          " are dropped from the master model.",
                      "Vorn::MasterMesh::_normalizeModel", __FILE__, __LINE__);
            continue;
        }
        const std::size_t count = elementTags[t].size();
        if (count == 0) continue;
        const std::size_t n = elementNodes[t].size() / count;
        auto& bucket = byType[types[t]];
        for (std::size_t k = 0; k < count; ++k) {
            if (removedIds.count(static_cast<int>(elementTags[t][k]))) continue;
            bucket.first.push_back(elementTags[t][k]);
            bucket.second.insert(bucket.second.end(), elementNodes[t].begin() + k * n,
                                 elementNodes[t].begin() + (k + 1) * n);
        }
    }
    Gmsh::model::mesh::clear();
    Gmsh::model::mesh::addNodes(0, m_nodesEntity, nodeTags, coord);
    for (auto& bucket : byType) {
        // Sorted by tag so that each block gets one run.
        const std::size_t count = bucket.second.first.size();
        if (count == 0) continue;
        const std::size_t n = bucket.second.second.size() / count;
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return bucket.second.first[a] < bucket.second.first[b]; });
        std::vector<std::size_t> tags(count);
        std::vector<std::size_t> nodes(count * n);
        for (std::size_t i = 0; i < count; ++i) {
            tags[i] = bucket.second.first[order[i]];
            std::copy(bucket.second.second.begin() + order[i] * n, bucket.second.second.begin() + (order[i] + 1) * n,
                      nodes.begin() + i * n);
        }
        const int dimension = GetElementDimension(static_cast<ElementShape>(bucket.first));
        _addElementsInChunks(dimension, bucket.first, tags, nodes);
    }
    m_modelNormalized = true;
}

void MasterMesh::_refreshModelState()
{
    Gmsh::DimTags entities;
    Gmsh::model::getEntities(entities, -1);
    bool normalized = true;
    std::map<std::pair<int, int>, int> blocks;
    for (const auto& entity : entities) {
        std::vector<std::size_t> tags;
        std::vector<double> coord;
        std::vector<double> parametric;
        Gmsh::model::mesh::getNodes(tags, coord, parametric, entity.first, entity.second, false, false);
        std::vector<int> types;
        std::vector<std::vector<std::size_t>> elementTags;
        std::vector<std::vector<std::size_t>> elementNodes;
        Gmsh::model::mesh::getElements(types, elementTags, elementNodes, entity.first, entity.second);
        std::size_t minTag = static_cast<std::size_t>(-1);
        std::size_t maxTag = 0;
        bool known = true;
        for (std::size_t t = 0; t < types.size(); ++t) {
            if (GetElementDimensionOrInvalid(static_cast<ElementShape>(types[t])) != entity.first) known = false;
            for (std::size_t tag : elementTags[t]) {
                minTag = std::min(minTag, tag);
                maxTag = std::max(maxTag, tag);
            }
        }
        const bool isNodes = entity.first == 0 && entity.second == m_nodesEntity;
        if (isNodes) {
            if (maxTag != 0) normalized = false;
            continue;
        }
        if (!tags.empty() || !known) {
            normalized = false;
            continue;
        }
        if (maxTag == 0) continue;  // an empty entity
        const std::pair<int, int> key(entity.first, static_cast<int>(minTag / kElementChunk));
        if (maxTag / kElementChunk != minTag / kElementChunk || blocks.count(key)) {
            normalized = false;
            continue;
        }
        blocks.emplace(key, entity.second);
    }
    m_modelNormalized = normalized;
    // A group entity found holding another block gives up the first block.
    for (const auto& block : blocks) {
        auto first = m_chunkEntities.find({block.first.first, 0});
        if (block.first.second != 0 && first != m_chunkEntities.end() && first->second == block.second) {
            m_chunkEntities.erase(first);
        }
    }
    for (const auto& block : blocks) m_chunkEntities[block.first] = block.second;

    std::vector<std::size_t> nodeTags;
    std::vector<double> coord;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(nodeTags, coord, parametric, -1, -1, true, false);
    for (std::size_t tag : nodeTags) m_maxNodeTag = std::max(m_maxNodeTag, tag);
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> elementNodes;
    Gmsh::model::mesh::getElements(types, elementTags, elementNodes, -1, -1);
    for (const auto& tags : elementTags) {
        for (std::size_t tag : tags) m_maxElementTag = std::max(m_maxElementTag, tag);
    }
}

// ---------------------------------------------------------------------------
// Queries.

std::vector<std::uint64_t> MasterMesh::GetAllNodeIDs()
{
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    std::vector<std::size_t> tags;
    std::vector<double> coord;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(tags, coord, parametric, -1, -1, true, false);
    return std::vector<std::uint64_t>(tags.begin(), tags.end());
}

std::vector<std::uint64_t> MasterMesh::GetActiveNodeIDs()
{
    const auto& ids = m_nodeRepository->GetActiveNodes()->NodeIds();
    if (ids.empty()) {
        Log::Warn("No active nodes found in the master mesh.", "Vorn::MasterMesh::GetActiveNodeIDs", __FILE__,
                  __LINE__);
        return {};
    }
    return std::vector<std::uint64_t>(ids.begin(), ids.end());
}

std::vector<std::uint64_t> MasterMesh::GetDeletedNodeIDs()
{
    const auto& ids = m_nodeRepository->GetRemovedNodes()->NodeIds();
    if (ids.empty()) {
        Log::Warn("No deleted nodes found in the master mesh.", "Vorn::MasterMesh::GetDeletedNodeIDs", __FILE__,
                  __LINE__);
        return {};
    }
    return std::vector<std::uint64_t>(ids.begin(), ids.end());
}

Element MasterMesh::GetElementDefinition(int elementId)
{
    try {
        return m_elementStorage.GetElement(elementId);
    } catch (const std::exception& e) {
        Log::Error("Failed to retrieve element definition for ID = " + std::to_string(elementId), e,
                   "Vorn::MasterMesh::GetElementDefinition", __FILE__, __LINE__);
        return Element();
    }
}

std::vector<Element> MasterMesh::GetAllElements()
{
    std::vector<Element> result;
    result.reserve(m_elementStorage.Size());
    m_elementStorage.ForEach([&result](const Element& element) { result.push_back(element); });
    return result;
}

}  // namespace Vorn
