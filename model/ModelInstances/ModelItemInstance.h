#pragma once
// One entry of a model's item tree (a container, a folder or a file) and the
// attributes of its OCAF label:
//   item label:   TDataStd_Integer       instance ID (the label is found by it)
//                 TDataStd_Name          display name, one character per byte
//                 TDataStd_IntegerArray  [0] parent ID (0 at top level),
//                                        [1..] directly nested IDs, then zeros;
//                                        bounds 0..256 (folder, container) or
//                                        0..2 (file)
//                 TDataStd_BooleanArray  [0] visibility control, [1] visible
//                 TDataStd_ByteArray     colour R, G, B (visibility control only)
//                 TDataStd_Real          opacity, once it was set
//   child 0:      TDataStd_IntegerArray  [0] ItemType, [1] StoredEntityType
//
// A ModelItemInstance is a value: each copy caches what it read or wrote and
// does not see changes made through other copies. It is also the base of the
// geometry, mesh component and mesh set instances that bind a file item to
// what it stores.
#include <string>
#include <vector>

#include <TCollection_ExtendedString.hxx>
#include <TDF_Label.hxx>

#include "core/EntityTypeConverter/StoredEntityType.h"
#include "model/ModelInstances/Palette.h"

namespace Vorn {

enum ItemType : int {
    INVALID_ITEM = -1,
    ITEM_TYPE_FILE = 0,
    ITEM_TYPE_FOLDER = 1,
    ITEM_TYPE_CONTAINER = 2
};

// Directly nested items a folder or container can hold (the bounds of its
// nested-ID array).
constexpr int kMaxNestedItems = 256;

// Only folders and containers take nested items: the one rule of adding an
// item under a parent and of setting an item's parent ID.
inline bool TakesNestedItems(ItemType type) { return type == ITEM_TYPE_FOLDER || type == ITEM_TYPE_CONTAINER; }

// Logs the refusal of an item setter's argument (ERROR) and throws it as
// std::invalid_argument.
[[noreturn]] void RefuseItemArgument(const std::string& message, const char* function);

// A stored name back as narrow text: the low byte of each stored character.
// Names are stored one character per byte (see ToStoredName), so any byte
// string without a zero byte, UTF-8 included, reads back unchanged.
std::string ExtendedStringToStdString(const TCollection_ExtendedString& text);
// The narrow text as stored in a name attribute: one character per byte, no
// multi-byte decoding.
TCollection_ExtendedString ToStoredName(const std::string& text);

// What ModelInstanceLoader reads from an item label.
struct DeserializedModelItemProperties {
    int InstanceID = -1;
    ItemType Type = INVALID_ITEM;
    StoredEntityType EntityType = INVALID_ENTITY;
    std::string DisplayName;
    bool HasVisibilityControl = false;
    bool IsVisible = false;
    Color ItemColor;
    // Absent on the label means 0.0, so documents written before opacity was
    // read back still load.
    double Opacity = 0.0;
};

class ModelItemInstance {
public:
    // Writes a new item onto the label (visible, with a random colour of the
    // palette when it has visibility control), or rewrites the item already
    // there, which keeps its visibility, colour and opacity.
    ModelItemInstance(const TDF_Label& label, int id, ItemType itemType, StoredEntityType entityType,
                      std::string name, bool visibilityControl);
    // A valid instance over an existing label; writes nothing.
    ModelItemInstance(const TDF_Label& label, const DeserializedModelItemProperties& properties);
    // An invalid instance carrying the reason.
    explicit ModelItemInstance(std::string errorMessage);
    // Valid, ID -1, no labels: a placeholder for objects without an item.
    ModelItemInstance();

    bool IsValid() const { return m_valid; }
    std::string GetErrorMessage() const { return m_errorMessage; }
    TDF_Label GetLabel() const { return m_itemLabel; }
    int GetInstanceID() const { return m_instanceId; }
    bool HasVisibilityControl() const { return m_visibilityControl; }
    bool GetIsVisible() const { return m_visible; }
    Color GetItemColor() const { return m_color; }
    std::string GetItemDisplayName() const { return m_displayName; }
    double GetItemOpacity() const { return m_opacity; }
    StoredEntityType GetStoredEntityType() const { return m_entityType; }
    ItemType GetItemType() const { return m_itemType; }

    // The parent's ID (0 at top level); -1 when the label has no nested-ID
    // array (an invalid instance included).
    int GetParentID();
    // Elements 1.. of the nested-ID array up to the first 0; empty without
    // the array.
    std::vector<int> GetDirectlyNestedItemIDs() const;
    // A new child label of a folder or container; throws LumarcException for
    // any other item type.
    TDF_Label GetNewChildLabel();

    // The setters return false, writing nothing, on an instance without a
    // label (an invalid instance) instead of letting the document framework
    // fail on the null label.
    //
    // SetItemId gives the item another ID in its model (Model::RenumberItem):
    // the ID table, the model's added-item list, the nested-ID arrays that
    // list the item and the parent IDs of the items whose parent it is follow
    // it, so the tree stays whole. This copy keeps answering the ID it was
    // made with; other copies are stale. It throws std::invalid_argument,
    // changing nothing, for an ID outside 1..1048575, an ID the model uses
    // already (an item, a geometric shape or an element set of a mesh
    // component holds it), and for an item whose ID keys what it stores (a
    // geometry, a mesh component, a mesh set): those IDs are not carried.
    // An item whose label was cleared (deleted) throws LumarcException.
    //
    // SetParentId writes only element 0 of this item's nested-ID array (the
    // parents' nested-ID arrays stay as they are); deleting the new parent
    // deletes the item with it. A value below 1 throws LumarcException; a
    // parent ID that names no item of the model, this item, an item below it
    // (Model::ItemsBelow, the items deleting this one deletes too: nested
    // under it or reached from it through parent IDs, in any mix) or an item
    // that takes no nested items (a file) throws std::invalid_argument,
    // writing nothing.
    bool SetItemId(int id);
    bool SetParentId(int parentId);
    bool SetItemName(std::string name);
    bool SetItemVisibility(bool visible);
    bool SetItemColor(Color color);
    bool SetItemOpacity(double opacity);

protected:
    bool _hasLabel(const char* function) const;
    // Writes the ID onto the label of a new item.
    void _writeItemId(int id);

    bool m_valid = true;
    int m_instanceId = -1;
    int m_parentId = -1;
    std::string m_displayName;
    bool m_visibilityControl = false;
    bool m_visible = false;
    Color m_color;
    double m_opacity = 0.0;
    ItemType m_itemType = INVALID_ITEM;
    StoredEntityType m_entityType = INVALID_ENTITY;
    TDF_Label m_itemLabel;
    TDF_Label m_typeLabel;
    std::string m_errorMessage;
};

}  // namespace Vorn
