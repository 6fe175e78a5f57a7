#pragma once

namespace Vorn {

// What a model item stores.
enum StoredEntityType : int {
    INVALID_ENTITY = -1,
    STORAGE_ONLY_ENTITY = 0,
    GEOMETRY_ENTITY = 1,
    MESH_COMPONENT_ENTITY = 2,
    MESH_SET_ENTITY = 3,
    ANALYSIS_ENTITY = 4,
    REFERENCE_ENTITY = 5,
    INFORMATION = 6
};

}  // namespace Vorn
