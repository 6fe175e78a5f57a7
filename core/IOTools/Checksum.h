#pragma once
// A 64-bit checksum of bytes and of files, to tell whether a file still holds
// what was written into it. The function is xxHash64 with seed 0 (its own
// implementation here; results equal the reference library's), fast enough
// to check hundreds of megabytes in a fraction of a second; it detects
// damage, not deliberate forgery.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Common/Export.h"

namespace Vorn {

class VORN_API Checksum64 {
public:
    Checksum64();
    void Update(const void* data, std::size_t size);
    // The checksum of everything given so far; Update may go on afterwards.
    std::uint64_t Digest() const;

    // Sixteen lower-case hexadecimal digits.
    static std::string ToText(std::uint64_t value);
    // Parses what ToText wrote; false for anything else.
    static bool FromText(const std::string& text, std::uint64_t& value);

private:
    std::uint64_t m_lanes[4];
    unsigned char m_buffer[32];
    std::size_t m_buffered = 0;
    std::uint64_t m_total = 0;
};

// The checksum of the first length bytes of the file at path (the whole file
// when length is the default); false with a reason when the file cannot be
// opened or holds fewer bytes.
VORN_API bool ChecksumOfFile(const std::string& path, std::uint64_t& checksum, std::string& problem,
                             std::uint64_t length = UINT64_MAX);

}  // namespace Vorn
