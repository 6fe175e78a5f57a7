#pragma once
// Rebuilds model items from their labels.
#include <TDF_Label.hxx>

#include "model/ModelInstances/ModelItemInstance.h"

namespace Vorn {

class ModelInstanceLoader {
public:
    ModelInstanceLoader() = delete;

    // Reads an item label; a missing attribute throws LumarcException
    // ("Instance ID not found!", "Name attribute not found!", "Item type and
    // entity type not found!", "Visibility control flag not found!").
    static DeserializedModelItemProperties LoadModelItemProperties(const TDF_Label& label);
    // The item on the label, or an invalid instance carrying the reason.
    static ModelItemInstance GetModelInstance(const TDF_Label& label);
};

}  // namespace Vorn
