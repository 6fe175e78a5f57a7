// Deleting items: an item with everything nested in it, and what each file
// item among them stores (geometry records and T2G files, component meshes,
// mesh sets). Stores go first, then the tree; IDs are released last, so an ID
// is handed out again only after everything that carried it is gone.
#include <algorithm>
#include <filesystem>

#include <TDF_ChildIterator.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Name.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/EntityTypeConverter/EntityTypeConverter.h"
#include "core/Log/Log.h"
#include "model/ModelInstances/GeometryInstance.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "model/ModelInstances/ModelInstanceLoader.h"
#include "model/ModelOperations/Model.h"

namespace Vorn {

namespace {

constexpr const char* kDeleteFunction = "Vorn::Model::DeleteModelInstance";

std::string EntityName(StoredEntityType type) {
    try {
        return EntityTypeConverter::enumToString(type);
    } catch (const std::exception&) {
        return "UNKNOWN (" + std::to_string(static_cast<int>(type)) + ")";
    }
}

}  // namespace

bool Model::_removeNestedItemUnderParent(const TDF_Label& parent, int childId) {
    int parentId = 0;
    Handle(TDataStd_Integer) parentInteger;
    if (!parent.IsNull() && parent.FindAttribute(TDataStd_Integer::GetID(), parentInteger)) {
        parentId = parentInteger->Get();
    }
    Handle(TDataStd_IntegerArray) nested;
    if (parent.IsNull() || !parent.FindAttribute(TDataStd_IntegerArray::GetID(), nested)) {
        VORN_LOG_WARN("There was no " + std::to_string(childId) + " nested under parent!",
                      "Vorn::Model::_removeNestedItemUnderParent");
        return false;
    }
    // From the child's slot on every element moves one slot down, up to and
    // including the first 0; a full array gets a 0 in its last slot.
    bool found = false;
    for (int i = std::max(1, nested->Lower()); i <= nested->Upper(); ++i) {
        if (!found) {
            found = nested->Value(i) == childId;
            if (!found) continue;
        }
        const int next = i < nested->Upper() ? nested->Value(i + 1) : 0;
        nested->SetValue(i, next);
        if (next == 0) break;
    }
    VORN_LOG_DEBUG("Removed child ID = " + std::to_string(childId) + " under parent ID = " +
                       std::to_string(parentId),
                   "Vorn::Model::_removeNestedItemUnderParent");
    return true;
}

bool Model::_removeFromModelByLabel(TDF_Label& label) {
    if (label.IsNull()) return true;
    bool result = true;
    try {
        // Only labels that carry an item ID are items (type labels and
        // labels cleared earlier are not); they are skipped without the
        // loader's error line.
        Handle(TDataStd_Integer) id;
        if (label.FindAttribute(TDataStd_Integer::GetID(), id)) {
            const ModelItemInstance item = ModelInstanceLoader::GetModelInstance(label);
            if (item.IsValid() && item.GetInstanceID() > 0) {
                result = m_ids.ReleaseInstanceId(static_cast<unsigned int>(item.GetInstanceID())) && result;
            }
        }
        for (TDF_ChildIterator it(label, Standard_False); it.More(); it.Next()) {
            TDF_Label child = it.Value();
            result = _removeFromModelByLabel(child) && result;
        }
        label.ForgetAllAttributes(Standard_True);
        label.Nullify();
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to remove from model!", e, "Vorn::Model::_removeFromModelByLabel");
    }
    return result;
}

std::vector<int> Model::_deleteItemStore(const ModelItemInstance& item) {
    const int id = item.GetInstanceID();
    switch (item.GetStoredEntityType()) {
        case GEOMETRY_ENTITY:
            return _deleteGeometryStore(id);
        case MESH_COMPONENT_ENTITY:
            _deleteMeshComponentStore(id);
            return {};
        case MESH_SET_ENTITY:
            _deleteMeshSetStore(id);
            return {};
        default:
            return {};
    }
}

std::vector<int> Model::_deleteGeometryStore(int id) {
    std::vector<int> released;
    const TDF_Label instanceLabel = m_geometryInstances.FindChild(id, Standard_False);
    GeometryInstance instance = GetGeometryInstance(id);
    if (!instance.IsValid()) {
        VORN_LOG_WARN("Item " + std::to_string(id) + " has no readable geometry instance (" +
                          instance.GetErrorMessage() + "); deleting its item only.",
                      kDeleteFunction);
        if (!instanceLabel.IsNull()) instanceLabel.ForgetAllAttributes(Standard_True);
        return released;
    }
    // The records first, each main shape with its sub-shapes and T2G file.
    std::vector<GeometricShape> shapes;
    for (int shapeId : instance.GetMainShapeIDs()) {
        GeometricShape shape = GetGeometricShapeById(shapeId);
        if (!shape.IsValid()) {
            VORN_LOG_WARN("Main shape " + std::to_string(shapeId) + " of item " + std::to_string(id) +
                              " has no record; it is skipped.",
                          kDeleteFunction);
            continue;
        }
        shapes.push_back(shape);
    }
    for (GeometricShape& shape : shapes) {
        const std::vector<int> ids = instance.DeleteMainShape(shape, GetGeometryAssetDirectory());
        released.insert(released.end(), ids.begin(), ids.end());
    }
    if (!instanceLabel.IsNull()) instanceLabel.ForgetAllAttributes(Standard_True);
    // Then their IDs, which only now may be handed out again.
    for (int shapeId : released) {
        if (shapeId > 0) m_ids.ReleaseInstanceId(static_cast<unsigned int>(shapeId));
    }
    return released;
}

void Model::_deleteMeshComponentStore(int id) {
    MasterMesh& master = MasterMesh::getInstance();
    if (master.GetComponentMesh(id) == nullptr) {
        VORN_LOG_WARN("The master mesh holds no mesh component " + std::to_string(id) +
                          "; deleting its item and asset label only.",
                      kDeleteFunction);
    } else if (!master.DeleteMeshComponent(id)) {
        throw LumarcException("Failed to delete mesh component assets!");
    }
    const TDF_Label asset = m_meshRoot.FindChild(id, Standard_False);
    if (asset.IsNull()) {
        VORN_LOG_WARN("Cannot find associated mesh asset label when deleting mesh component " +
                          std::to_string(id) + ".",
                      kDeleteFunction);
        return;
    }
    // Children 0 to 3 name the component's per-dimension element sets, whose
    // IDs came from the model's ID table: they are free again.
    for (int dimension = 0; dimension <= 3; ++dimension) {
        Handle(TDataStd_Integer) setId;
        const TDF_Label child = asset.FindChild(dimension, Standard_False);
        if (!child.IsNull() && child.FindAttribute(TDataStd_Integer::GetID(), setId) && setId->Get() > 0) {
            m_ids.ReleaseInstanceId(static_cast<unsigned int>(setId->Get()));
        }
    }
    asset.ForgetAllAttributes(Standard_True);
}

void Model::_deleteMeshSetStore(int id) {
    MasterMesh& master = MasterMesh::getInstance();
    if (master.GetMeshSet(id) == nullptr) {
        VORN_LOG_WARN("The master mesh holds no mesh set " + std::to_string(id) +
                          "; deleting its item and asset label only.",
                      kDeleteFunction);
    } else if (!master.DeleteMeshSet(id)) {
        throw LumarcException("Failed to delete mesh set!");
    }
    const TDF_Label asset = m_meshRoot.FindChild(id, Standard_False);
    if (asset.IsNull()) {
        VORN_LOG_WARN("Cannot find associated mesh asset label when deleting mesh set " + std::to_string(id) +
                          ".",
                      kDeleteFunction);
        return;
    }
    asset.ForgetAllAttributes(Standard_True);
}

std::vector<int> Model::DeleteModelInstance(int id) {
    // A deleted item takes its mesh store out of the master mesh.
    RequireMasterMesh();
    std::vector<int> result;
    if (std::find(m_addedItemIds.begin(), m_addedItemIds.end(), id) == m_addedItemIds.end()) {
        return result;
    }
    TDF_Label label = _findItemLabel(m_itemRoot, id);
    const ModelItemInstance item = ModelInstanceLoader::GetModelInstance(label);
    if (label.IsNull() || !item.IsValid()) {
        VORN_LOG_ERROR("Cannot delete item " + std::to_string(id) + ": " + item.GetErrorMessage(),
                       kDeleteFunction);
        return result;
    }
    VORN_LOG_INFO("Delete model instance called to delete instance ID=" + std::to_string(id) +
                      ", of type = " + EntityName(item.GetStoredEntityType()),
                  kDeleteFunction);

    // Its descendants: the items nested in it, and the items SetParentId
    // made its children (a deletion leaves no item whose parent is gone).
    const std::vector<int> descendants = _itemsDeletedWith(id);

    // 1. What the item and every nested file item store, while their labels
    //    and IDs still exist. A store that cannot be deleted stops the
    //    deletion here, with the item still in the tree.
    std::vector<int> storeIds;
    try {
        std::vector<int> owners = descendants;
        owners.push_back(id);
        for (int owner : owners) {
            TDF_Label ownerLabel = owner == id ? label : _findItemLabel(label, owner);
            if (ownerLabel.IsNull()) ownerLabel = _findItemLabel(m_itemRoot, owner);
            if (ownerLabel.IsNull()) continue;
            const ModelItemInstance stored = ModelInstanceLoader::GetModelInstance(ownerLabel);
            if (!stored.IsValid() || stored.GetItemType() != ITEM_TYPE_FILE) continue;
            const std::vector<int> released = _deleteItemStore(stored);
            storeIds.insert(storeIds.end(), released.begin(), released.end());
        }
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to delete what item " + std::to_string(id) + " stores; the item stays",
                          e, kDeleteFunction);
        return result;
    }

    // 2. and 3. Each item that is not cleared with its subtree yet (the
    //    item itself, and the moved items that lie elsewhere in the tree) is
    //    unlinked from the parents that list it (a top-level item has none);
    //    then its subtree's labels go: their item IDs are released and their
    //    attributes forgotten (the emptied labels are not written by a save).
    VORN_LOG_DEBUG("--> Deleting nested item IDs...", kDeleteFunction);
    auto removeSubtree = [this](TDF_Label subtree, int subtreeId) {
        for (const TDF_Label& parent : _listingParents(subtree)) {
            _removeNestedItemUnderParent(parent, subtreeId);
        }
        if (!_removeFromModelByLabel(subtree)) {
            VORN_LOG_ERROR("Vorn::Model::DeleteModelInstance : Could not remove ItemID = " +
                               std::to_string(subtreeId),
                           kDeleteFunction);
        }
    };
    removeSubtree(label, id);
    result.push_back(id);
    for (int removed : descendants) {
        VORN_LOG_DEBUG(std::to_string(removed), kDeleteFunction);
        const TDF_Label elsewhere = _findItemLabel(m_itemRoot, removed);
        if (!elsewhere.IsNull()) removeSubtree(elsewhere, removed);
        result.push_back(removed);
    }
    auto isRemoved = [&result](int value) {
        return std::find(result.begin(), result.end(), value) != result.end();
    };
    m_addedItemIds.erase(std::remove_if(m_addedItemIds.begin(), m_addedItemIds.end(), isRemoved),
                         m_addedItemIds.end());
    VORN_LOG_DEBUG("Erased ID=" + std::to_string(id) + " from visible item IDs.", kDeleteFunction);
    result.insert(result.end(), storeIds.begin(), storeIds.end());
    return result;
}

}  // namespace Vorn
