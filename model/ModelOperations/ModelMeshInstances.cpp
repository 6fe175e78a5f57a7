// Mesh component and mesh set instances of a model: placing meshes into the
// master mesh as the components of file items, making node and element sets
// of file items, finding their instances and deleting their stores.
#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <TDF_ChildIterator.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/EntityTypeConverter/EntityTypeConverter.h"
#include "core/Log/Log.h"
#include "geometry/Common/LabelHandler.h"
#include "mesh/Entities/FileNames.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "model/ModelInstances/ModelInstanceLoader.h"
#include "model/ModelOperations/MeshStateChanges.h"
#include "model/ModelOperations/Model.h"
#include "model/ModelOperations/OcafArrays.h"

namespace Vorn {

namespace {

// Logs the reason and throws it: a refused call leaves one line saying why.
[[noreturn]] void Refuse(const std::string& message, const char* function)
{
    VORN_LOG_ERROR(message, function);
    throw LumarcException(message);
}

// The same for a caller's argument that names what cannot be: ValueError in
// Python.
[[noreturn]] void RefuseArgument(const std::string& message, const char* function)
{
    VORN_LOG_ERROR(message, function);
    throw std::invalid_argument(message);
}

std::string EntityName(StoredEntityType type)
{
    try {
        return EntityTypeConverter::enumToString(type);
    } catch (const std::exception&) {
        return std::to_string(static_cast<int>(type));
    }
}

constexpr int kLastSolverElementType = static_cast<int>(SolverElementType::C3D8SH);
constexpr int kLastElementShape = 18;

// The solver type of each element shape from a placement's map, which is
// keyed by shape numbers in decimal ("2", "9"). A first-order shape's key
// also gives the second-order shapes of its family their type (a 6-node
// triangle takes S3 from "2"); a second-order shape's own key wins over it.
// A key that names no shape, or a value that is no solver type, refuses the
// whole map: a key nobody reads would drop what the caller asked for.
ShapeModelMap ReadSolverTypes(const std::unordered_map<std::string, int>& solverTypes, const char* function)
{
    // The shape each key names; 0 for none.
    auto shapeOf = [](const std::string& key) {
        for (int s = 1; s <= kLastElementShape; ++s) {
            if (key == std::to_string(s)) return s;
        }
        return 0;
    };
    std::vector<std::string> unknownKeys;
    for (const auto& entry : solverTypes) {
        if (shapeOf(entry.first) == 0) unknownKeys.push_back(entry.first);
    }
    if (!unknownKeys.empty()) {
        std::sort(unknownKeys.begin(), unknownKeys.end());
        std::string listed;
        for (std::size_t i = 0; i < unknownKeys.size() && i < 5; ++i) {
            listed += (i ? ", '" : "'") + unknownKeys[i] + "'";
        }
        if (unknownKeys.size() > 5) listed += " ...";
        const std::string message = "AddMesh: the solver types are keyed by element shape numbers 1 to " +
                                    std::to_string(kLastElementShape) +
                                    " in decimal (\"2\" for a 3-node triangle); " + listed +
                                    (unknownKeys.size() == 1 ? " names" : " name") + " no element shape.";
        RefuseArgument(message, function);
    }
    std::array<int, kLastElementShape + 1> given{};
    std::array<bool, kLastElementShape + 1> isGiven{};
    for (const auto& [key, value] : solverTypes) {
        if (value < 0 || value > kLastSolverElementType) {
            Refuse("AddMesh: " + std::to_string(value) + " for element shape " + key + " is not a solver element type.",
                   function);
        }
        const std::size_t shape = static_cast<std::size_t>(shapeOf(key));
        given[shape] = value;
        isGiven[shape] = true;
    }
    ShapeModelMap models;
    for (int s = 1; s <= kLastElementShape; ++s) {
        const ElementShape shape = static_cast<ElementShape>(s);
        const std::size_t family = static_cast<std::size_t>(GetFirstOrderShape(shape));
        const std::size_t own = static_cast<std::size_t>(s);
        const int value = isGiven[own] ? given[own] : given[family];
        models[shape] = static_cast<SolverElementType>(value);
    }
    return models;
}

// A copy of the mesh's gmsh model in a new temporary model: its nodes in one
// point entity, its elements of each type in one entity of their dimension.
// Placing a mesh consumes its gmsh model, also in a preview; a preview works
// on this copy, so that the caller's mesh can still be placed afterwards.
Mesh CopyForPreview(const Mesh& source)
{
    MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
    wrapper.ActivateMesh(source);
    std::vector<std::size_t> nodeTags;
    std::vector<double> coordinates;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(nodeTags, coordinates, parametric, -1, -1, true, false);
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> elementTags;
    std::vector<std::vector<std::size_t>> elementNodes;
    Gmsh::model::mesh::getElements(types, elementTags, elementNodes, -1, -1);

    // A node shared by entities may be reported once per entity.
    std::unordered_set<std::size_t> seen;
    std::vector<std::size_t> uniqueTags;
    std::vector<double> uniqueCoordinates;
    for (std::size_t i = 0; i < nodeTags.size(); ++i) {
        if (!seen.insert(nodeTags[i]).second) continue;
        uniqueTags.push_back(nodeTags[i]);
        uniqueCoordinates.insert(uniqueCoordinates.end(), coordinates.begin() + 3 * i, coordinates.begin() + 3 * i + 3);
    }

    Mesh copy(true);
    copy.SetMeshAdditionElementFilter(source.GetMeshAdditionElementFilter());
    copy.SetFillSkinNodes(source.GetFillSkinNodes());
    copy.SetFillMovedSkinNodes(source.GetFillMovedSkinNodes());
    try {
        wrapper.ActivateMesh(copy);
        if (!uniqueTags.empty()) {
            Gmsh::model::mesh::addNodes(0, Gmsh::model::addDiscreteEntity(0), uniqueTags, uniqueCoordinates);
        }
        for (std::size_t t = 0; t < types.size(); ++t) {
            const int dimension = GetElementDimensionOrInvalid(static_cast<ElementShape>(types[t]));
            if (dimension < 0) continue;  // an unknown type is refused by the placement itself
            Gmsh::model::mesh::addElementsByType(Gmsh::model::addDiscreteEntity(dimension), types[t], elementTags[t],
                                                 elementNodes[t]);
        }
    } catch (...) {
        wrapper.RemoveMesh(copy);
        throw;
    }
    return copy;
}

// Previews placing the mesh into the component (a scratch copy when the
// master's own component is meant) on a copy of the mesh; the transaction.
MeshTransaction PreviewPlacement(MasterMesh& master, ComponentMesh& component, const Mesh& mesh,
                                 const ShapeModelMap& models)
{
    Mesh copy = CopyForPreview(mesh);
    try {
        master.ExtendComponentMesh(component, copy, models, true);
    } catch (...) {
        MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
        if (wrapper.DoesMeshExist(copy)) wrapper.RemoveMesh(copy);
        throw;
    }
    MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
    if (wrapper.DoesMeshExist(copy)) wrapper.RemoveMesh(copy);
    return component.GetLastMeshTransaction();
}

}  // namespace

ModelItemInstance Model::_meshStoreItem(int itemId, StoredEntityType kind, const char* function)
{
    const std::string what = kind == MESH_COMPONENT_ENTITY ? "a mesh component" : "a mesh set";
    const TDF_Label label = _findItemLabel(m_itemRoot, itemId);
    if (label.IsNull()) {
        Refuse("Cannot add " + what + ": no item with ID " + std::to_string(itemId) + " in the model.", function);
    }
    ModelItemInstance item = GetModelItemInstance(itemId);
    if (!item.IsValid()) {
        Refuse("Cannot add " + what + " to item " + std::to_string(itemId) + ": " + item.GetErrorMessage(),
               function);
    }
    if (item.GetItemType() != ITEM_TYPE_FILE) {
        Refuse("Cannot add " + what + " to item " + std::to_string(itemId) + ": only file items hold meshes.",
               function);
    }
    if (item.GetStoredEntityType() != STORAGE_ONLY_ENTITY && item.GetStoredEntityType() != kind) {
        Refuse("Cannot add " + what + " to item " + std::to_string(itemId) + ": it already stores " +
                   EntityName(item.GetStoredEntityType()) + ".",
               function);
    }
    return item;
}

MeshComponentInstance Model::GetMeshComponentInstance(int id)
{
    const char* fn = "Vorn::Model::GetMeshComponentInstance";
    std::string reason;
    try {
        const TDF_Label label = _findItemLabel(m_itemRoot, id);
        if (label.IsNull()) throw LumarcException("No item instance label found under " + std::to_string(id));
        // The label holds the element IDs of the last add or save; the item
        // reports the component as the edits since then left it (the master
        // mesh is this model's only while it holds it).
        MeshComponentInstance instance = MeshComponentInstanceLoader::GetMeshComponentInstance(label, m_meshRoot);
        if (HoldsMasterMesh()) instance.RefreshFromMasterMesh();
        return instance;
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (const Standard_Failure& failure) {
        reason = Ocaf::FailureText(failure);
    }
    VORN_LOG_WARN("Returning invalid mesh component instance.", fn);
    return MeshComponentInstance(reason);
}

MeshSetInstance Model::GetMeshSetInstance(int id)
{
    const char* fn = "Vorn::Model::GetMeshSetInstance";
    std::string reason;
    try {
        const TDF_Label label = _findItemLabel(m_itemRoot, id);
        if (label.IsNull()) throw LumarcException("No item instance label found under " + std::to_string(id));
        // The label holds the IDs of the last add or save; the item reports
        // the set as the edits since then left it.
        MeshSetInstance instance = MeshSetInstanceLoader::GetMeshSetInstance(label, m_meshRoot);
        if (HoldsMasterMesh()) instance.RefreshFromMasterMesh();
        return instance;
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (const Standard_Failure& failure) {
        reason = Ocaf::FailureText(failure);
    }
    VORN_LOG_WARN("Returning invalid mesh set instance.", fn);
    return MeshSetInstance(reason);
}

MeshTransaction Model::AddMesh(int itemId, Mesh& mesh, std::unordered_map<std::string, int>& solverTypes,
                               bool preview)
{
    const char* fn = "Vorn::Model::AddMesh";
    // Everything is checked before the master mesh or the document changes.
    RequireMasterMesh();
    if (!mesh.IsValid()) {
        // A failed meshing gives an invalid mesh: placing it would leave an
        // empty component that looks like a result.
        Refuse("AddMesh: the mesh for item " + std::to_string(itemId) + " is not valid: " +
                   (mesh.GetErrorMessage().empty() ? std::string("no reason given") : mesh.GetErrorMessage()),
               fn);
    }
    if (mesh.IsUsedUp()) {
        // Its nodes and elements went into the earlier item; a second
        // placement would bring nothing and leave an empty component.
        const int earlier = mesh.GetPlacedComponentId();
        std::string where = "item " + std::to_string(earlier);
        if (!_findItemLabel(m_itemRoot, earlier).IsNull()) {
            where += " '" + GetModelItemInstance(earlier).GetItemDisplayName() + "'";
        }
        Refuse("AddMesh: the mesh for item " + std::to_string(itemId) + " was placed already (in " + where +
                   "), which took its nodes and elements; mesh the shape or load the mesh file again to place it "
                   "once more.",
               fn);
    }
    const ShapeModelMap models = ReadSolverTypes(solverTypes, fn);
    ModelItemInstance item = _meshStoreItem(itemId, MESH_COMPONENT_ENTITY, fn);
    MasterMesh& master = MasterMesh::getInstance();

    if (item.GetStoredEntityType() == MESH_COMPONENT_ENTITY) {
        VORN_LOG_INFO("AddMesh: We are going to extend existing mesh instance ID =" + std::to_string(itemId) +
                          "(as there is already a mesh placed for the provided) !",
                      fn);
        MeshComponentInstance instance = GetMeshComponentInstance(itemId);
        if (!instance.IsValid()) {
            Refuse("AddMesh: the component of item " + std::to_string(itemId) + " cannot be read: " +
                       instance.GetErrorMessage(),
                   fn);
        }
        ComponentMesh* target = master.GetComponentMesh(itemId);
        if (!target) {
            Refuse("AddMesh: the master mesh holds no component for item " + std::to_string(itemId) + ".", fn);
        }
        if (preview) {
            // The preview records its transaction on the component it is
            // given: a copy keeps the master's component as it is.
            ComponentMesh copy(*target);
            return PreviewPlacement(master, copy, mesh, models);
        }
        ComponentMesh* merged = master.ExtendComponentMesh(*target, mesh, models, false);
        instance.SaveUpdatedComponentMesh(*merged);
        return merged->GetLastMeshTransaction();
    }

    // A new component: four element-set IDs, one per dimension.
    std::array<int, 4> setIds{};
    std::size_t taken = 0;
    auto releaseSetIds = [&]() {
        for (std::size_t i = 0; i < taken; ++i) m_ids.ReleaseInstanceId(static_cast<unsigned int>(setIds[i]));
    };
    try {
        for (; taken < setIds.size(); ++taken) setIds[taken] = static_cast<int>(m_ids.AddNewInstanceId());
    } catch (...) {
        releaseSetIds();
        throw;
    }
    ComponentMesh component(itemId, setIds[0], setIds[1], setIds[2], setIds[3]);
    if (preview) {
        // The transaction names the set IDs a real call would take; they are
        // given back at once.
        MeshTransaction transaction;
        try {
            transaction = PreviewPlacement(master, component, mesh, models);
        } catch (...) {
            releaseSetIds();
            throw;
        }
        releaseSetIds();
        return transaction;
    }
    try {
        master.ExtendComponentMesh(component, mesh, models, false);
    } catch (...) {
        releaseSetIds();
        throw;
    }
    // The master mesh keeps its own copy of the component; that copy is the
    // one named, bound and saved from now on.
    ComponentMesh* stored = master.GetComponentMesh(itemId);
    try {
        if (!stored) throw LumarcException(std::string("the master mesh did not keep the component"));
        stored->SetFileName(SafeFileStem(std::to_string(itemId) + "_" + item.GetItemDisplayName()));
        MeshComponentInstanceLoader::AssociateMeshWithFile(item, *stored, m_meshRoot, false);
    } catch (...) {
        // An unbound component would be an orphan in the master mesh.
        if (stored) master.DeleteMeshComponent(itemId);
        releaseSetIds();
        throw;
    }
    return stored->GetLastMeshTransaction();
}

MeshSetInstance Model::AddMeshSet(int itemId, const std::unordered_set<int>& elementIds,
                                  const std::unordered_set<int>& nodeIds)
{
    const char* fn = "Vorn::Model::AddMeshSet";
    RequireMasterMesh();
    if (elementIds.empty() && nodeIds.empty()) {
        throw LumarcException("Cannot create mesh set with empty node or element IDs!");
    }
    // A set holds elements or nodes: taking one kind would drop the other
    // without a word.
    if (!elementIds.empty() && !nodeIds.empty()) {
        RefuseArgument("AddMeshSet: a mesh set holds element IDs or node IDs, not both; " +
                           std::to_string(elementIds.size()) + " element ID(s) and " +
                           std::to_string(nodeIds.size()) + " node ID(s) were given for item " +
                           std::to_string(itemId) + ".",
                       fn);
    }
    ModelItemInstance item = _meshStoreItem(itemId, MESH_SET_ENTITY, fn);
    MasterMesh& master = MasterMesh::getInstance();
    MeshEngineWrapper::getInstance();
    // A set that names what the mesh does not hold would reach the document
    // and every export, where a solver rejects it.
    const bool elements = !elementIds.empty();
    master.RequireSetMembers(elements ? MeshReferenceType::ELEMENT_SET : MeshReferenceType::NODE_SET,
                             elements ? elementIds : nodeIds, "AddMeshSet: ",
                             "given for item " + std::to_string(itemId), "no set was made.", fn);
    // A set item given a new set: the old one goes first (it may be of the
    // other kind, which would otherwise stay beside the new one), and comes
    // back when the binding fails.
    std::unique_ptr<MeshReference> old;
    if (const MeshReference* held = master.GetMeshSet(itemId)) {
        old = std::make_unique<MeshReference>(itemId, held->GetMeshReferenceType());
        old->SetElementIds(held->GetElementIds());
        old->SetNodeIds(held->GetNodeIds());
        master.DeleteMeshSet(itemId);
    }
    MeshReference* set = nullptr;
    if (!elementIds.empty()) {
        set = master.CreateElementSet(itemId, elementIds);
    } else {
        set = master.CreateNodeSet(itemId, nodeIds);
    }
    set->SetFileName(SafeFileStem(item.GetItemDisplayName()));
    try {
        return MeshSetInstanceLoader::AssociateMeshSetWithFile(item, *set, m_meshRoot);
    } catch (...) {
        master.DeleteMeshSet(itemId);
        if (old) master.InsertMeshReference(*old);
        throw;
    }
}

std::string Model::DescribeMeshSetItem(int setId) const
{
    const TDF_Label label = _findItemLabel(m_itemRoot, setId);
    if (label.IsNull()) return "";
    const ModelItemInstance item = ModelInstanceLoader::GetModelInstance(label);
    if (item.GetStoredEntityType() != MESH_SET_ENTITY) return "";
    return "item " + std::to_string(setId) + " '" + item.GetItemDisplayName() + "' of model '" + GetModelName() +
           "' (" + GetDocumentPath() + ")";
}

void Model::_saveMeshInstances()
{
    MasterMesh& master = MasterMesh::getInstance();
    // Every component and set item of the tree, wherever it lies: an item
    // left out would keep the element IDs of an earlier save and bring
    // deleted elements or emptied sets back on load. An item whose store is
    // missing or unreadable fails the save: skipping it would save a model
    // whose item lists elements or a set the saved mesh does not hold.
    auto missing = [](int id, const ModelItemInstance& item, const std::string& why) {
        return LumarcException("item " + std::to_string(id) + " '" + item.GetItemDisplayName() + "' " + why);
    };
    for (int id : m_addedItemIds) {
        const TDF_Label label = _findItemLabel(m_itemRoot, id);
        if (label.IsNull()) continue;
        const ModelItemInstance item = ModelInstanceLoader::GetModelInstance(label);
        const StoredEntityType type = item.GetStoredEntityType();
        if (type == MESH_COMPONENT_ENTITY) {
            MeshComponentInstance instance = GetMeshComponentInstance(id);
            if (!instance.IsValid()) {
                throw missing(id, item, "stores a mesh component that cannot be read: " + instance.GetErrorMessage());
            }
            const ComponentMesh* component = master.GetComponentMesh(id);
            if (!component) throw missing(id, item, "stores a mesh component that the master mesh does not hold");
            instance.SaveUpdatedComponentMesh(*component);
        } else if (type == MESH_SET_ENTITY) {
            const MeshReference* set = master.GetMeshSet(id);
            if (!set) throw missing(id, item, "stores a mesh set that the master mesh does not hold");
            MeshSetInstance instance = GetMeshSetInstance(id);
            if (!instance.IsValid()) {
                throw missing(id, item, "stores a mesh set that cannot be read: " + instance.GetErrorMessage());
            }
            instance.StoreMeshReference(*set);
        }
    }
}

void Model::_loadMeshInstances()
{
    const char* fn = "Vorn::Model::_loadDiscreteMeshModel";
    MasterMesh& master = MasterMesh::getInstance();
    for (TDF_ChildIterator it(m_meshRoot, Standard_False); it.More(); it.Next()) {
        const TDF_Label asset = it.Value();
        const int tag = asset.Tag();
        if (tag == kNodeRepositoryTag || tag == kElementModelTag || tag == kKinematicCouplingsTag ||
            tag == kDistributingCouplingsTag || !asset.HasAttribute()) {
            continue;
        }
        const TDF_Label itemLabel = _findItemLabel(m_itemRoot, tag);
        if (itemLabel.IsNull()) {
            VORN_LOG_WARN("Mesh asset label " + std::to_string(tag) + " belongs to no item; it is not loaded.", fn);
            continue;
        }
        const ModelItemInstance item = ModelInstanceLoader::GetModelInstance(itemLabel);
        switch (item.GetStoredEntityType()) {
            case MESH_COMPONENT_ENTITY: {
                MeshComponentInstance instance = MeshComponentInstanceLoader::GetMeshComponentInstance(itemLabel,
                                                                                                       m_meshRoot);
                if (!master.InsertMeshComponent(instance.GetComponentMesh())) {
                    throw LumarcException("Failed to load mesh COMPONENT!");
                }
                VORN_LOG_INFO("Finished loading mesh COMPONENT " + item.GetItemDisplayName() + "!", fn);
                instance.LogComponentReport();
                break;
            }
            case MESH_SET_ENTITY: {
                MeshSetInstance instance = MeshSetInstanceLoader::GetMeshSetInstance(itemLabel, m_meshRoot);
                if (!master.InsertMeshReference(instance.GetMeshReference())) {
                    throw LumarcException("Failed to load mesh SET!");
                }
                VORN_LOG_INFO("Finished loading mesh SET " + item.GetItemDisplayName() + "!", fn);
                instance.LogMeshSetReport();
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace Vorn
