/*
 * Converts stored entity types to their fixed texts and back through two constant lookup tables
 * built at static initialization. Each conversion is one hash lookup, and an unknown key throws
 * std::invalid_argument.
 */
#include "core/EntityTypeConverter/EntityTypeConverter.h"

#include <stdexcept>
#include <unordered_map>

namespace Vorn {
namespace {

// Filled when the library is loaded, read-only afterwards.
const std::unordered_map<int, std::string> kEnumToString = {
    {STORAGE_ONLY_ENTITY, "STORAGE_ONLY_ENTITY"},
    {GEOMETRY_ENTITY, "GEOMETRY"},
    {MESH_COMPONENT_ENTITY, "MESH_COMPONENT"},
    {MESH_SET_ENTITY, "MESH_SET"},
    {ANALYSIS_ENTITY, "ANALYSIS"},
    {REFERENCE_ENTITY, "REFERENCE"},
    {INFORMATION, "INFORMATION"},
};

// Must stay the exact inverse of kEnumToString: a pair added to only one table makes a round trip
// throw.
const std::unordered_map<std::string, StoredEntityType> kStringToEnum = {
    {"STORAGE_ONLY_ENTITY", STORAGE_ONLY_ENTITY},
    {"GEOMETRY", GEOMETRY_ENTITY},
    {"MESH_COMPONENT", MESH_COMPONENT_ENTITY},
    {"MESH_SET", MESH_SET_ENTITY},
    {"ANALYSIS", ANALYSIS_ENTITY},
    {"REFERENCE", REFERENCE_ENTITY},
    {"INFORMATION", INFORMATION},
};

}  // namespace

std::string EntityTypeConverter::enumToString(StoredEntityType type) {
    // The key is the enum's int value, so INVALID_ENTITY (-1), or any other number cast to the
    // type, falls to the throw.
    const auto it = kEnumToString.find(static_cast<int>(type));
    if (it == kEnumToString.end()) {
        throw std::invalid_argument("Invalid entity type enum value");
    }
    return it->second;
}

StoredEntityType EntityTypeConverter::stringToEnum(const std::string& text) {
    const auto it = kStringToEnum.find(text);
    if (it == kStringToEnum.end()) {
        throw std::invalid_argument("Invalid entity type string: " + text);
    }
    return it->second;
}

}  // namespace Vorn
