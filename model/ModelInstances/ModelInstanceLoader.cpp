/*
 * Reads the attributes a ModelItemInstance writes on its item label back into
 * DeserializedModelItemProperties and builds an item from them. The ID, name, type pair and
 * visibility-control flag are required and throw when missing; colour, visibility and opacity are
 * optional and keep their defaults when absent.
 */
#include "model/ModelInstances/ModelInstanceLoader.h"

#include <cmath>

#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_ByteArray.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Name.hxx>
#include <TDataStd_Real.hxx>

#include "core/Diagnostics/LumarcException.h"

namespace Vorn {

DeserializedModelItemProperties ModelInstanceLoader::LoadModelItemProperties(const TDF_Label& label) {
    DeserializedModelItemProperties properties;
    if (label.IsNull()) {
        throw LumarcException("Instance ID not found!");
    }
    Handle(TDataStd_Integer) id;
    if (!label.FindAttribute(TDataStd_Integer::GetID(), id)) {
        throw LumarcException("Instance ID not found!");
    }
    properties.InstanceID = id->Get();

    Handle(TDataStd_Name) name;
    if (!label.FindAttribute(TDataStd_Name::GetID(), name)) {
        throw LumarcException("Name attribute not found!");
    }
    properties.DisplayName = ExtendedStringToStdString(name->Get());

    const TDF_Label typeLabel = label.FindChild(0, Standard_False);
    Handle(TDataStd_IntegerArray) types;
    // The type child must hold an array covering indices 0 and 1: index 0 is the item type, index
    // 1 the stored entity type.
    if (typeLabel.IsNull() || !typeLabel.FindAttribute(TDataStd_IntegerArray::GetID(), types) ||
        types->Lower() > 0 || types->Upper() < 1) {
        throw LumarcException("Item type and entity type not found!");
    }
    properties.Type = static_cast<ItemType>(types->Value(0));
    properties.EntityType = static_cast<StoredEntityType>(types->Value(1));

    Handle(TDataStd_BooleanArray) flags;
    // Only index 0, the visibility-control flag, is required; when the array stops at 0, the item
    // reads as hidden.
    if (!label.FindAttribute(TDataStd_BooleanArray::GetID(), flags) || flags->Lower() > 0 ||
        flags->Upper() < 0) {
        throw LumarcException("Visibility control flag not found!");
    }
    properties.HasVisibilityControl = flags->Value(0);
    // Items without visibility control keep the default visibility, colour and opacity, whatever
    // attributes the label holds.
    if (properties.HasVisibilityControl) {
        properties.IsVisible = flags->Upper() >= 1 && flags->Value(1);
        Handle(TDataStd_ByteArray) bytes;
        // A colour needs all three bytes R, G and B at indices 0..2; a shorter array leaves the
        // default colour.
        if (label.FindAttribute(TDataStd_ByteArray::GetID(), bytes) && bytes->Lower() <= 0 &&
            bytes->Upper() >= 2) {
            properties.ItemColor.R = bytes->Value(0);
            properties.ItemColor.G = bytes->Value(1);
            properties.ItemColor.B = bytes->Value(2);
        }
        Handle(TDataStd_Real) opacity;
        // A NaN or infinite stored opacity is ignored and the default is kept.
        if (label.FindAttribute(TDataStd_Real::GetID(), opacity) && std::isfinite(opacity->Get())) {
            properties.Opacity = opacity->Get();
        }
    }
    return properties;
}

ModelItemInstance ModelInstanceLoader::GetModelInstance(const TDF_Label& label) {
    try {
        // Any std::exception from the read becomes an invalid instance whose error message is the
        // exception text, so this call does not throw it.
        return ModelItemInstance(label, LoadModelItemProperties(label));
    } catch (const std::exception& e) {
        return ModelItemInstance(std::string(e.what()));
    }
}

}  // namespace Vorn
