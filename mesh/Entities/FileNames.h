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

// The name shortened to at most maxBytes bytes without splitting a UTF-8
// character (file names are limited to 255 bytes on the systems we run on).
inline std::string ShortenToBytes(std::string name, std::size_t maxBytes)
{
    if (name.size() <= maxBytes) return name;
    std::size_t cut = maxBytes;
    // Step back over UTF-8 continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

}  // namespace Vorn
