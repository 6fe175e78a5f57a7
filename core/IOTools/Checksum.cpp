/*
 * Computes a 64-bit checksum over a stream of bytes. Update mixes each full 32-byte stripe into
 * four 64-bit lanes and keeps any remainder in a 32-byte buffer until more bytes fill it. Digest
 * folds the lanes together, or uses a fixed start when fewer than 32 bytes were given in total,
 * then mixes in the total length and the buffered tail and finishes with shift-and-multiply steps.
 * Digest leaves the state unchanged, so Update may follow it. ToText and FromText convert a value
 * to and from 16 lower-case hex digits, and ChecksumOfFile feeds a file through Update in 4 MiB
 * reads.
 */
#include "core/IOTools/Checksum.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Vorn {

namespace {

constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t P3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t P4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t P5 = 0x27D4EB2F165667C5ULL;

// r must be between 1 and 63, because a shift by 64 is undefined; every call here passes a
// constant in that range.
inline std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline std::uint64_t Read64(const unsigned char* p) {
    std::uint64_t v = 0;
    // Reads little-endian whatever the host order is: bytes 01 02 03 04 05 06 07 08 give
    // 0x0807060504030201, because byte 7 is shifted in first and ends up highest.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

inline std::uint32_t Read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One lane step. All arithmetic wraps modulo 2^64.
inline std::uint64_t Round(std::uint64_t acc, std::uint64_t input) {
    acc += input * P2;
    acc = Rotl(acc, 31);
    return acc * P1;
}

inline std::uint64_t Merge(std::uint64_t acc, std::uint64_t lane) {
    acc ^= Round(0, lane);
    return acc * P1 + P4;
}

// Consumes exactly 32 bytes: bytes 0-7 go to lane 0, 8-15 to lane 1, 16-23 to lane 2 and 24-31 to
// lane 3.
inline void Stripe(std::uint64_t* lanes, const unsigned char* p) {
    lanes[0] = Round(lanes[0], Read64(p));
    lanes[1] = Round(lanes[1], Read64(p + 8));
    lanes[2] = Round(lanes[2], Read64(p + 16));
    lanes[3] = Round(lanes[3], Read64(p + 24));
}

}  // namespace

// 0 - P1 wraps to 2^64 - P1. Lane 2 starts at 0, which Digest relies on for inputs shorter than 32
// bytes.
Checksum64::Checksum64() : m_lanes{P1 + P2, P2, 0, 0 - P1}, m_buffer{} {}

void Checksum64::Update(const void* data, std::size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    m_total += size;
    // Tops up a partly filled buffer first so that bytes keep their order. With 20 bytes buffered
    // and 50 arriving, 12 complete a stripe, 32 of the remaining 38 form another, and 6 are
    // buffered.
    if (m_buffered > 0) {
        const std::size_t take = std::min(size, sizeof(m_buffer) - m_buffered);
        std::memcpy(m_buffer + m_buffered, p, take);
        m_buffered += take;
        p += take;
        size -= take;
        if (m_buffered < sizeof(m_buffer)) return;
        Stripe(m_lanes, m_buffer);
        m_buffered = 0;
    }
    // Whole stripes are mixed straight from the caller's memory, without copying them into the
    // buffer.
    while (size >= 32) {
        Stripe(m_lanes, p);
        p += 32;
        size -= 32;
    }
    // m_buffered is always 0 here, so the fewer than 32 leftover bytes start the buffer. A size of
    // 0 copies nothing.
    std::memcpy(m_buffer, p, size);
    m_buffered = size;
}

std::uint64_t Checksum64::Digest() const {
    std::uint64_t h;
    // m_total counts every byte given. The lanes change only once 32 bytes have arrived, so below
    // that they are still their starting values.
    if (m_total >= 32) {
        h = Rotl(m_lanes[0], 1) + Rotl(m_lanes[1], 7) + Rotl(m_lanes[2], 12) + Rotl(m_lanes[3], 18);
        for (std::uint64_t lane : m_lanes) h = Merge(h, lane);
    } else {
        h = m_lanes[2] + P5;
    }
    h += m_total;
    const unsigned char* p = m_buffer;
    std::size_t left = m_buffered;
    // The tail is consumed as 8-byte words, then at most one 4-byte word, then single bytes. For
    // example, 13 buffered bytes give one 8-byte word, one 4-byte word and one single byte.
    for (; left >= 8; left -= 8, p += 8) {
        h ^= Round(0, Read64(p));
        h = Rotl(h, 27) * P1 + P4;
    }
    if (left >= 4) {
        h ^= static_cast<std::uint64_t>(Read32(p)) * P1;
        h = Rotl(h, 23) * P2 + P3;
        left -= 4;
        p += 4;
    }
    for (; left > 0; --left, ++p) {
        h ^= (*p) * P5;
        h = Rotl(h, 11) * P1;
    }
    // These final steps spread every input bit over the whole result.
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

// Fills from the right, four bits per digit. For example, 255 gives "00000000000000ff".
std::string Checksum64::ToText(std::uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xf];
    return text;
}

// Upper-case digits and any length other than 16 are rejected. On failure, value is left
// unchanged.
bool Checksum64::FromText(const std::string& text, std::uint64_t& value) {
    if (text.size() != 16) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return false;
        v = (v << 4) | static_cast<std::uint64_t>(digit);
    }
    value = v;
    return true;
}

// left counts down from length. The default UINT64_MAX means "until end of file", so reaching the
// end is then not an error. With an explicit length, reaching the end early fails. checksum is
// written only on success.
bool ChecksumOfFile(const std::string& path, std::uint64_t& checksum, std::string& problem, std::uint64_t length) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    Checksum64 sum;
    std::vector<unsigned char> buffer(std::size_t(4) << 20);
    std::uint64_t left = length;
    bool ok = true;
    while (left > 0) {
        // Never asks for more than the bytes still wanted, so reading stops exactly at length.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        const ssize_t got = ::read(fd, buffer.data(), want);
        if (got < 0) {
            // A read interrupted by a signal is retried with the same request.
            if (errno == EINTR) continue;
            problem = "cannot read " + path + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0) {
            if (length != UINT64_MAX) {
                problem = path + " is shorter than expected";
                ok = false;
            }
            break;
        }
        sum.Update(buffer.data(), static_cast<std::size_t>(got));
        left -= static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    if (ok) checksum = sum.Digest();
    return ok;
}

}  // namespace Vorn
