/*
 * Keeps one gmsh model named "DefaultMasterMesh" in a lazily created singleton, with the
 * bookkeeping around it: element storage, a node-to-element map, node and element sets, component
 * meshes and two coupling lists. Construction and AfterSessionReset find or create one named
 * physical group per dimension and record an entity tag for each. New nodes go into the 0D nodes
 * entity and are registered in the node repository. New elements go into discrete entities picked
 * per (type, tag / kElementChunk) block, and each new entity is added to its dimension's group.
 * Set edits first check that the members they add exist, then run inside RunMasterEdit; deleting a
 * component removes its elements, then the component, then its couplings.
 */
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/Entities/MasterMeshStructure/MasterMeshEditFrame.h"

#include <algorithm>
#include <stdexcept>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"

namespace Vorn {

// Created by the first getInstance call and cleared by deleteInstance.
MasterMesh* MasterMesh::s_instance = nullptr;

namespace {
const char* kMasterName = "DefaultMasterMesh";

// Text for log lines only: -1 gives "NOT_SPECIFIED", and any value other than -1 to 3 gives an
// empty string.
std::string DimensionText(int dimension)
{
    switch (dimension) {
        case -1: return "NOT_SPECIFIED";
        case 0: return "0D";
        case 1: return "1D";
        case 2: return "2D";
        case 3: return "3D";
        default: return "";
    }
}

// The first entity of the physical group, or -1.
int FirstEntityOfGroup(int dimension, int groupTag)
{
    std::vector<int> tags;
    Gmsh::model::getEntitiesForPhysicalGroup(dimension, groupTag, tags);
    return tags.empty() ? -1 : tags.front();
}

// The entity of the node group that the nodes go into: its first entity
// without elements (the point blocks of the group hold point elements), or
// its first entity; -1 for a group without entities.
int NodesEntityOfGroup(int groupTag)
{
    std::vector<int> tags;
    Gmsh::model::getEntitiesForPhysicalGroup(0, groupTag, tags);
    for (int tag : tags) {
        std::vector<int> types;
        Gmsh::model::mesh::getElementTypes(types, 0, tag);
        // An entity with no 0D element types is taken at once, before entities that hold point
        // elements.
        if (types.empty()) return tag;
    }
    return tags.empty() ? -1 : tags.front();
}
}  // namespace

// The first call runs the constructor, which reads the mesh export path and initialises gmsh if it
// is not yet running.
MasterMesh& MasterMesh::getInstance()
{
    if (!s_instance) s_instance = new MasterMesh();
    return *s_instance;
}

bool MasterMesh::HasInstance() { return s_instance != nullptr; }

// The master model is made current first, because gmsh's remove() acts on the current model. With
// no instance, nothing happens.
void MasterMesh::deleteInstance()
{
    if (!s_instance) return;
    Gmsh::model::setCurrent(s_instance->m_modelName);
    Gmsh::model::remove();
    delete s_instance;
    s_instance = nullptr;
}

// The order matters: the node repository needs the export path, gmsh must be initialised before
// models are listed, and the model must be current before groups are created in it. A model
// already listed under the name, for example after a reload, is reused rather than added again.
MasterMesh::MasterMesh() : Mesh(false)
{
    MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
    m_nodeRepository = std::make_unique<NodeRepository>(wrapper.GetMeshExportPath());
    if (!Gmsh::isInitialized()) Gmsh::initialize(0, nullptr, true);
    m_modelName = kMasterName;
    m_fileName = kMasterName;
    std::vector<std::string> names;
    Gmsh::model::list(names);
    if (std::find(names.begin(), names.end(), m_modelName) != names.end()) {
        VORN_LOG_DEBUG("GMSH model " + m_modelName + " already exists, reusing it.", "Vorn::MasterMesh::MasterMesh");
    } else {
        Gmsh::model::add(m_modelName);
        VORN_LOG_DEBUG("Created new GMSH model: " + m_modelName, "Vorn::MasterMesh::MasterMesh");
    }
    Gmsh::model::setCurrent(m_modelName);
    _createPhysicalGroups();
    _refreshModelState();
}

MasterMesh::~MasterMesh() = default;

// Scans every physical group of the given dimension and returns the first tag whose name matches,
// or -1 if none does.
int MasterMesh::GetPhysicalGroupId(const std::string& name, ElementDimension dimension)
{
    Gmsh::DimTags groups;
    Gmsh::model::getPhysicalGroups(groups, static_cast<int>(dimension));
    for (const auto& group : groups) {
        std::string groupName;
        Gmsh::model::getPhysicalName(group.first, group.second, groupName);
        if (groupName == name) return group.second;
    }
    return -1;
}

int MasterMesh::GetDimensionEntityTag(int dimension) const
{
    switch (dimension) {
        case 0: return m_nodesEntity;
        case 1: return m_1DEntity;
        case 2: return m_2DEntity;
        case 3: return m_3DEntity;
        default: return -1;
    }
}

// Entities are found or made first, because _findGroupTags seeds the free entity lists from their
// tags.
void MasterMesh::_createPhysicalGroups()
{
    m_nodesEntity = _createAllNodesPhysicalGroup("_CREATED_NODES", {});
    m_1DEntity = _createPhysicalGroupForElementsOfDimension("_CREATED_1D_ELEMENTS", {}, 1);
    m_2DEntity = _createPhysicalGroupForElementsOfDimension("_CREATED_2D_ELEMENTS", {}, 2);
    m_3DEntity = _createPhysicalGroupForElementsOfDimension("_CREATED_3D_ELEMENTS", {}, 3);
    _findGroupTags();
}

void MasterMesh::_findGroupTags()
{
    static const char* names[4] = {"_CREATED_NODES", "_CREATED_1D_ELEMENTS", "_CREATED_2D_ELEMENTS",
                                   "_CREATED_3D_ELEMENTS"};
    // The block map starts empty after every reset, so blocks are assigned afresh from the free
    // lists.
    m_blockEntities.clear();
    for (int d = 0; d <= 3; ++d) {
        try {
            m_groupTags[d] = GetPhysicalGroupId(names[d], static_cast<ElementDimension>(d));
        } catch (const std::exception&) {
            // A -1 tag makes _addEntitiesToGroup skip that dimension.
            m_groupTags[d] = -1;
        }
        // The group's own entity takes the first block of its dimension
        // (_refreshModelState corrects this for a model that holds elements).
        m_freeEntities[d].clear();
        // 0D is never seeded, so 0D element blocks always get new entities and the nodes entity is
        // never given to them.
        if (d > 0 && GetDimensionEntityTag(d) != -1) m_freeEntities[d].push_back(GetDimensionEntityTag(d));
    }
}

// Returns an entity tag, or the group's own tag when an existing group has no entity, or -1 on a
// gmsh error (then m_nodesEntity is -1).
int MasterMesh::_createAllNodesPhysicalGroup(std::string name, const std::unordered_set<int>&)
{
    const char* fn = "Vorn::MasterMesh::_createAllNodesPhysicalGroup";
    try {
        const int group = GetPhysicalGroupId(name, ElementDimension::ZERO);
        if (group != -1) {
            VORN_LOG_INFO("Found existing phys. group for Node Set (" + name + "). ID=" + std::to_string(group), fn);
            // The entity of the group is what nodes are added to.
            const int entity = NodesEntityOfGroup(group);
            return entity != -1 ? entity : group;
        }
        // An empty discrete point entity whose tag gmsh picks (-1), wrapped in a new group that is
        // then named, so later lookups by name find it.
        const int entity = Gmsh::model::addDiscreteEntity(0, -1, {});
        const int tag = Gmsh::model::addPhysicalGroup(0, {entity}, -1);
        VORN_LOG_INFO("Created Physical Group (node set) with ID = " + std::to_string(tag), fn);
        Gmsh::model::setPhysicalName(0, tag, name);
        return entity;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Error creating 0D physical group: ", e, fn);
        return -1;
    }
}

// Follows the same pattern as the node group for dimensions 1 to 3, returning the group's first
// entity when the group already exists.
int MasterMesh::_createPhysicalGroupForElementsOfDimension(std::string name, const std::unordered_set<int>&,
                                                           int dimension)
{
    const char* fn = "Vorn::MasterMesh::_createPhysicalGroupForElementsOfDimension";
    try {
        const int group = GetPhysicalGroupId(name, static_cast<ElementDimension>(dimension));
        if (group != -1) {
            VORN_LOG_INFO("Found existing phys. group for Element Set (" + name + "). ID=" + std::to_string(group), fn);
            const int entity = FirstEntityOfGroup(dimension, group);
            return entity != -1 ? entity : group;
        }
        const int entity = Gmsh::model::addDiscreteEntity(dimension, -1, {});
        const int tag = Gmsh::model::addPhysicalGroup(dimension, {entity}, -1);
        VORN_LOG_INFO("Created " + DimensionText(dimension) + " Element Set(physical group) with ID = " +
                          std::to_string(tag),
                      fn);
        Gmsh::model::setPhysicalName(dimension, tag, name);
        return entity;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Error creating " + DimensionText(dimension) + " physical group!", e, fn);
        return -1;
    }
}

void MasterMesh::AfterSessionReset(bool reloaded)
{
    // Groups are looked up by name before any is created, so repeated resets make no duplicate
    // groups.
    _createPhysicalGroups();
    _refreshModelState();
    (void)reloaded;
}

// Flattens nodes into tags and x, y, z triples; 2 nodes give 2 tags and 6 coordinates.
void MasterMesh::_addNodesToModel(const std::vector<Node>& nodes, bool addToModel)
{
    std::vector<std::size_t> tags;
    std::vector<double> coord;
    tags.reserve(nodes.size());
    coord.reserve(nodes.size() * 3);
    for (const Node& node : nodes) {
        tags.push_back(static_cast<std::size_t>(node.NodeId));
        coord.insert(coord.end(), {node.Position.x, node.Position.y, node.Position.z});
    }
    _addNodesToModel(tags, coord, addToModel);
}

void MasterMesh::_addNodesToModel(const std::vector<std::size_t>& tags, const std::vector<double>& coord,
                                  bool addToModel)
{
    // With addToModel false, gmsh is left alone and only the bookkeeping below runs.
    if (addToModel && !tags.empty()) Gmsh::model::mesh::addNodes(0, m_nodesEntity, tags, coord);
    std::vector<int> added;
    added.reserve(tags.size());
    for (std::size_t tag : tags) {
        // m_maxNodeTag only grows; each tag is also cast to int for the repository.
        m_maxNodeTag = std::max(m_maxNodeTag, tag);
        added.push_back(static_cast<int>(tag));
    }
    m_nodeRepository->AddActiveNodeIds(added);
}

// Blocks are keyed by shape type and tag / kElementChunk, so tags 0 to kElementChunk-1 of one type
// share one entity. A new block takes a free entity (already in the group) before making one.
int MasterMesh::_blockEntity(int type, std::size_t elementId)
{
    const std::pair<int, int> key(type, static_cast<int>(elementId / kElementChunk));
    auto it = m_blockEntities.find(key);
    if (it != m_blockEntities.end()) return it->second;
    const int dimension = GetElementDimension(static_cast<ElementShape>(type));
    std::vector<int>& free = m_freeEntities[dimension];
    if (!free.empty()) {
        const int entity = free.front();
        free.erase(free.begin());
        m_blockEntities.emplace(key, entity);
        return entity;
    }
    const int entity = Gmsh::model::addDiscreteEntity(dimension, -1, {});
    m_blockEntities.emplace(key, entity);
    // A newly made entity joins its dimension's group; seeded free entities are already members.
    _addEntitiesToGroup(dimension, {entity});
    return entity;
}

void MasterMesh::_addEntitiesToGroup(int dimension, const std::vector<int>& entities)
{
    const int group = m_groupTags[dimension];
    // A dimension with no group, or an empty list, leaves every group as it is.
    if (group == -1 || entities.empty()) return;
    // gmsh 4.8 cannot extend a group made in this session: it is made anew
    // over all its entities, under its tag and name. A group read from a
    // file (after a restart or a load) cannot be removed that way, but
    // adding the entities under its tag extends it.
    std::vector<int> members;
    Gmsh::model::getEntitiesForPhysicalGroup(dimension, group, members);
    members.insert(members.end(), entities.begin(), entities.end());
    std::string name;
    Gmsh::model::getPhysicalName(dimension, group, name);
    try {
        Gmsh::model::removePhysicalGroups({{dimension, group}});
        Gmsh::model::addPhysicalGroup(dimension, members, group);
    } catch (const std::runtime_error&) {
        Gmsh::model::addPhysicalGroup(dimension, entities, group);
    }
    // The name is set again because removing and re-adding the group drops it.
    Gmsh::model::setPhysicalName(dimension, group, name);
}

// Splits the tags into runs of neighbours in the same block, and sends each run to that block's
// entity. With chunk size C, tags {1, 2, C+1} give the runs [1, 2] and [C+1]. Unsorted tags that
// alternate between blocks give one run per change.
void MasterMesh::_addElementsInBlocks(int type, const std::vector<std::size_t>& tags,
                                      const std::vector<std::size_t>& nodes)
{
    if (tags.empty()) return;
    // Every element is taken to have the same node count; for example, 4 tags with 8 node tags
    // gives 2 nodes each.
    const std::size_t n = nodes.size() / tags.size();
    // Runs of consecutive elements that fall into the same block.
    std::size_t begin = 0;
    while (begin < tags.size()) {
        const std::size_t chunk = tags[begin] / kElementChunk;
        std::size_t end = begin + 1;
        while (end < tags.size() && tags[end] / kElementChunk == chunk) ++end;
        const int entity = _blockEntity(type, tags[begin]);
        // A single run passes the inputs straight to gmsh without copying slices.
        if (begin == 0 && end == tags.size()) {
            Gmsh::model::mesh::addElementsByType(entity, type, tags, nodes);
        } else {
            std::vector<std::size_t> runTags(tags.begin() + begin, tags.begin() + end);
            std::vector<std::size_t> runNodes(nodes.begin() + begin * n, nodes.begin() + end * n);
            Gmsh::model::mesh::addElementsByType(entity, type, runTags, runNodes);
        }
        begin = end;
    }
    // m_maxElementTag only grows.
    for (std::size_t tag : tags) m_maxElementTag = std::max(m_maxElementTag, tag);
}

void MasterMesh::_addElementsToDimensionEntity(const std::vector<int>& elementTags,
                                               const std::vector<std::uint64_t>& nodeTags, ElementShape shape)
{
    // Widens the int and uint64 tags to size_t, the form gmsh takes.
    std::vector<std::size_t> tags(elementTags.begin(), elementTags.end());
    std::vector<std::size_t> nodes(nodeTags.begin(), nodeTags.end());
    _addElementsInBlocks(static_cast<int>(shape), tags, nodes);
}

ElementSet* MasterMesh::_getComponentElementSet(ComponentMesh& component, ElementShape shape)
{
    const int dimension = GetElementDimension(shape);
    // Shapes whose dimension falls outside 0 to 3 get nullptr.
    if (dimension < 0 || dimension > 3) return nullptr;
    return component.GetElementsByDimension(static_cast<ElementDimension>(dimension));
}

// The batch holds 8 ElementData slots per component, indexed by FirstOrderSlot. Each call appends
// the element's node IDs flat and one model entry, so node count and model count stay in step per
// slot.
void MasterMesh::_addElementToShapeBatch(ElementShape shape, SolverElementType model, int componentId,
                                         const std::vector<int>& nodeIds,
                                         std::unordered_map<int, std::vector<ElementData>>& batch,
                                         const std::string& operationName)
{
    const int slot = FirstOrderSlot(shape);
    // A negative slot throws before the batch is touched, so no empty entry is left behind.
    if (slot < 0) throw LumarcException(operationName + ": Invalid element shape.");
    std::vector<ElementData>& entry = batch[componentId];
    if (entry.empty()) entry.resize(8);
    entry[slot].nodeIds.insert(entry[slot].nodeIds.end(), nodeIds.begin(), nodeIds.end());
    entry[slot].elementModels.push_back(model);
}

// Removes the IDs from every node set and from the node-to-element map, then passes them to the
// repository as removed, with nothing added.
void MasterMesh::_dropNodeIds(const std::unordered_set<int>& nodeIds)
{
    if (nodeIds.empty()) return;
    for (int id : nodeIds) {
        for (auto& entry : m_nodeSets) entry.second.RemoveNodeID(id);
    }
    for (int id : nodeIds) m_nodeToElements.EraseNode(id);
    m_nodeRepository->ModifyNodeIds({}, nodeIds);
}

// For each element, it drops the element from every additional set that still exists and holds it,
// and from its component's set found by reference ID. It logs when that component or set is
// missing, unlinks the element's nodes, and erases it from storage.
void MasterMesh::_removeAllElementReferences(const std::vector<Element>& elements)
{
    for (const Element& element : elements) {
        const int id = element.ElementId;
        // No phantom entries: sets and components that are gone are skipped.
        for (int setId : element.ElementReferences.AdditionalElementSetIds) {
            auto it = m_elementSets.find(setId);
            if (it != m_elementSets.end() && it->second.HasElementID(id)) it->second.RemoveElementID(id);
        }
        bool found = false;
        auto component = m_componentMeshes.find(element.ElementReferences.ComponentMeshId);
        if (component != m_componentMeshes.end()) {
            ElementSet* set = component->second.GetElementsByReferenceId(element.ElementReferences.ElementSetStorageID);
            if (set) {
                found = true;
                if (set->HasElementID(id)) set->RemoveElementID(id);
            }
        }
        if (!found) {
            VORN_LOG_ERROR("Element with ID = " + std::to_string(id) +
                               " was supposed to be contained in the component mesh reference set, but was not found!",
                           "Vorn::MasterMesh::_removeAllElementReferences");
        }
        for (int node : element.NodeIDs) m_nodeToElements.Remove(node, id);
        m_elementStorage.RemoveElement(id);
    }
}

// ---------------------------------------------------------------------------
// Sets, component meshes and couplings.

NodeSet* MasterMesh::CreateNodeSet(int id, const std::unordered_set<int>& nodeIds)
{
    // Any set already stored under the ID is replaced. The returned pointer points into the map.
    NodeSet set(id);
    set.SetNodeIds(nodeIds);
    NodeSet& stored = m_nodeSets[id];
    stored = std::move(set);
    return &stored;
}

// Element IDs that the storage does not hold are logged but still kept in the set. Known elements
// get the set ID in their additional-set list.
ElementSet* MasterMesh::CreateElementSet(int id, const std::unordered_set<int>& elementIds)
{
    ElementSet set(id);
    set.SetElementIds(elementIds);
    for (int elementId : elementIds) {
        if (m_elementStorage.HasElement(elementId)) {
            m_elementStorage.AppendAdditionalElementSetId(elementId, id);
        } else {
            VORN_LOG_ERROR("Element ID " + std::to_string(elementId) + " not found in the master mesh!",
                           "Vorn::MasterMesh::CreateElementSet");
        }
    }
    ElementSet& stored = m_elementSets[id];
    stored = std::move(set);
    return &stored;
}

std::vector<int> MasterMesh::UnknownElementIds(const std::unordered_set<int>& ids) const
{
    std::vector<int> unknown;
    for (int id : ids) {
        if (!m_elementStorage.HasElement(id)) unknown.push_back(id);
    }
    // Sorting keeps the listed IDs in a stable order in messages.
    std::sort(unknown.begin(), unknown.end());
    return unknown;
}

std::vector<int> MasterMesh::UnknownNodeIds(const std::unordered_set<int>& ids)
{
    std::vector<int> unknown;
    // An empty input returns before the master mesh is activated.
    if (ids.empty()) return unknown;
    MeshEngineWrapper::getInstance().ActivateMasterMesh();
    for (int id : ids) {
        if (!_nodeExists(id)) unknown.push_back(id);
    }
    std::sort(unknown.begin(), unknown.end());
    return unknown;
}

void MasterMesh::RequireSetMembers(MeshReferenceType type, const std::unordered_set<int>& ids,
                                   const std::string& context, const std::string& what, const std::string& outcome,
                                   const char* function)
{
    // Checks elements only for ELEMENT_SET; any other type is checked as nodes. For example, 3
    // unknown IDs out of 5 give "3 of the 5 element ID(s) …", which is logged and then thrown as
    // invalid_argument, so the caller's edit does not run.
    const bool elements = type == MeshReferenceType::ELEMENT_SET;
    std::vector<int> unknown = elements ? UnknownElementIds(ids) : UnknownNodeIds(ids);
    if (unknown.empty()) return;
    const char* kind = elements ? "element" : "node";
    const std::size_t count = unknown.size();
    const std::string message = context + std::to_string(count) + " of the " + std::to_string(ids.size()) +
                                " " + kind + " ID(s) " + what + " name no " + kind + " of the master mesh:" +
                                IdListText(std::move(unknown), 10) + "; " + outcome;
    VORN_LOG_ERROR(message, function);
    throw std::invalid_argument(message);
}

bool MasterMesh::ReplaceMeshSetMembers(int id, MeshReferenceType type, const std::unordered_set<int>& ids)
{
    const char* fn = "Vorn::MasterMesh::ReplaceMeshSetMembers";
    const std::string name = "mesh set " + std::to_string(id);
    MeshReference* set = GetMeshSet(id);
    if (!set) RefuseEdit("ReplaceMeshSetMembers: the master mesh holds no " + name + ".", fn);
    const bool elements = type == MeshReferenceType::ELEMENT_SET;
    if (set->GetMeshReferenceType() != type || (!elements && type != MeshReferenceType::NODE_SET)) {
        RefuseEdit("ReplaceMeshSetMembers: type mismatch: " + name + " is of type " +
                       std::to_string(static_cast<int>(set->GetMeshReferenceType())) +
                       ", the members given are of type " + std::to_string(static_cast<int>(type)) +
                       " (1 element set, 2 node set).",
                   fn);
    }
    // For example, held {1, 2, 3} with ids {2, 3, 4} gives added {4} and removed {1}.
    const std::unordered_set<int>& held = elements ? set->ElementIds() : set->NodeIds();
    // Only what the edit adds must exist: a loaded set keeps the IDs its
    // file named (see InsertMeshReference) until they are taken out.
    std::unordered_set<int> added;
    for (int member : ids) {
        if (!held.count(member)) added.insert(member);
    }
    std::vector<int> removed;
    for (int member : held) {
        if (!ids.count(member)) removed.push_back(member);
    }
    // Runs before RunMasterEdit, so an unknown added ID leaves the set and the element records
    // unchanged.
    RequireSetMembers(type, added, "ReplaceMeshSetMembers: ", "added to " + name, "the set is unchanged.", fn);
    return RunMasterEdit(fn, "Failed to change the members of a mesh set", [&]() {
        std::unordered_set<int> members(ids);
        // The added elements list the set as CreateElementSet's do, so that
        // the edits that rebuild or delete them carry them or take them out;
        // the removed ones no longer list it. A registration left by a
        // failure part way is inert: every reader of the list asks the set
        // whether it holds the element.
        if (elements) {
            for (int member : added) m_elementStorage.AppendAdditionalElementSetId(member, id);
            for (int member : removed) m_elementStorage.RemoveAdditionalElementSetId(member, id);
            set->SetElementIds(std::move(members));
        } else {
            set->SetNodeIds(std::move(members));
        }
    });
}

bool MasterMesh::InsertMeshReference(MeshReference reference)
{
    const char* fn = "Vorn::MasterMesh::InsertMeshReference";
    const int id = reference.GetComponentId();
    // A stored set may name what the mesh no longer holds (an older file):
    // it loads as it was saved, with one line naming what is missing.
    auto warnUnknown = [&](const char* kind, std::vector<int> unknown) {
        if (unknown.empty()) return;
        const std::size_t count = unknown.size();
        VORN_LOG_WARN("Mesh set " + std::to_string(id) + " names " + std::to_string(count) + " " + kind +
                          " ID(s) the master mesh does not hold:" + IdListText(std::move(unknown), 10) +
                          "; they stay in the set.",
                      fn);
    };
    switch (reference.GetMeshReferenceType()) {
        case MeshReferenceType::ELEMENT_SET: {
            ElementSet set(id);
            set.SetElementIds(reference.GetElementIds());
            // emplace keeps any set already stored under the ID and then reports false.
            const bool inserted = m_elementSets.emplace(id, std::move(set)).second;
            std::vector<int> unknown;
            for (int elementId : reference.ElementIds()) {
                if (m_elementStorage.HasElement(elementId)) {
                    m_elementStorage.AppendAdditionalElementSetId(elementId, id);
                } else {
                    unknown.push_back(elementId);
                }
            }
            warnUnknown("element", std::move(unknown));
            return inserted;
        }
        case MeshReferenceType::NODE_SET: {
            NodeSet set(id);
            set.SetNodeIds(reference.GetNodeIds());
            const bool inserted = m_nodeSets.emplace(id, std::move(set)).second;
            // UnknownNodeIds activates the master mesh before checking the nodes.
            warnUnknown("node", UnknownNodeIds(reference.NodeIds()));
            return inserted;
        }
        default:
            VORN_LOG_ERROR("Unhandled mesh reference type cannot be inserted!", fn);
            return false;
    }
}

bool MasterMesh::InsertMeshComponent(ComponentMesh component)
{
    const char* fn = "Vorn::MasterMesh::InsertMeshComponent";
    const int id = component.GetComponentMeshId();
    // A component whose ID is already taken is refused without a log line.
    if (m_componentMeshes.count(id)) return false;
    // Its elements need element sets of its own, and its asset file must be
    // its own: a second component writing the same file would overwrite it.
    for (int d = 0; d <= 3; ++d) {
        if (component.GetElementsByDimension(static_cast<ElementDimension>(d))->GetComponentId() < 1) {
            VORN_LOG_ERROR("Component mesh " + std::to_string(id) + " has no element set for " + std::to_string(d) +
                               "D elements; it is not inserted.",
                           fn);
            return false;
        }
    }
    for (const auto& other : m_componentMeshes) {
        if (other.second.GetFileName() == component.GetFileName()) {
            VORN_LOG_ERROR("Component mesh " + std::to_string(id) + " would write the asset file \"" +
                               component.GetFileName() + "\" of component mesh " + std::to_string(other.first) +
                               "; it is not inserted.",
                           fn);
            return false;
        }
    }
    // The copy shares the last-transaction pointer with the caller's component.
    m_componentMeshes.emplace(id, ComponentMesh(component));
    return true;
}

// Element sets are searched first, so an ID used by both kinds returns the element set.
MeshReference* MasterMesh::GetMeshSet(int id)
{
    auto element = m_elementSets.find(id);
    if (element != m_elementSets.end()) return &element->second;
    auto node = m_nodeSets.find(id);
    if (node != m_nodeSets.end()) return &node->second;
    return nullptr;
}

ComponentMesh* MasterMesh::GetComponentMesh(int id)
{
    auto it = m_componentMeshes.find(id);
    return it == m_componentMeshes.end() ? nullptr : &it->second;
}

bool MasterMesh::DeleteMeshSet(int id)
{
    MeshReference* set = GetMeshSet(id);
    // A set that does not exist counts as deleted. Elements that list the set keep that entry;
    // _removeAllElementReferences skips sets that are gone.
    if (!set) return true;
    switch (set->GetMeshReferenceType()) {
        case MeshReferenceType::ELEMENT_SET: m_elementSets.erase(id); return true;
        case MeshReferenceType::NODE_SET: m_nodeSets.erase(id); return true;
        default: return false;
    }
}

bool MasterMesh::DeleteMeshComponent(int id)
{
    const char* fn = "Vorn::MasterMesh::DeleteMeshComponent";
    auto it = m_componentMeshes.find(id);
    if (it == m_componentMeshes.end()) {
        VORN_LOG_ERROR("Could not find mesh component by ID = " + std::to_string(id), fn);
        return false;
    }
    // Elements are deleted before the component is erased, so a failure leaves the component and
    // its couplings in place and returns false.
    try {
        // Everything the component's sets name and the storage holds goes in
        // one deletion; IDs the storage does not know are left alone.
        std::unordered_set<int> ids;
        for (int d = 0; d <= 3; ++d) {
            ElementSet* set = it->second.GetElementsByDimension(static_cast<ElementDimension>(d));
            for (int elementId : set->ElementIds()) {
                if (m_elementStorage.HasElement(elementId)) ids.insert(elementId);
            }
        }
        std::unordered_set<int> orphaned;
        // A component with no stored elements skips the deletion call.
        if (!ids.empty() && !_deleteElements(ids, orphaned, true, false)) {
            throw std::runtime_error("the component's elements could not be deleted");
        }
        m_componentMeshes.erase(id);
        _removeCouplingsOfComponent(id, m_kinematicCouplings);
        _removeCouplingsOfComponent(id, m_distributingCouplings);
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR("Failed to delete mesh component by ID " + std::to_string(id) + ". Exception: " + e.what(), fn);
        return false;
    }
}

void MasterMesh::SetKinematicCouplings(const std::vector<ElementCoupling>& couplings)
{
    // The whole list is replaced by the couplings that pass the filter.
    m_kinematicCouplings = _filterValidCouplings(couplings, "Kinematic");
}

void MasterMesh::SetDistributingCouplings(const std::vector<ElementCoupling>& couplings)
{
    m_distributingCouplings = _filterValidCouplings(couplings, "Distributing");
}

// A coupling is dropped for the first reason that applies, in this order: no beam IDs, an unknown
// component, or a beam missing from the component's 1D set. Kept couplings keep their input order.
std::vector<ElementCoupling> MasterMesh::_filterValidCouplings(const std::vector<ElementCoupling>& couplings,
                                                               const std::string& label)
{
    const char* fn = "Vorn::MasterMesh::_filterValidCouplings";
    // A coupling that is not valid goes with one WARN that names it; its
    // beams stay as plain elements: a load never deletes an element it read.
    const auto drop = [&](const ElementCoupling& coupling, const std::string& reason) {
        std::string beams;
        for (int beam : coupling.GetRepresentationBeamIds()) beams += (beams.empty() ? "" : " ") + std::to_string(beam);
        std::string text = reason + " Master node ID " + std::to_string(coupling.GetMasterNodeId());
        if (!beams.empty()) text += ", beam element IDs " + beams + "; the beam elements stay";
        VORN_LOG_WARN(text + ".", fn);
    };
    std::vector<ElementCoupling> kept;
    for (const ElementCoupling& coupling : couplings) {
        const int component = coupling.GetMeshComponentId();
        const std::set<int> beams = coupling.GetRepresentationBeamIds();
        if (beams.empty()) {
            drop(coupling, label + " coupling for component mesh ID " + std::to_string(component) +
                               " has no representation beam IDs and will be discarded.");
            continue;
        }
        auto it = m_componentMeshes.find(component);
        if (it == m_componentMeshes.end()) {
            drop(coupling, label + " coupling references component mesh ID " + std::to_string(component) +
                               " which no longer exists -> discarding.");
            continue;
        }
        // Never null, since ONE is one of the cases that GetElementsByDimension handles.
        ElementSet* lines = it->second.GetElementsByDimension(ElementDimension::ONE);
        bool allRegistered = true;
        for (int beam : beams) {
            if (!lines->HasElementID(beam)) {
                allRegistered = false;
                break;
            }
        }
        if (!allRegistered) {
            drop(coupling, label + " coupling for component mesh ID " + std::to_string(component) +
                               " has one or more beam element IDs not registered in the component's 1D element set "
                               "-> discarding.");
            continue;
        }
        kept.push_back(coupling);
    }
    return kept;
}

// Erases every coupling of the component with erase-remove, keeping the order of the others.
void MasterMesh::_removeCouplingsOfComponent(int componentId, std::vector<ElementCoupling>& couplings)
{
    couplings.erase(std::remove_if(couplings.begin(), couplings.end(),
                                   [componentId](const ElementCoupling& c) {
                                       return c.GetMeshComponentId() == componentId;
                                   }),
                    couplings.end());
}

}  // namespace Vorn
