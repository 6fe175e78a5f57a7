/*
 * Turns document labels into GeometryInstance and GeometricShape objects through static calls
 * only, since the constructor is deleted. Each Get method calls its Load counterpart for the
 * deserialized properties and then builds the object from the label and those properties. Instance
 * properties combine the item's own properties, read through ModelInstanceLoader, with two arrays
 * on the instance label. That label is found under instanceRoot by the item's InstanceID. Shape
 * properties come entirely from attributes on a single shape label.
 */
#pragma once
// Rebuilds geometry instances and shape records from the model document. A
// missing part throws LumarcException with a fixed message (logged when
// raised); callers that must not throw catch it.
#include <algorithm>
#include <string>

#include <TDF_Label.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Name.hxx>
#include <TNaming_NamedShape.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "geometry/Entities/GeometricShape.h"
#include "model/ModelInstances/GeometryInstance.h"
#include "model/ModelInstances/ModelInstanceLoader.h"

namespace Vorn {

class GeometryInstanceLoader {
public:
    GeometryInstanceLoader() = delete;

    static DeserializedGeometryInstanceProperties LoadGeometryInstanceProperties(
        const TDF_Label& itemLabel, const TDF_Label& instanceRoot) {
        DeserializedGeometryInstanceProperties properties;
        properties.ItemProperties = ModelInstanceLoader::LoadModelItemProperties(itemLabel);
        // A null root yields a null label, so one check covers both a missing root and a missing
        // child. With false, FindChild never creates the child.
        const TDF_Label instanceLabel =
            instanceRoot.IsNull() ? TDF_Label()
                                  : instanceRoot.FindChild(properties.ItemProperties.InstanceID, false);
        if (instanceLabel.IsNull()) {
            throw LumarcException("Could not find geometry asset label!");
        }
        Handle(TDataStd_IntegerArray) shapeIds;
        if (!instanceLabel.FindAttribute(TDataStd_IntegerArray::GetID(), shapeIds)) {
            throw LumarcException("Main shape IDs array not found!");
        }
        // Values start at index 1; an empty list is stored as 0..0.
        for (int i = std::max(1, shapeIds->Lower()); i <= shapeIds->Upper(); ++i) {
            // For example, bounds of 1..3 give three IDs, while the empty form 0..0 makes the loop
            // start at 1, past Upper, so nothing is pushed.
            properties.MainShapeIDs.push_back(shapeIds->Value(i));
        }
        Handle(TDataStd_BooleanArray) active;
        if (!instanceLabel.FindAttribute(TDataStd_BooleanArray::GetID(), active)) {
            throw LumarcException("Is shape active array not found!");
        }
        // The flags are read like the shape IDs, so an empty list stored as 0..0 yields no flags.
        for (int i = std::max(1, active->Lower()); i <= active->Upper(); ++i) {
            properties.ActiveFlags.push_back(active->Value(i));
        }
        return properties;
    }

    static GeometryInstance GetGeometryInstance(const TDF_Label& itemLabel,
                                                const TDF_Label& instanceRoot) {
        const DeserializedGeometryInstanceProperties properties =
            LoadGeometryInstanceProperties(itemLabel, instanceRoot);
        // The lookup repeats the one in LoadGeometryInstanceProperties. It cannot be null here,
        // because that call has already thrown on a missing label.
        return GeometryInstance(itemLabel,
                                instanceRoot.FindChild(properties.ItemProperties.InstanceID, false),
                                properties);
    }

    static DeserializedGeometricShapeProperties LoadGeometricShapeProperties(
        int shapeId, const TDF_Label& shapeLabel) {
        if (shapeLabel.IsNull()) {
            throw LumarcException("Could not find geometry asset label!");
        }
        DeserializedGeometricShapeProperties properties;
        properties.shapeId = shapeId;
        Handle(TDataStd_Integer) type;
        if (!shapeLabel.FindAttribute(TDataStd_Integer::GetID(), type)) {
            throw LumarcException("Shape type not found!");
        }
        const int typeValue = type->Get();
        // The stored integer is checked against the TopAbs enumeration bounds before the cast, so
        // an out-of-range value never becomes a shape type.
        if (typeValue < TopAbs_COMPOUND || typeValue > TopAbs_SHAPE) {
            throw LumarcException(std::string("Shape type out of range on shape label ") +
                                  std::to_string(shapeId));
        }
        properties.shapeType = static_cast<TopAbs_ShapeEnum>(typeValue);
        Handle(TDataStd_BooleanArray) flags;
        if (!shapeLabel.FindAttribute(TDataStd_BooleanArray::GetID(), flags) ||
            flags->Lower() > 0 || flags->Upper() < 4) {
            throw LumarcException(
                "Is main shape/standalone shape/is deletable properties not found!");
        }
        properties.isMain = flags->Value(0);
        properties.isStandalone = flags->Value(1);
        properties.isDeletable = flags->Value(2);
        properties.isOriented = flags->Value(3);
        properties.isAxis = flags->Value(4);
        // The shape is read only for non-main shapes. A missing NamedShape leaves the default
        // shape without any error.
        if (!properties.isMain) {
            Handle(TNaming_NamedShape) named;
            if (shapeLabel.FindAttribute(TNaming_NamedShape::GetID(), named)) {
                properties.shape = named->Get();
            }
        }
        Handle(TDataStd_Name) name;
        // The name is optional. Without it, t2gFileName stays as default-constructed.
        if (shapeLabel.FindAttribute(TDataStd_Name::GetID(), name)) {
            properties.t2gFileName = ExtendedStringToStdString(name->Get());
        }
        return properties;
    }

    static GeometricShape GetGeometricShape(int shapeId, const TDF_Label& shapeLabel) {
        // Any missing attribute throws inside LoadGeometricShapeProperties, before a
        // GeometricShape is constructed.
        return GeometricShape(shapeLabel, LoadGeometricShapeProperties(shapeId, shapeLabel));
    }
};

}  // namespace Vorn
