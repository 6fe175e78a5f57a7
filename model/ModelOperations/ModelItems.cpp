// The item tree of a model: adding containers, folders and files, finding
// them by instance ID, nesting them and walking the tree.
#include <algorithm>

#include <TDF_ChildIterator.hxx>
#include <TDF_TagSource.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "model/ModelInstances/ModelInstanceLoader.h"
#include "model/ModelOperations/Model.h"

namespace Vorn {

namespace {

bool HasItemId(const TDF_Label& label, int id) {
    Handle(TDataStd_Integer) value;
    return label.FindAttribute(TDataStd_Integer::GetID(), value) && value->Get() == id;
}

std::string UnknownItemMessage(int id) { return "No item instance label found under " + std::to_string(id); }

}  // namespace

TDF_Label Model::_findItemLabel(const TDF_Label& root, int id) const {
    if (root.IsNull()) return TDF_Label();
    if (HasItemId(root, id)) return root;
    for (TDF_ChildIterator it(root, Standard_False); it.More(); it.Next()) {
        const TDF_Label child = it.Value();
        if (HasItemId(child, id)) return child;
        if (child.HasChild()) {
            const TDF_Label found = _findItemLabel(child, id);
            if (!found.IsNull()) return found;
        }
    }
    return TDF_Label();
}

ModelItemInstance Model::GetModelItemInstance(int id) {
    try {
        const TDF_Label label = _findItemLabel(m_itemRoot, id);
        if (label.IsNull()) throw LumarcException(UnknownItemMessage(id));
        return ModelInstanceLoader::GetModelInstance(label);
    } catch (const std::exception& e) {
        VORN_LOG_WARN("Returning invalid model item instance.", "Vorn::Model::GetModelItemInstance");
        return ModelItemInstance(std::string(e.what()));
    }
}

int Model::_newItemId() {
    int id = static_cast<int>(m_ids.AddNewInstanceId());
    while (!_findItemLabel(m_itemRoot, id).IsNull()) id = static_cast<int>(m_ids.AddNewInstanceId());
    return id;
}

ModelItemInstance Model::AddContainer(const std::string& name) {
    const int id = _newItemId();
    const TDF_Label label = TDF_TagSource::NewChild(m_itemRoot);
    ModelItemInstance item(label, id, ITEM_TYPE_CONTAINER, STORAGE_ONLY_ENTITY, name, true);
    m_addedItemIds.push_back(id);
    return item;
}

ModelItemInstance Model::_addNestedItem(const std::string& name, int parentId, ItemType type) {
    ModelItemInstance parent = GetModelItemInstance(parentId);
    if (!parent.IsValid()) {
        throw LumarcException("Cannot add \"" + name + "\" under item " + std::to_string(parentId) + ": " +
                              parent.GetErrorMessage());
    }
    if (parent.GetItemType() != ITEM_TYPE_FOLDER && parent.GetItemType() != ITEM_TYPE_CONTAINER) {
        throw LumarcException(
            std::string("Cannot request new child label for other item types than FOLDER or CONTAINER!"));
    }
    // Checked before anything is created: the nested-ID array has no slot
    // for another child.
    if (parent.GetDirectlyNestedItemIDs().size() >= static_cast<std::size_t>(kMaxNestedItems)) {
        const std::string message = "Cannot add '" + name + "': item " + std::to_string(parentId) +
                                    " already holds " + std::to_string(kMaxNestedItems) + " items.";
        VORN_LOG_ERROR(message, type == ITEM_TYPE_FOLDER ? "Vorn::Model::AddFolder" : "Vorn::Model::AddFile");
        throw LumarcException(message);
    }
    // The ID first: a full ID table then leaves no empty label behind.
    const int id = _newItemId();
    const TDF_Label label = parent.GetNewChildLabel();
    ModelItemInstance item(label, id, type, STORAGE_ONLY_ENTITY, name, true);
    m_addedItemIds.push_back(id);
    _nestUnderItem(parent, item);
    item.SetItemVisibility(parent.GetIsVisible());
    return item;
}

ModelItemInstance Model::AddFolder(const std::string& name, int parentId) {
    return _addNestedItem(name, parentId, ITEM_TYPE_FOLDER);
}

ModelItemInstance Model::AddFile(const std::string& name, int parentId) {
    const int setContainer = GetContainerIdByName("Set");
    if (setContainer != -1 && parentId == setContainer) {
        // Files directly in the set container keep unique display names.
        std::string unique = name;
        for (;;) {
            bool taken = false;
            for (int nestedId : GetNestedComponentIDs(parentId)) {
                if (GetModelItemInstance(nestedId).GetItemDisplayName() == unique) {
                    taken = true;
                    break;
                }
            }
            if (!taken) break;
            VORN_LOG_INFO("File with display name '" + unique +
                              "' already exists under Set container. Creating a copy with a modified name.",
                          "Vorn::Model::AddFile");
            unique += "_copy";
        }
        return _addNestedItem(unique, parentId, ITEM_TYPE_FILE);
    }
    return _addNestedItem(name, parentId, ITEM_TYPE_FILE);
}

bool Model::_nestUnderItem(ModelItemInstance& parent, ModelItemInstance& child) {
    Handle(TDataStd_IntegerArray) nested;
    const TDF_Label parentLabel = parent.GetLabel();
    if (parentLabel.IsNull() || !parentLabel.FindAttribute(TDataStd_IntegerArray::GetID(), nested)) {
        const std::string message = "Parent label under " + std::to_string(parent.GetInstanceID()) +
                                    " does not container integer array!";
        VORN_LOG_ERROR(message, "Vorn::Model::_nestUnderItem");
        throw LumarcException(message);
    }
    const int slot = static_cast<int>(parent.GetDirectlyNestedItemIDs().size()) + 1;
    if (slot > nested->Upper()) {
        throw LumarcException("Item " + std::to_string(parent.GetInstanceID()) +
                              " has no free slot for another nested item");
    }
    nested->SetValue(slot, child.GetInstanceID());
    return child.SetParentId(parent.GetInstanceID());
}

int Model::GetContainerIdByName(const std::string& name) {
    for (int id : m_addedItemIds) {
        const TDF_Label label = _findItemLabel(m_itemRoot, id);
        if (label.IsNull()) continue;
        const ModelItemInstance item = ModelInstanceLoader::GetModelInstance(label);
        if (item.GetItemType() == ITEM_TYPE_CONTAINER && item.GetItemDisplayName() == name) return id;
    }
    return -1;
}

std::vector<int> Model::GetNestedComponentIDs(int id) {
    const TDF_Label label = _findItemLabel(m_itemRoot, id);
    if (label.IsNull()) return {};
    return ModelInstanceLoader::GetModelInstance(label).GetDirectlyNestedItemIDs();
}

std::vector<int> Model::GetAllNestedComponentIDs(int id) {
    std::vector<int> result;
    const ModelItemInstance item = GetModelItemInstance(id);
    if (!item.IsValid()) return result;
    for (int nested : item.GetDirectlyNestedItemIDs()) {
        result.push_back(nested);
        const std::vector<int> below = GetAllNestedComponentIDs(nested);
        result.insert(result.end(), below.begin(), below.end());
    }
    return result;
}

int Model::GetItemParentID(int id) {
    const TDF_Label label = _findItemLabel(m_itemRoot, id);
    ModelItemInstance item = label.IsNull() ? ModelItemInstance(UnknownItemMessage(id))
                                            : ModelInstanceLoader::GetModelInstance(label);
    const int parent = item.IsValid() ? item.GetParentID() : -1;
    if (parent < 0) {
        // Never answer 0 (top level) for an item that does not exist.
        const std::string message =
            "Cannot find the parent of item " + std::to_string(id) + ": " +
            (item.IsValid() ? std::string("its label holds no nested-ID array") : item.GetErrorMessage());
        VORN_LOG_WARN(message, "Vorn::Model::GetItemParentID");
        throw LumarcException(message);
    }
    return parent;
}

std::vector<int> Model::GetAllAncestors(int id) {
    std::vector<int> ancestors;
    int parent = GetItemParentID(id);
    while (parent != 0) {
        // A cycle cannot arise through the tree operations; the bound keeps
        // a damaged document from looping.
        if (ancestors.size() > m_addedItemIds.size()) {
            throw LumarcException("The ancestors of item " + std::to_string(id) + " form a cycle");
        }
        ancestors.push_back(parent);
        parent = GetItemParentID(parent);
    }
    return ancestors;
}

int Model::GetItemNestingLevel(int id) { return static_cast<int>(GetAllAncestors(id).size()); }

}  // namespace Vorn
