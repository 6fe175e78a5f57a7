#pragma once
// The instance IDs of one model: items, recorded sub-shapes and element sets
// all draw their IDs from the model's one container. IDs run from 1 to
// 1,048,575; the table is persisted as one OCAF byte array.
#include <cstddef>
#include <vector>

#include <Standard_Handle.hxx>

class TDataStd_ByteArray;

namespace Vorn {
namespace Core {

class IDContainer {
public:
    // Number of flags in the table; flag i stands for ID i + 1.
    static constexpr std::size_t TableSize = 0x100000;
    // The highest ID handed out (the last flag is never used).
    static constexpr unsigned int MaxInstanceId = static_cast<unsigned int>(TableSize - 1);

    IDContainer();
    ~IDContainer();
    IDContainer(const IDContainer&) = default;
    IDContainer& operator=(const IDContainer&) = default;

    // The lowest free ID, now marked used. Throws LumarcException when the
    // table is full.
    unsigned int AddNewInstanceId();
    // Marks this free ID used and returns true; false, changing nothing,
    // for an ID in use or outside 1..MaxInstanceId.
    bool TakeInstanceId(unsigned int id);
    // Frees the ID (an ID that is not in use stays free) and returns true;
    // 0 and IDs past the table are ignored and give false.
    bool ReleaseInstanceId(unsigned int id);
    // Frees every ID; the temporary-ID counter keeps its value.
    void Clear();
    // 1, 2, 3, ... for objects that are never stored; independent of the table.
    unsigned int AddNewTemporaryInstanceId();

    // Writes the table into the array (bounds 0 .. GetUpperBound()).
    void PopulateByteArray(opencascade::handle<TDataStd_ByteArray>& array) const;
    // Reads the table back; only the part of the array that overlaps the
    // table is read, flags outside the array's range keep their values.
    void CopyFromByteArray(const opencascade::handle<TDataStd_ByteArray>& array);
    // Upper bound of the persisted array (1,048,576).
    int GetUpperBound() const;

    // Whether the ID is marked used (false for 0 and IDs past the table).
    bool IsInUse(unsigned int id) const;

private:
    std::vector<unsigned char> m_used;   // heap table, TableSize flags
    unsigned int m_temporaryCounter = 0;
    // Every flag below this index is set: the search for a free ID starts
    // here. Releases and restores lower it.
    std::size_t m_lowestPossiblyFree = 0;
};

}  // namespace Core
}  // namespace Vorn
