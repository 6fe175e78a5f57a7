/*
 * Keeps one model's instance IDs as one byte per ID in a heap vector, where flag i stands for ID i
 * + 1. New IDs come from a memchr scan for the first zero byte, starting at m_lowestPossiblyFree.
 * Each allocation raises that start past its hit, and releases and restores lower it, so the scan
 * skips the prefix that is known to be full.
 */
#include "core/IDContainer/IDContainer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <TDataStd_ByteArray.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"

namespace Vorn {
namespace Core {

IDContainer::IDContainer() : m_used(TableSize, 0) {}

IDContainer::~IDContainer() = default;

unsigned int IDContainer::AddNewInstanceId() {
    std::size_t index = TableSize;
    // After a scan has found no zero, the start equals TableSize and no scan runs until a release
    // lowers it.
    if (m_lowestPossiblyFree < TableSize) {
        const unsigned char* begin = m_used.data() + m_lowestPossiblyFree;
        const void* hit = std::memchr(begin, 0, TableSize - m_lowestPossiblyFree);
        if (hit != nullptr) {
            // Example: with flags 0..2 set and a start of 0, memchr hits byte 3, so index is 3 and
            // ID 4 is returned.
            index = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - m_used.data());
        }
    }
    if (index < TableSize) {
        m_used[index] = 1;
        m_lowestPossiblyFree = index + 1;
        // A hit on the last flag (index 1,048,575) would give ID 1,048,576, which is above
        // MaxInstanceId, so the flag is set and the call falls through to the throw.
        if (index + 1 < TableSize) {
            return static_cast<unsigned int>(index + 1);
        }
    } else {
        m_lowestPossiblyFree = TableSize;
    }
    // The last flag is never handed out: it stays marked and the table counts
    // as full.
    VORN_LOG_ERROR("IDContainer: The complete container is filled up. Current size: " +
                       std::to_string(TableSize),
                   "Vorn::Core::IDContainer::AddNewInstanceId");
    throw LumarcException("IDContainer: The complete container is filled up!");
}

bool IDContainer::TakeInstanceId(unsigned int id) {
    // The range test runs before m_used[id - 1] is read, so id 0 never becomes a huge index;
    // setting a flag keeps every flag below the search start set.
    if (id == 0 || id > MaxInstanceId || m_used[id - 1] != 0) {
        return false;
    }
    m_used[id - 1] = 1;
    return true;
}

bool IDContainer::ReleaseInstanceId(unsigned int id) {
    if (id == 0 || id > TableSize) {
        return false;
    }
    const std::size_t index = id - 1;
    m_used[index] = 0;
    // Example: releasing ID 5 makes index 4 the start when nothing lower was free, so the next
    // AddNewInstanceId returns 5.
    m_lowestPossiblyFree = std::min(m_lowestPossiblyFree, index);
    return true;
}

void IDContainer::Clear() {
    std::fill(m_used.begin(), m_used.end(), 0);
    m_lowestPossiblyFree = 0;
}

unsigned int IDContainer::AddNewTemporaryInstanceId() {
    return ++m_temporaryCounter;
}

void IDContainer::PopulateByteArray(opencascade::handle<TDataStd_ByteArray>& array) const {
    if (array.IsNull()) {
        VORN_LOG_ERROR("IDContainer: Cannot write the ID table into a null byte array.",
                       "Vorn::Core::IDContainer::PopulateByteArray");
        return;
    }
    array->Init(0, GetUpperBound());
    for (std::size_t i = 0; i < TableSize; ++i) {
        if (m_used[i] != 0) {
            array->SetValue(static_cast<Standard_Integer>(i), 1);
        }
    }
}

void IDContainer::CopyFromByteArray(const opencascade::handle<TDataStd_ByteArray>& array) {
    if (array.IsNull() || array->InternalArray().IsNull()) {
        return;
    }
    // Read indexes 0 up to (not including) the array's upper bound, limited to
    // what both the array and the table cover.
    const long long first = std::max<long long>(0, array->Lower());
    const long long last = std::min<long long>(array->Upper(), static_cast<long long>(TableSize));
    for (long long i = first; i < last; ++i) {
        m_used[static_cast<std::size_t>(i)] =
            array->Value(static_cast<Standard_Integer>(i)) != 0 ? 1 : 0;
    }
    // The restored flags may include zeros below the old start, so the start drops to the first
    // restored index; an empty overlap leaves it unchanged.
    if (first < last) {
        m_lowestPossiblyFree = std::min(m_lowestPossiblyFree, static_cast<std::size_t>(first));
    }
}

int IDContainer::GetUpperBound() const {
    return static_cast<int>(TableSize);
}

bool IDContainer::IsInUse(unsigned int id) const {
    return id != 0 && id <= TableSize && m_used[id - 1] != 0;
}

}  // namespace Core
}  // namespace Vorn
