#pragma once
// Fixed texts of the stored entity types and back.
#include <string>

#include "core/EntityTypeConverter/StoredEntityType.h"

namespace Vorn {

class EntityTypeConverter {
public:
    // "STORAGE_ONLY_ENTITY", "GEOMETRY", "MESH_COMPONENT", "MESH_SET",
    // "ANALYSIS", "REFERENCE", "INFORMATION"; any other value throws
    // std::invalid_argument.
    static std::string enumToString(StoredEntityType type);
    // The exact (case-sensitive) inverse; an unknown text throws
    // std::invalid_argument.
    static StoredEntityType stringToEnum(const std::string& text);
};

}  // namespace Vorn
