// Mesh component and mesh set instances of a model: placing meshes into the
// master mesh as the components of file items, making node and element sets
// of file items, finding their instances and deleting their stores.
#include <array>
#include <string>
#include <vector>

#include "core/Diagnostics/LumarcException.h"
#include "core/EntityTypeConverter/EntityTypeConverter.h"
#include "core/Log/Log.h"
#include "geometry/Common/LabelHandler.h"
#include "mesh/Entities/FileNames.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/MeshEngineWrapper.h"
#include "model/ModelOperations/Model.h"
#include "model/ModelOperations/OcafArrays.h"

namespace Vorn {

namespace {

// Logs the reason and throws it: a refused call leaves one line saying why.
[[noreturn]] void Refuse(const std::string& message, const char* function)
{
    Log::Error(message, function, __FILE__, __LINE__);
    throw LumarcException(message);
}

std::string EntityName(StoredEntityType type)
{
    try {
        return EntityTypeConverter::enumToString(type);
    } catch (const std::exception&) {
        return std::to_string(static_cast<int>(type));
    }
}

// The element shapes a solver-type map is read for, in this order.
constexpr ElementShape kFirstOrderShapes[] = {
    ElementShape::POINT_1NODE,       ElementShape::LINE_2NODE,        ElementShape::TRIANGLE_3NODE,
    ElementShape::QUADRANGLE_4NODE,  ElementShape::TETRAHEDRON_4NODE, ElementShape::PYRAMID_5NODE,
    ElementShape::PRISM_6NODE,       ElementShape::HEXAHEDRON_8NODE};
constexpr int kLastSolverElementType = static_cast<int>(SolverElementType::C3D8SH);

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
        return MeshComponentInstanceLoader::GetMeshComponentInstance(label, m_meshRoot);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (const Standard_Failure& failure) {
        reason = Ocaf::FailureText(failure);
    }
    Log::Warn("Returning invalid mesh component instance.", fn, __FILE__, __LINE__);
    return MeshComponentInstance(reason);
}

MeshSetInstance Model::GetMeshSetInstance(int id)
{
    const char* fn = "Vorn::Model::GetMeshSetInstance";
    std::string reason;
    try {
        const TDF_Label label = _findItemLabel(m_itemRoot, id);
        if (label.IsNull()) throw LumarcException("No item instance label found under " + std::to_string(id));
        return MeshSetInstanceLoader::GetMeshSetInstance(label, m_meshRoot);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (const Standard_Failure& failure) {
        reason = Ocaf::FailureText(failure);
    }
    Log::Warn("Returning invalid mesh set instance.", fn, __FILE__, __LINE__);
    return MeshSetInstance(reason);
}

MeshTransaction Model::AddMesh(int itemId, Mesh& mesh, std::unordered_map<std::string, int>& solverTypes,
                               bool preview)
{
    const char* fn = "Vorn::Model::AddMesh";
    // Everything is checked before the master mesh or the document changes.
    ShapeModelMap models;
    for (ElementShape shape : kFirstOrderShapes) {
        const auto it = solverTypes.find(std::to_string(static_cast<int>(shape)));
        const int value = it == solverTypes.end() ? 0 : it->second;
        if (value < 0 || value > kLastSolverElementType) {
            Refuse("AddMesh: " + std::to_string(value) + " for element shape " +
                       std::to_string(static_cast<int>(shape)) + " is not a solver element type.",
                   fn);
        }
        models[shape] = static_cast<SolverElementType>(value);
    }
    ModelItemInstance item = _meshStoreItem(itemId, MESH_COMPONENT_ENTITY, fn);
    MasterMesh& master = MasterMesh::getInstance();

    if (item.GetStoredEntityType() == MESH_COMPONENT_ENTITY) {
        Log::Info("AddMesh: We are going to extend existing mesh instance ID =" + std::to_string(itemId) +
                      "(as there is already a mesh placed for the provided) !",
                  fn, __FILE__, __LINE__);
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
            master.ExtendComponentMesh(copy, mesh, models, true);
            return copy.GetLastMeshTransaction();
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
        try {
            master.ExtendComponentMesh(component, mesh, models, true);
        } catch (...) {
            releaseSetIds();
            throw;
        }
        releaseSetIds();
        return component.GetLastMeshTransaction();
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
    if (elementIds.empty() && nodeIds.empty()) {
        throw LumarcException("Cannot create mesh set with empty node or element IDs!");
    }
    ModelItemInstance item = _meshStoreItem(itemId, MESH_SET_ENTITY, fn);
    MasterMesh& master = MasterMesh::getInstance();
    MeshEngineWrapper::getInstance();
    // A set item given a new set: the old one goes first (it may be of the
    // other kind, which would otherwise stay beside the new one).
    if (item.GetStoredEntityType() == MESH_SET_ENTITY) master.DeleteMeshSet(itemId);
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
        throw;
    }
}

}  // namespace Vorn
