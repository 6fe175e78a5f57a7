#include "model/ModelInstances/ModelItemInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include <TDF_ChildIterator.hxx>
#include <TDF_TagSource.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_ByteArray.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Name.hxx>
#include <TDataStd_Real.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "model/ModelOperations/Model.h"

namespace Vorn {

namespace {

// The warning that is written once per process; the first item ever named
// triggers it.
bool s_warnCreateName = true;

int NestedArrayUpper(ItemType type) { return TakesNestedItems(type) ? kMaxNestedItems : 2; }

// The item ID on a label, or `none` for a label that is no item.
int ItemIdOf(const TDF_Label& label, int none) {
    Handle(TDataStd_Integer) value;
    return label.FindAttribute(TDataStd_Integer::GetID(), value) ? value->Get() : none;
}

// The label that holds the item tree of the item's document: items are the
// labels with an item ID, each nested under its container's or folder's
// label, so it is the father of the topmost of the item's labels.
TDF_Label ItemTreeRoot(const TDF_Label& item) {
    TDF_Label top = item;
    while (!top.IsRoot() && top.Father().IsAttribute(TDataStd_Integer::GetID())) top = top.Father();
    return top.IsRoot() ? top : top.Father();
}

// The first item label below root that holds the ID; null when none does.
TDF_Label FindItemLabel(const TDF_Label& root, int id) {
    for (TDF_ChildIterator it(root, Standard_True); it.More(); it.Next()) {
        const TDF_Label label = it.Value();
        Handle(TDataStd_Integer) value;
        if (label.FindAttribute(TDataStd_Integer::GetID(), value) && value->Get() == id) {
            return label;
        }
    }
    return TDF_Label();
}

// The item type a label's type child records; INVALID_ITEM without one.
ItemType ItemTypeOf(const TDF_Label& label) {
    Handle(TDataStd_IntegerArray) types;
    const TDF_Label typeLabel = label.FindChild(0, Standard_False);
    if (typeLabel.IsNull() || !typeLabel.FindAttribute(TDataStd_IntegerArray::GetID(), types) ||
        types->Lower() > 0 || types->Upper() < 0) {
        return INVALID_ITEM;
    }
    return static_cast<ItemType>(types->Value(0));
}

// What the user set on an item: its visibility, colour and opacity, read
// as a load reads them (ModelInstanceLoader).
struct ItemLook {
    bool known = false;  // the label holds an item with visibility control
    bool visible = true;
    bool hasColor = false;
    Color color;
    double opacity = 0.0;
};

ItemLook ItemLookOn(const TDF_Label& label) {
    ItemLook look;
    Handle(TDataStd_BooleanArray) flags;
    if (!label.IsAttribute(TDataStd_Integer::GetID()) ||
        !label.FindAttribute(TDataStd_BooleanArray::GetID(), flags) || flags->Lower() > 0 || flags->Upper() < 0 ||
        !flags->Value(0)) {
        return look;
    }
    look.known = true;
    look.visible = flags->Upper() >= 1 && flags->Value(1);
    Handle(TDataStd_ByteArray) bytes;
    if (label.FindAttribute(TDataStd_ByteArray::GetID(), bytes) && bytes->Lower() <= 0 && bytes->Upper() >= 2) {
        look.hasColor = true;
        look.color = Color{bytes->Value(0), bytes->Value(1), bytes->Value(2)};
    }
    Handle(TDataStd_Real) opacity;
    if (label.FindAttribute(TDataStd_Real::GetID(), opacity) && std::isfinite(opacity->Get())) {
        look.opacity = opacity->Get();
    }
    return look;
}

}  // namespace

void RefuseItemArgument(const std::string& message, const char* function) {
    VORN_LOG_ERROR(message, function);
    throw std::invalid_argument(message);
}

std::string ExtendedStringToStdString(const TCollection_ExtendedString& text) {
    std::string result;
    result.reserve(static_cast<std::size_t>(text.Length()));
    for (Standard_Integer i = 1; i <= text.Length(); ++i) {
        result.push_back(static_cast<char>(text.Value(i) & 0xFF));
    }
    return result;
}

TCollection_ExtendedString ToStoredName(const std::string& text) {
    TCollection_ExtendedString stored;
    for (unsigned char c : text) {
        if (c == 0) break;  // the document keeps no zero characters
        stored.AssignCat(static_cast<Standard_ExtCharacter>(c));
    }
    return stored;
}

ModelItemInstance::ModelItemInstance(const TDF_Label& label, int id, ItemType itemType,
                                     StoredEntityType entityType, std::string name,
                                     bool visibilityControl)
    : m_valid(true),
      m_instanceId(id),
      m_parentId(-1),
      m_itemType(itemType),
      m_entityType(entityType),
      m_itemLabel(label) {
    if (label.IsNull()) {
        throw LumarcException("Cannot write a model item onto a null label!");
    }
    // What the user set on an item the label holds already (a file bound to
    // what it stores is rewritten here): read before anything is written.
    const ItemLook look = ItemLookOn(label);
    m_typeLabel = label.FindChild(0, Standard_True);

    const int upper = NestedArrayUpper(itemType);
    Handle(TDataStd_IntegerArray) nested;
    if (!label.FindAttribute(TDataStd_IntegerArray::GetID(), nested)) {
        nested = TDataStd_IntegerArray::Set(label, 0, upper, Standard_False);
    } else if (nested->Lower() != 0 || nested->Upper() != upper) {
        nested->Init(0, upper);
        for (int i = 0; i <= upper; ++i) nested->SetValue(i, 0);
    }
    m_parentId = nested->Value(0);
    nested->SetValue(0, m_parentId);
    for (int i = 1; i <= upper; ++i) nested->SetValue(i, 0);

    Handle(TDataStd_IntegerArray) types = TDataStd_IntegerArray::Set(m_typeLabel, 0, 1, Standard_False);
    if (types->Lower() != 0 || types->Upper() != 1) types->Init(0, 1);
    types->SetValue(0, static_cast<int>(itemType));
    types->SetValue(1, static_cast<int>(entityType));

    SetItemName(std::move(name));
    _writeItemId(id);

    Handle(TDataStd_BooleanArray) flags;
    if (!label.FindAttribute(TDataStd_BooleanArray::GetID(), flags) || flags->Lower() != 0 ||
        flags->Upper() != 1) {
        flags = TDataStd_BooleanArray::Set(label, 0, 1);
        if (flags->Lower() != 0 || flags->Upper() != 1) flags->Init(0, 1);
    }
    flags->SetValue(0, visibilityControl);
    m_visibilityControl = visibilityControl;

    m_opacity = 0.0;
    if (!visibilityControl) return;
    // A new item is shown, in a colour of its own. The first store on a
    // file keeps its visibility (a file made under a hidden container stays
    // hidden), its colour and its opacity.
    SetItemColor(look.hasColor ? look.color : Palette::GenerateRandomRGB());
    SetItemVisibility(look.known ? look.visible : true);
    m_opacity = look.opacity;
}

ModelItemInstance::ModelItemInstance(const TDF_Label& label,
                                     const DeserializedModelItemProperties& properties)
    : m_valid(true),
      m_instanceId(properties.InstanceID),
      m_parentId(-1),
      m_displayName(properties.DisplayName),
      m_visibilityControl(properties.HasVisibilityControl),
      m_visible(properties.IsVisible),
      m_color(properties.ItemColor),
      m_opacity(properties.Opacity),
      m_itemType(properties.Type),
      m_entityType(properties.EntityType),
      m_itemLabel(label) {
    if (!label.IsNull()) m_typeLabel = label.FindChild(0, Standard_False);
}

ModelItemInstance::ModelItemInstance(std::string errorMessage)
    : m_valid(false), m_errorMessage(std::move(errorMessage)) {}

ModelItemInstance::ModelItemInstance() = default;

bool ModelItemInstance::_hasLabel(const char* function) const {
    if (!m_itemLabel.IsNull()) return true;
    VORN_LOG_ERROR("Item instance " + std::to_string(m_instanceId) +
                       " has no label in a model document" +
                       (m_errorMessage.empty() ? std::string() : " (" + m_errorMessage + ")"),
                   function);
    return false;
}

int ModelItemInstance::GetParentID() {
    if (m_parentId > 0 || m_itemLabel.IsNull()) return m_parentId;
    Handle(TDataStd_IntegerArray) nested;
    if (m_itemLabel.FindAttribute(TDataStd_IntegerArray::GetID(), nested) && nested->Lower() <= 0 &&
        nested->Upper() >= 0) {
        m_parentId = nested->Value(0);
    }
    return m_parentId;
}

std::vector<int> ModelItemInstance::GetDirectlyNestedItemIDs() const {
    std::vector<int> ids;
    Handle(TDataStd_IntegerArray) nested;
    if (m_itemLabel.IsNull() || !m_itemLabel.FindAttribute(TDataStd_IntegerArray::GetID(), nested)) {
        return ids;
    }
    for (int i = std::max(1, nested->Lower()); i <= nested->Upper(); ++i) {
        const int value = nested->Value(i);
        if (value == 0) break;
        ids.push_back(value);
    }
    return ids;
}

TDF_Label ModelItemInstance::GetNewChildLabel() {
    if (!TakesNestedItems(m_itemType) || m_itemLabel.IsNull()) {
        throw LumarcException(
            std::string("Cannot request new child label for other item types than FOLDER or CONTAINER!"));
    }
    return TDF_TagSource::NewChild(m_itemLabel);
}

bool ModelItemInstance::SetItemId(int id) {
    const char* function = "Vorn::ModelItemInstance::SetItemId";
    if (!_hasLabel(function)) return false;
    // The ID is the model's: its table, its added-item list and the tree's
    // links name the item by it.
    Model* model = Model::OwnerOf(m_itemLabel);
    if (model == nullptr) {
        VORN_LOG_ERROR("Item instance " + std::to_string(m_instanceId) + " belongs to no open model", function);
        return false;
    }
    return model->RenumberItem(m_itemLabel, id);
}

void ModelItemInstance::_writeItemId(int id) {
    TDataStd_Integer::Set(m_itemLabel, id);
}

bool ModelItemInstance::SetParentId(int parentId) {
    const char* function = "Vorn::ModelItemInstance::SetParentId";
    if (parentId < 1) {
        throw LumarcException("Cannot set a parent Id that is not positive!");
    }
    if (!_hasLabel(function)) return false;
    Handle(TDataStd_IntegerArray) nested;
    if (!m_itemLabel.FindAttribute(TDataStd_IntegerArray::GetID(), nested) || nested->Lower() > 0) {
        return false;
    }
    // The parent is another item of the model and not one below this one by
    // the relation a deletion follows (Model::ItemsBelow: nested under its
    // label or listed by it, or reached through the parent IDs this setter
    // wrote before): the item would lie below itself, the tree would lose its
    // way up to the top level, and deleting the item would delete the items
    // that hold it. And it takes nested items, by the rule of adding an item
    // under a parent.
    const std::string refused = "Cannot set parent ID " + std::to_string(parentId) + " of item " +
                                std::to_string(ItemIdOf(m_itemLabel, m_instanceId)) + ": ";
    const TDF_Label root = ItemTreeRoot(m_itemLabel);
    TDF_Label parent = FindItemLabel(root, parentId);
    if (parent.IsNull()) RefuseItemArgument(refused + "no item of the model holds that ID.", function);
    if (parent == m_itemLabel) RefuseItemArgument(refused + "an item cannot be its own parent.", function);
    const std::vector<int> below = Model::ItemsBelow(root, m_itemLabel);
    if (std::find(below.begin(), below.end(), parentId) != below.end()) {
        RefuseItemArgument(refused + "that item lies below this one (deleting this item would delete it).",
                           function);
    }
    if (!TakesNestedItems(ItemTypeOf(parent))) {
        RefuseItemArgument(refused + "that item takes no nested items (only folders and containers do).",
                           function);
    }
    nested->SetValue(0, parentId);
    m_parentId = parentId;
    return true;
}

bool ModelItemInstance::SetItemName(std::string name) {
    if (!_hasLabel("Vorn::ModelItemInstance::SetItemName")) return false;
    Handle(TDataStd_Name) attribute;
    if (m_itemLabel.FindAttribute(TDataStd_Name::GetID(), attribute)) {
        attribute->Set(ToStoredName(name));
    } else {
        if (s_warnCreateName) {
            s_warnCreateName = false;
            VORN_LOG_WARN("Could not find Name attribute on model item " + std::to_string(m_instanceId) +
                              " , going to create the property on the item. Note, this WARNING is ONLY "
                              "shown once!",
                          "Vorn::ModelItemInstance::SetItemName");
        }
        TDataStd_Name::Set(m_itemLabel, ToStoredName(name));
    }
    m_displayName = std::move(name);
    return true;
}

bool ModelItemInstance::SetItemVisibility(bool visible) {
    if (!m_visibilityControl) {
        VORN_LOG_WARN("Cannot set item visibility of instance " + std::to_string(m_instanceId) +
                          " because its visibility control was not allowed!",
                      "Vorn::ModelItemInstance::SetItemVisibility");
        return false;
    }
    if (!_hasLabel("Vorn::ModelItemInstance::SetItemVisibility")) return false;
    Handle(TDataStd_BooleanArray) flags;
    if (!m_itemLabel.FindAttribute(TDataStd_BooleanArray::GetID(), flags)) {
        VORN_LOG_WARN("Could not find visibility info of instance " + std::to_string(m_instanceId) +
                          " , going to create the property on the item!",
                      "Vorn::ModelItemInstance::SetItemVisibility");
        flags = TDataStd_BooleanArray::Set(m_itemLabel, 0, 1);
        flags->SetValue(0, m_visibilityControl);
    }
    flags->SetValue(1, visible);
    m_visible = visible;
    return true;
}

bool ModelItemInstance::SetItemColor(Color color) {
    if (!m_visibilityControl) {
        VORN_LOG_WARN("Cannot set item color of instance " + std::to_string(m_instanceId) +
                          " because its visibility control was not allowed!",
                      "Vorn::ModelItemInstance::SetItemColor");
        return false;
    }
    if (!_hasLabel("Vorn::ModelItemInstance::SetItemColor")) return false;
    Handle(TDataStd_ByteArray) bytes;
    if (!m_itemLabel.FindAttribute(TDataStd_ByteArray::GetID(), bytes) || bytes->Lower() != 0 ||
        bytes->Upper() != 2) {
        bytes = TDataStd_ByteArray::Set(m_itemLabel, 0, 2, Standard_False);
    }
    bytes->SetValue(0, color.R);
    bytes->SetValue(1, color.G);
    bytes->SetValue(2, color.B);
    m_color = color;
    return true;
}

bool ModelItemInstance::SetItemOpacity(double opacity) {
    if (!m_visibilityControl) {
        VORN_LOG_WARN("Cannot set item opacity of instance " + std::to_string(m_instanceId) +
                          " because its visibility control was not allowed!",
                      "Vorn::ModelItemInstance::SetItemOpacity");
        return false;
    }
    // NaN fails both range comparisons, so it is refused explicitly.
    if (std::isnan(opacity) || opacity > 1.0 || opacity < 0.0) {
        char value[64];
        std::snprintf(value, sizeof(value), "%f", opacity);
        VORN_LOG_ERROR(std::string("Wrong value provided for opacity ") + value +
                           ". Make sure to use a value between 0 and 1.",
                       "Vorn::ModelItemInstance::SetItemOpacity");
        return false;
    }
    if (!_hasLabel("Vorn::ModelItemInstance::SetItemOpacity")) return false;
    Handle(TDataStd_Real) real;
    if (m_itemLabel.FindAttribute(TDataStd_Real::GetID(), real)) {
        real->Set(opacity);
    } else {
        VORN_LOG_INFO("Could not find opacity info of instance " + std::to_string(m_instanceId) +
                          " , going to create the property on the item!",
                      "Vorn::ModelItemInstance::SetItemOpacity");
        TDataStd_Real::Set(m_itemLabel, opacity);
    }
    m_opacity = opacity;
    return true;
}

}  // namespace Vorn
