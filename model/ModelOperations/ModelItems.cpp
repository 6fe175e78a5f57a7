// The item tree of a model: adding containers, folders and files, finding
// them by instance ID, nesting them and walking the tree.
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// The nested-ID array of an item label (bounds from 0), or a null handle.
Handle(TDataStd_IntegerArray) NestedIdsOf(const TDF_Label& label) {
    Handle(TDataStd_IntegerArray) nested;
    if (label.IsNull() || !label.IsAttribute(TDataStd_Integer::GetID()) ||
        !label.FindAttribute(TDataStd_IntegerArray::GetID(), nested) || nested->Lower() > 0 ||
        nested->Upper() < 0) {
        return Handle(TDataStd_IntegerArray)();
    }
    return nested;
}

// What an item of that entity type stores under its ID; "" for none.
std::string StoreKeyedBy(StoredEntityType type) {
    switch (type) {
        case STORAGE_ONLY_ENTITY:
            return "";
        case GEOMETRY_ENTITY:
            return "its geometry (its geometry instance and the T2G files named after it)";
        case MESH_COMPONENT_ENTITY:
            return "its mesh component (the master mesh's component, which its elements and couplings name)";
        case MESH_SET_ENTITY:
            return "its mesh set (the master mesh's set and its stored members)";
        default:
            return "what it stores (entity type " + std::to_string(static_cast<int>(type)) + ")";
    }
}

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

std::string Model::_storeLabelsUnder(int id) const {
    const TDF_Label geometry = m_geometryInstances.FindChild(id, Standard_False);
    if (!geometry.IsNull() && geometry.HasAttribute()) return "a geometry instance";
    const TDF_Label mesh = m_meshRoot.FindChild(id, Standard_False);
    if (!mesh.IsNull() && mesh.HasAttribute()) return "a mesh asset";
    return "";
}

bool Model::RenumberItem(const TDF_Label& label, int id) {
    const char* function = "Vorn::ModelItemInstance::SetItemId";
    const ModelItemInstance item = ModelInstanceLoader::GetModelInstance(label);
    if (!item.IsValid()) {
        throw LumarcException("Cannot set the ID of an item that no longer exists: " + item.GetErrorMessage());
    }
    const int old = item.GetInstanceID();
    const std::string refused = "Cannot set item ID " + std::to_string(id) + " of item " + std::to_string(old) +
                                " ('" + item.GetItemDisplayName() + "'): ";
    const int highest = static_cast<int>(Core::IDContainer::MaxInstanceId);
    if (id < 1 || id > highest) {
        RefuseItemArgument(refused + "item IDs run from 1 to " + std::to_string(highest) + ".", function);
    }
    if (id == old) return true;
    // What a file stores lies under its ID: the labels Main:2:0:<ID> and
    // Main:3:<ID>, the master mesh's component or set, the T2G file names,
    // the couplings and elements that name a component. None of it is
    // carried to a new ID, so such an item keeps its ID.
    std::string keyed = StoreKeyedBy(item.GetStoredEntityType());
    if (keyed.empty() && !_storeLabelsUnder(old).empty()) keyed = _storeLabelsUnder(old) + " stored under it";
    if (!keyed.empty()) {
        RefuseItemArgument(refused + "its ID keys " + keyed + ", which a new ID would cut off from it.", function);
    }
    // The new ID is free in the model's one ID space: no item, shape or
    // element set holds it, and nothing is stored under it.
    const TDF_Label holder = _findItemLabel(m_itemRoot, id);
    if (!holder.IsNull()) {
        RefuseItemArgument(refused + "another item of the model holds it ('" +
                               ModelInstanceLoader::GetModelInstance(holder).GetItemDisplayName() + "').",
                           function);
    }
    if (m_ids.IsInUse(static_cast<unsigned int>(id))) {
        RefuseItemArgument(refused + "the model uses it already (a geometric shape or an element set of a "
                                     "mesh component holds it).",
                           function);
    }
    if (!_storeLabelsUnder(id).empty()) {
        RefuseItemArgument(refused + _storeLabelsUnder(id) + " of no item lies under it.", function);
    }

    // Everything that names the item by its ID follows it.
    m_ids.TakeInstanceId(static_cast<unsigned int>(id));
    if (old > 0) m_ids.ReleaseInstanceId(static_cast<unsigned int>(old));
    TDataStd_Integer::Set(label, id);
    std::replace(m_addedItemIds.begin(), m_addedItemIds.end(), old, id);
    // An ID below 1 (a document of an earlier release) names nothing: 0 is
    // the top level's parent ID and the end of a nested-ID list.
    if (old < 1) return true;
    for (const TDF_Label& parent : _listingParents(label)) {
        const Handle(TDataStd_IntegerArray) nested = NestedIdsOf(parent);
        for (int i = 1; i <= nested->Upper(); ++i) {
            if (nested->Value(i) == old) nested->SetValue(i, id);
        }
    }
    // The items whose parent it is, nested under it or moved there.
    for (TDF_ChildIterator it(m_itemRoot, Standard_True); it.More(); it.Next()) {
        const Handle(TDataStd_IntegerArray) nested = NestedIdsOf(it.Value());
        if (!nested.IsNull() && nested->Value(0) == old) nested->SetValue(0, id);
    }
    return true;
}

std::vector<TDF_Label> Model::_listingParents(const TDF_Label& label) const {
    std::vector<TDF_Label> parents;
    if (!NestedIdsOf(label.Father()).IsNull()) parents.push_back(label.Father());
    const Handle(TDataStd_IntegerArray) own = NestedIdsOf(label);
    const int parentId = own.IsNull() ? 0 : own->Value(0);
    if (parentId > 0) {
        const TDF_Label byId = _findItemLabel(m_itemRoot, parentId);
        if (!NestedIdsOf(byId).IsNull() && (parents.empty() || parents.front() != byId)) parents.push_back(byId);
    }
    return parents;
}

std::vector<int> Model::ItemsBelow(const TDF_Label& root, const TDF_Label& item) {
    // One walk over the tree first: the label of each ID (the first that
    // holds it, as _findItemLabel finds it) and the items whose parent ID
    // names each ID.
    std::unordered_map<int, TDF_Label> labelById;
    std::unordered_map<int, std::vector<std::pair<int, TDF_Label>>> movedUnder;
    for (TDF_ChildIterator it(root, Standard_True); it.More(); it.Next()) {
        const TDF_Label label = it.Value();
        Handle(TDataStd_Integer) id;
        if (!label.FindAttribute(TDataStd_Integer::GetID(), id)) continue;
        labelById.emplace(id->Get(), label);
        const Handle(TDataStd_IntegerArray) nested = NestedIdsOf(label);
        if (!nested.IsNull() && nested->Value(0) > 0) movedUnder[nested->Value(0)].emplace_back(id->Get(), label);
    }
    using Child = std::pair<int, TDF_Label>;  // a label is null for a listed ID no item holds
    // The items directly below one: those its nested-ID array lists, in their
    // order, then those nested under its label that it does not list, then
    // the moved ones.
    auto childrenOf = [&](const TDF_Label& at) {
        std::vector<Child> children;
        const Handle(TDataStd_IntegerArray) nested = NestedIdsOf(at);
        for (int i = 1; !nested.IsNull() && i <= nested->Upper() && nested->Value(i) != 0; ++i) {
            const auto found = labelById.find(nested->Value(i));
            children.emplace_back(nested->Value(i), found == labelById.end() ? TDF_Label() : found->second);
        }
        std::function<void(const TDF_Label&)> nestedLabels = [&](const TDF_Label& under) {
            for (TDF_ChildIterator it(under, Standard_False); it.More(); it.Next()) {
                Handle(TDataStd_Integer) id;
                if (it.Value().FindAttribute(TDataStd_Integer::GetID(), id)) {
                    children.emplace_back(id->Get(), it.Value());
                } else {
                    nestedLabels(it.Value());
                }
            }
        };
        nestedLabels(at);
        Handle(TDataStd_Integer) id;
        if (at.FindAttribute(TDataStd_Integer::GetID(), id)) {
            const auto moved = movedUnder.find(id->Get());
            if (moved != movedUnder.end()) children.insert(children.end(), moved->second.begin(), moved->second.end());
        }
        return children;
    };
    // Depth first, without recursion: a chain of moves may be as long as
    // the tree is large.
    struct Frame {
        std::vector<Child> children;
        std::size_t next = 0;
    };
    std::vector<int> result;
    std::unordered_set<int> seen;
    Handle(TDataStd_Integer) own;
    if (item.FindAttribute(TDataStd_Integer::GetID(), own)) seen.insert(own->Get());
    std::vector<Frame> stack{Frame{childrenOf(item)}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.children.size()) {
            stack.pop_back();
            continue;
        }
        const Child child = frame.children[frame.next++];
        // A damaged document may hold a loop: each item counts once.
        if (!seen.insert(child.first).second) continue;
        result.push_back(child.first);
        if (!child.second.IsNull()) stack.push_back(Frame{childrenOf(child.second)});
    }
    return result;
}

std::vector<int> Model::_itemsDeletedWith(int id) {
    const TDF_Label label = _findItemLabel(m_itemRoot, id);
    return label.IsNull() ? std::vector<int>() : ItemsBelow(m_itemRoot, label);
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
    if (!TakesNestedItems(parent.GetItemType())) {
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
    TDF_Label label;
    try {
        label = parent.GetNewChildLabel();
        ModelItemInstance item(label, id, type, STORAGE_ONLY_ENTITY, name, true);
        m_addedItemIds.push_back(id);
        _nestUnderItem(parent, item);
        item.SetItemVisibility(parent.GetIsVisible());
        return item;
    } catch (...) {
        // A refused nesting (a parent whose own ID cannot be a parent ID, as
        // in a damaged document) leaves no half item: not in the parent's
        // list, the tree, the added-item list or the ID table.
        const std::vector<int> listed = parent.GetDirectlyNestedItemIDs();
        if (std::find(listed.begin(), listed.end(), id) != listed.end()) {
            _removeNestedItemUnderParent(parent.GetLabel(), id);
        }
        if (!label.IsNull()) label.ForgetAllAttributes(Standard_True);
        m_addedItemIds.erase(std::remove(m_addedItemIds.begin(), m_addedItemIds.end(), id), m_addedItemIds.end());
        m_ids.ReleaseInstanceId(static_cast<unsigned int>(id));
        throw;
    }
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
