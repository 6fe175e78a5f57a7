#pragma once
// File names that the mesh library builds from mesh and item names.
#include <cstddef>
#include <string>

namespace Vorn {

// A name turned into a plain file stem that stays inside its directory:
// separators (and the drive colon) become '_', and "." or ".." or an empty
// name get a leading '_'.
inline std::string SafeFileStem(const std::string& name)
{
    std::string stem;
    stem.reserve(name.size());
    for (char c : name) stem.push_back((c == '/' || c == '\\' || c == ':' || c == '\0') ? '_' : c);
    if (stem.empty() || stem == "." || stem == "..") stem = "_" + stem;
    return stem;
}

}  // namespace Vorn
